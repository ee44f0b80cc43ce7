#include "LogTime.h"

#include <array>

namespace vt {
namespace {

int64_t Wrap(uint64_t v) {
  return static_cast<int64_t>(v);
}
uint64_t U(int64_t v) {
  return static_cast<uint64_t>(v);
}

bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && year % 100 != 0;
}

}  // namespace

int64_t DayCount(int64_t year, int32_t month) {
  // Truncating division as the calendar's definition has it; the sums wrap for absurd years.
  uint64_t days = U(365) * U(year) + U(Wrap(U(year) + 3) / 4) - U(Wrap(U(year) + 99) / 100) + 3;
  // Months outside 1..12 (an unknown name reads as 0) add no days: they fall in January.
  static constexpr std::array<int32_t, 13> kDaysBefore = {0,   0,   31,  59,  90,  120, 151,
                                                          181, 212, 243, 273, 304, 334};
  if (month >= 1 && month <= 12) {
    days += U(kDaysBefore[month]) + (month > 2 && IsLeapYear(year) ? 1 : 0);
  }
  return Wrap(days);
}

LogTime& LogTime::Compose(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second) {
  uint64_t days = U(DayCount(year, month)) + U(day);
  value_ = Wrap(((days * 24 + U(hour)) * 60 + U(minute)) * 60 + U(second));
  return *this;
}

LogTime Compose(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                int32_t second) {
  return LogTime().Compose(year, month, day, hour, minute, second);
}

int64_t Difference(LogTime a, LogTime b) {
  return Wrap(U(a.Seconds()) - U(b.Seconds()));
}

bool MoreThanApart(LogTime later, LogTime earlier, int64_t gap) {
  // gap >= 0, so nothing is more than gap apart unless later > earlier, and then their distance
  // fits an unsigned 64-bit number exactly.
  if (later <= earlier) return false;
  return static_cast<uint64_t>(later.Seconds()) - static_cast<uint64_t>(earlier.Seconds()) >
         static_cast<uint64_t>(gap);
}

CivilTime Decompose(LogTime t) {
  int64_t s = t.Seconds();
  int64_t days = s / 86400, rest = s % 86400;
  if (rest < 0) rest += 86400, --days;
  CivilTime c;
  // Estimate the year, then correct it against the calendar's own day count.
  int64_t year = (days - 4) * 400 / 146097;
  while (DayCount(year, 1) + 1 > days) --year;
  while (DayCount(year + 1, 1) + 1 <= days) ++year;
  int32_t month = 1;
  while (month < 12 && DayCount(year, month + 1) + 1 <= days) ++month;
  c.year = year;
  c.month = month;
  c.day = static_cast<int32_t>(days - DayCount(year, month));
  c.hour = static_cast<int32_t>(rest / 3600);
  c.minute = static_cast<int32_t>(rest / 60 % 60);
  c.second = static_cast<int32_t>(rest % 60);
  return c;
}

}  // namespace vt
