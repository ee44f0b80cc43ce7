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

// The field at [offset, offset + length) of the token, read as atol reads it.
int64_t NumberAt(std::string_view token, size_t offset, size_t length) {
  if (offset >= token.size()) return 0;
  std::string_view field = token.substr(offset, length);
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10 + (field[i] - '0');
  return negative ? -value : value;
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

int32_t MonthNumber(std::string_view token, size_t offset) {
  if (offset > token.size() || token.size() - offset < 3) return 0;
  // Letters packed into one number: a switch instead of twelve string comparisons per log line.
  auto key = [](char a, char b, char c) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<unsigned char>(c);
  };
  switch (key(token[offset], token[offset + 1], token[offset + 2])) {
    case key('J', 'a', 'n'):
      return 1;
    case key('F', 'e', 'b'):
      return 2;
    case key('M', 'a', 'r'):
      return 3;
    case key('A', 'p', 'r'):
      return 4;
    case key('M', 'a', 'y'):
      return 5;
    case key('J', 'u', 'n'):
      return 6;
    case key('J', 'u', 'l'):
      return 7;
    case key('A', 'u', 'g'):
      return 8;
    case key('S', 'e', 'p'):
      return 9;
    case key('O', 'c', 't'):
      return 10;
    case key('N', 'o', 'v'):
      return 11;
    case key('D', 'e', 'c'):
      return 12;
    default:
      return 0;
  }
}

namespace {

// Digits in every numeric field: the layout a log writes, read without the general field reader.
bool HasDigitFields(std::string_view t) {
  if (t.size() < 20) return false;
  for (size_t i : {0, 1, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19}) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// The time of a token with digit fields, by fixed offsets.
LogTime DigitFieldsTime(std::string_view t, int32_t month) {
  auto two = [&](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };
  return Compose(two(7) * 100 + two(9), month, two(0), two(12), two(15), two(18));
}

}  // namespace

bool ReadLogDate(std::string_view t, LogTime& time) {
  if (!HasDigitFields(t) || t[2] != '/' || t[6] != '/' || t[11] != ':' || t[14] != ':' ||
      t[17] != ':') {
    return false;
  }
  int32_t month = MonthNumber(t, 3);
  if (month == 0) return false;
  time = DigitFieldsTime(t, month);
  return true;
}

LogTime& LogTime::ParseLogDate(std::string_view token) {
  if (HasDigitFields(token)) return *this = DigitFieldsTime(token, MonthNumber(token, 3));
  // A zero byte ends the token, as it ends a C string.
  token = token.substr(0, token.find('\0'));
  int64_t day = NumberAt(token, 0, 2), year = NumberAt(token, 7, 4), hour = NumberAt(token, 12, 2),
          minute = NumberAt(token, 15, 2), second = NumberAt(token, 18, 2);
  return Compose(year, MonthNumber(token, 3), static_cast<int32_t>(day), static_cast<int32_t>(hour),
                 static_cast<int32_t>(minute), static_cast<int32_t>(second));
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
