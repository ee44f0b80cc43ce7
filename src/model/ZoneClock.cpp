#include "ZoneClock.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "Error.h"

namespace vt {
namespace {

using std::chrono::seconds;

// Civil times beyond these years are not looked up: the database says nothing of them that it
// does not say of these, and the conversions stay far from overflowing.
constexpr int64_t kFirstYear = -9999, kLastYear = 9999;

const date::time_zone* Zone(const void* p) {
  return static_cast<const date::time_zone*>(p);
}

// A time on the program's calendar as a moment of the real calendar, through its civil fields.
date::sys_seconds RealMoment(int64_t t) {
  CivilTime c = Decompose(LogTime::FromSeconds(t));
  c.year = std::clamp<int64_t>(c.year, kFirstYear, kLastYear);
  const date::sys_days day = date::year(static_cast<int>(c.year)) / c.month / c.day;
  return day + seconds(int64_t(c.hour) * 3600 + c.minute * 60 + c.second);
}

// A moment of the real calendar as a time on the program's calendar, through its civil fields;
// the ends of the range stand for all time before and after.
int64_t ProgramTime(date::sys_seconds moment, int64_t beyond) {
  const auto day = date::floor<date::days>(moment);
  const date::year_month_day ymd(day);
  if (int(ymd.year()) <= kFirstYear || int(ymd.year()) >= kLastYear) return beyond;
  const int64_t inDay = (moment - day).count();
  return Compose(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                 static_cast<int32_t>(inDay / 3600), static_cast<int32_t>(inDay / 60 % 60),
                 static_cast<int32_t>(inDay % 60))
      .Seconds();
}

}  // namespace

ZoneClock::ZoneClock(const std::string& name) : name_(name) {
  try {
    zone_ = date::locate_zone(name);
  } catch (const std::runtime_error&) {  // not found; running out of memory is no such fault
    throw Error("unknown time zone: " + name);
  }
}

int64_t ZoneClock::LookUp(int64_t utc) {
  const date::sys_info info = Zone(zone_)->get_info(RealMoment(utc));
  offset_ = info.offset.count();
  from_ = ProgramTime(info.begin, std::numeric_limits<int64_t>::min());
  until_ = ProgramTime(info.end, std::numeric_limits<int64_t>::max());
  // A year clamped away (or an end the program's calendar cannot place) is not cached.
  if (!(utc >= from_ && utc < until_)) from_ = 1, until_ = 0;
  return offset_;
}

LogTime ZoneClock::ToUtc(LogTime wall) {
  // The offset before a change is tried first: the earlier of two moments that share a wall
  // time, and the old offset for a wall time the change skipped.
  const int64_t w = wall.Seconds();
  const int64_t guess = Add(w, -OffsetAtUtc(w));
  const int64_t earlier = Add(w, -OffsetAtUtc(Add(guess, -86400)));
  if (Add(earlier, OffsetAtUtc(earlier)) == w) return LogTime::FromSeconds(earlier);
  const int64_t later = Add(w, -OffsetAtUtc(guess));
  if (Add(later, OffsetAtUtc(later)) == w) return LogTime::FromSeconds(later);
  return LogTime::FromSeconds(earlier);
}

std::vector<std::string> ZoneNames() {
  std::vector<std::string> names;
  try {
    const date::tzdb& db = date::get_tzdb();
    for (const date::time_zone& z : db.zones) names.push_back(std::string(z.name()));
  } catch (const std::exception&) {
    return names;  // no database: no zone to offer
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string LocalZoneName() {
  // TZ, when it names a zone, is the computer's zone for this process as for the C library.
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    const std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (KnownZone(name)) return name;
  }
  try {
    return std::string(date::current_zone()->name());
  } catch (const std::exception&) {
    return "UTC";
  }
}

bool KnownZone(const std::string& name) {
  try {
    date::locate_zone(name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vt
