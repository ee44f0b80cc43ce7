// ZoneClock: puts the times lines write on the wall clock of one time zone of the system's
// time-zone database (Europe/Berlin, UTC, ...), with its summer time. A time with an offset is
// first taken back to UTC by its offset; a UTC time is taken as it is; a time that says nothing
// of its zone stays as written (and is counted, so that the caller can say how many did).
//
// The program's calendar has no 400-year rule (LogTime.h): its seconds are not the seconds of
// the real calendar after February 2000. A moment is therefore looked up in the database through
// its civil fields (year, month, day, hour, minute, second), never by its raw seconds, and the
// zone's offset is then added to it as seconds: order and distances between lines stay as they
// were, and a shift over the end of February 2000 lands on 28 February or 1 March (the real
// calendar's 29 February 2000 is a day the program's calendar does not have).
//
// The zone's offset changes a couple of times a year, so the clock keeps the range of UTC times
// over which the offset it last looked up holds, and a line inside it costs one comparison and
// an addition. A clock is not shared between threads: each loading thread makes its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LineFormat.h"
#include "LogTime.h"

namespace vt {

class ZoneClock {
 public:
  // The zone of that name in the system's database; throws Error "unknown time zone: NAME"
  // when there is none.
  explicit ZoneClock(const std::string& name);

  const std::string& Name() const { return name_; }

  // The wall clock of the zone at the moment the line's time stands for.
  LogTime Wall(const LineTime& time) {
    if (time.basis == TimeBasis::Unsaid) {
      ++unzoned_;
      return time.clock;
    }
    int64_t utc = time.clock.Seconds();
    if (time.basis == TimeBasis::Offset) utc = Add(utc, -int64_t(time.offsetSeconds));
    return LogTime::FromSeconds(Add(utc, OffsetAtUtc(utc)));
  }
  // The wall clock of the zone at the UTC moment `utc` (a time on the program's calendar).
  LogTime FromUtc(LogTime utc) {
    return LogTime::FromSeconds(Add(utc.Seconds(), OffsetAtUtc(utc.Seconds())));
  }
  // The UTC moment of a wall-clock time of the zone. In the hour that repeats when clocks go
  // back the earlier moment is taken; a wall time that does not exist (the hour skipped when
  // they go forward) is taken with the offset before the change.
  LogTime ToUtc(LogTime wall);
  // The zone's offset east of UTC, in seconds, at the UTC moment `utc`.
  int64_t OffsetAtUtc(int64_t utc) {
    if (utc >= from_ && utc < until_) return offset_;
    return LookUp(utc);
  }

  // Lines that said nothing of their zone, since the clock was made.
  int64_t Unzoned() const { return unzoned_; }

 private:
  static int64_t Add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
  }
  int64_t LookUp(int64_t utc);

  std::string name_;
  const void* zone_ = nullptr;  // the database's zone (date::time_zone)
  // The offset holds for UTC times in [from_, until_), times on the program's calendar.
  int64_t from_ = 1, until_ = 0, offset_ = 0;
  int64_t unzoned_ = 0;
};

// The zone's name when the project's times are written as the logs write them (the default).
inline constexpr const char* kAsWritten = "as written";

// The names of the zones the system's database holds, in alphabetical order.
std::vector<std::string> ZoneNames();
// The name of this computer's zone: TZ's when it names one, else the system's ("UTC" when the
// system names none).
std::string LocalZoneName();
// Whether the database holds a zone of that name.
bool KnownZone(const std::string& name);

}  // namespace vt
