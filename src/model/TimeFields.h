// The times logs write, read into a LineTime: each reader returns LineFault::None, NoDate (not a
// time of its layout) or BadDate (a date or clock the calendar does not have).
//
// A time written with its offset keeps the wall clock it shows (basis Offset); a UTC stamp or an
// epoch time is the UTC wall clock (basis Utc).
#pragma once

#include <cstdint>
#include <string_view>

#include "LineFormat.h"

namespace vt {

// Whether the parts name a moment of the Gregorian calendar (second 60 for a leap second).
bool IsCalendarMoment(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second);

// The UTC wall clock of a count of seconds since 1970-01-01 00:00:00 UTC.
LogTime UtcFromEpoch(int64_t seconds);

// 10/Oct/2000:13:55:36 -0700 (the offset may be left out; "[" and "]" may surround it).
LineFault ReadClfTime(std::string_view text, LineTime& time);
// 2000-10-10T13:55:36, a space for the T, a fraction of a second, then Z, +HH:MM, +HHMM or +HH.
LineFault ReadIsoTime(std::string_view text, LineTime& time);
// Seconds since the epoch with a fraction, or milliseconds when above 10^11.
LineFault ReadEpochTime(std::string_view text, LineTime& time);
LineFault EpochTime(double seconds, LineTime& time);
// W3C's date (2000-10-10) and time (13:55:36, a fraction may follow), in UTC.
LineFault ReadDateAndTime(std::string_view date, std::string_view clock, LineTime& time);
// Any of the layouts above: ISO 8601, the common log's, epoch seconds.
LineFault ReadAnyTime(std::string_view text, LineTime& time);
// A time written by strftime `layout` (%d %m %Y %y %H %M %S %b %B %a %A %e %j %T %D %F %R %z %Z
// %s %p %I %%; other conversions read one word).
LineFault ReadStrftimeTime(std::string_view layout, std::string_view text, LineTime& time);

}  // namespace vt
