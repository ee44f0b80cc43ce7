// LogTime: the one timestamp of the program, a signed 64-bit count of seconds on the program's own
// calendar. Leap years are those divisible by 4 and not by 100 (no 400-year rule, so 2000 has no
// 29 February); value 0 is 00:00:00 three days before 1 January of year 0. The clock time read from
// a log is used unchanged: there is no time zone. All arithmetic wraps instead of overflowing, so
// values read from outside (a damaged project file, a far-off year) never invoke undefined
// behaviour.
#pragma once

#include <compare>
#include <cstdint>

namespace vt {

// Days before the given month of the given year, plus the calendar's fixed offset of 3 days.
int64_t DayCount(int64_t year, int32_t month);

// A moment on the program's calendar split into its parts (the inverse of Compose).
struct CivilTime {
  int64_t year = 0;
  int32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

class LogTime {
 public:
  constexpr LogTime() = default;
  constexpr explicit LogTime(int32_t seconds) : value_(seconds) {}
  static constexpr LogTime FromSeconds(int64_t seconds) {
    LogTime t;
    t.value_ = seconds;
    return t;
  }
  constexpr int64_t Seconds() const { return value_; }

  // Sets the value from calendar parts; the parts are not limited to their ranges (day 32 of
  // January is 1 February, hour 24 is midnight of the next day).
  LogTime& Compose(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second);

  friend constexpr auto operator<=>(LogTime a, LogTime b) = default;

 private:
  int64_t value_ = 0;
};

LogTime Compose(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                int32_t second);
inline LogTime Compose(const CivilTime& c) {
  return Compose(c.year, c.month, c.day, c.hour, c.minute, c.second);
}
CivilTime Decompose(LogTime t);

// a - b in seconds, wrapping on overflow.
int64_t Difference(LogTime a, LogTime b);

// True when later - earlier > gap (gap >= 0), computed without overflow for any two values.
bool MoreThanApart(LogTime later, LogTime earlier, int64_t gap);

}  // namespace vt
