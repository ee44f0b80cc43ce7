/*
 * Turns a log's timestamp text into a wall clock and the basis it is measured on. The fixed
 * layouts check length and separators first, then take digits from known positions through
 * DigitsAt, where -1 marks a part that is not a number; the strftime reader moves one position
 * through the text as it walks the layout. Text that does not fit gives NoDate. Set, where the
 * calendar readers end, gives BadDate for parts that name no real moment, while epoch counts go
 * through UtcFromEpoch. Basis and offset may be overwritten before a fault is found, so only the
 * returned LineFault tells whether the time holds.
 */
#include "TimeFields.h"

#include <cmath>

namespace vt {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// `count` digits at text[at], or -1.
int64_t DigitsAt(std::string_view text, size_t at, size_t count) {
  // Tested before a byte is read, so callers may ask past the end of the text. Digits alone never
  // make a negative value, which leaves -1 free to mean failure.
  if (at + count > text.size()) return -1;
  int64_t v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// 2000 is a leap year by the 400 rule, 1900 is not.
bool IsGregorianLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// 1..12 for a month's English name or its first three letters, in any letter case; 0 else.
int32_t MonthOf(std::string_view word) {
  static constexpr std::string_view kNames[] = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};
  if (word.size() < 3) return 0;
  for (int32_t m = 0; m < 12; ++m) {
    std::string_view name = kNames[m];
    // Three letters are compared with the start of the name, anything longer must be the whole
    // name: "Oct" and "october" give 10, "Sept" gives 0.
    if (word.size() != 3 && word.size() != name.size()) continue;
    bool same = true;
    // Setting bit 0x20 lowers an ASCII capital, so kNames must stay in lower case.
    for (size_t i = 0; i < word.size() && same; ++i) same = (word[i] | 0x20) == name[i];
    if (same) return m + 1;
  }
  return 0;
}

// Reads an offset at text[at]: Z, +HH:MM, +HHMM, +HH (or -); `used` the bytes it took.
bool ReadOffset(std::string_view text, size_t at, LineTime& time, size_t& used) {
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    // offsetSeconds is not touched for Z: the readers set it to 0 before they call.
    time.basis = TimeBasis::Utc;
    used = 1;
    return true;
  }
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
  const int sign = text[at] == '-' ? -1 : 1;
  int64_t hours = DigitsAt(text, at + 1, 2);
  if (hours < 0) return false;
  size_t p = at + 3;
  if (p < text.size() && text[p] == ':') ++p;
  int64_t minutes = DigitsAt(text, p, 2);
  // Without two digits of minutes the offset is hours alone, and p goes back before a colon it had
  // passed, which then counts as unread text.
  if (minutes < 0) {
    minutes = 0;
    p = at + 3;
  } else {
    p += 2;
  }
  time.basis = TimeBasis::Offset;
  // The sign covers the minutes too: -0730 gives -(7 * 3600 + 30 * 60) = -27000.
  time.offsetSeconds = static_cast<int32_t>(sign * (hours * 3600 + minutes * 60));
  used = p - at;
  return true;
}

// Compose gets only parts that IsCalendarMoment accepts; when it refuses them, time.clock keeps
// its old value.
LineFault Set(LineTime& time, int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
  if (!IsCalendarMoment(y, static_cast<int32_t>(mo), static_cast<int32_t>(d),
                        static_cast<int32_t>(h), static_cast<int32_t>(mi),
                        static_cast<int32_t>(s))) {
    return LineFault::BadDate;
  }
  time.clock = Compose(y, static_cast<int32_t>(mo), static_cast<int32_t>(d),
                       static_cast<int32_t>(h), static_cast<int32_t>(mi), static_cast<int32_t>(s));
  return LineFault::None;
}

// Passes over a fraction of a second at text[p].
size_t PastFraction(std::string_view text, size_t p) {
  // Without a mark p comes back unchanged, so callers can compare the result with the text's size
  // to find leftovers.
  if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
    ++p;
    while (p < text.size() && IsDigit(text[p])) ++p;
  }
  return p;
}

}  // namespace

bool IsCalendarMoment(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be known to be in 1..12 before it indexes kDays below.
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return false;
  }
  return day <= kDays[month - 1] + (month == 2 && IsGregorianLeap(year) ? 1 : 0);
}

LogTime UtcFromEpoch(int64_t seconds) {
  // Days to a civil date on the Gregorian calendar, in 400-year eras.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const int64_t inDay = seconds - days * 86400;
  // Counts from 0000-03-01 instead: in a year that begins in March the leap day comes last and
  // shifts no month's start. Epoch day 0 becomes 719468, which is day 135080 of era 4.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  // Takes out the earlier leap days so that dividing by 365 gives the year of the era: (135080 -
  // 92 + 3 - 0) / 365 = 369 for epoch day 0, and doy is then 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March, and again from August, have 153 days; mp is 0 for March. Day 306 gives
  // mp 10 and day 1, so 1 January, which belongs to the next calendar year: 369 + 1600 + 1 = 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return Compose(year, static_cast<int32_t>(month), static_cast<int32_t>(day),
                 static_cast<int32_t>(inDay / 3600), static_cast<int32_t>(inDay / 60 % 60),
                 static_cast<int32_t>(inDay % 60));
}

LineFault ReadClfTime(std::string_view t, LineTime& time) {
  if (!t.empty() && t.front() == '[') t.remove_prefix(1);
  if (!t.empty() && t.back() == ']') t.remove_suffix(1);
  // A date and clock without offset take 20 bytes, so the length test, coming first, also covers
  // the fixed positions read below.
  if (t.size() < 20 || t[2] != '/' || t[6] != '/' || t[11] != ':' || t[14] != ':' || t[17] != ':')
    return LineFault::NoDate;
  const int32_t month = MonthOf(t.substr(3, 3));
  const int64_t day = DigitsAt(t, 0, 2), year = DigitsAt(t, 7, 4), hour = DigitsAt(t, 12, 2),
                minute = DigitsAt(t, 15, 2), second = DigitsAt(t, 18, 2);
  if (month == 0 || day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
    return LineFault::NoDate;
  // Stands when the text ends without an offset; otherwise ReadOffset replaces it.
  time.basis = TimeBasis::Unsaid;
  time.offsetSeconds = 0;
  size_t p = PastFraction(t, 20);
  if (p < t.size() && t[p] == ' ') ++p;
  size_t used = 0;
  if (p < t.size() && !ReadOffset(t, p, time, used)) return LineFault::NoDate;
  return Set(time, year, month, day, hour, minute, second);
}

LineFault ReadIsoTime(std::string_view t, LineTime& time) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
      t[13] != ':' || t[16] != ':')
    return LineFault::NoDate;
  const int64_t year = DigitsAt(t, 0, 4), month = DigitsAt(t, 5, 2), day = DigitsAt(t, 8, 2),
                hour = DigitsAt(t, 11, 2), minute = DigitsAt(t, 14, 2), second = DigitsAt(t, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
    return LineFault::NoDate;
  size_t p = PastFraction(t, 19);
  time.basis = TimeBasis::Unsaid;
  time.offsetSeconds = 0;
  size_t used = 0;
  if (p < t.size()) {
    // The offset must follow the seconds or fraction at once and end the text: a blank before it
    // gives NoDate.
    if (!ReadOffset(t, p, time, used) || p + used != t.size()) return LineFault::NoDate;
  }
  return Set(time, year, month, day, hour, minute, second);
}

LineFault EpochTime(double seconds, LineTime& time) {
  // NaN would pass both limits below, and converting it to int64_t is undefined.
  if (!std::isfinite(seconds)) return LineFault::NoDate;
  // 971186136000 becomes 971186136, which is 2000-10-10 13:55:36. The second limit is tested after
  // this scaling and keeps the conversion to int64_t in range.
  if (std::fabs(seconds) > 1e11) seconds /= 1000;
  if (std::fabs(seconds) > 1e13) return LineFault::BadDate;
  // The cast alone would round towards zero: -0.5 lies in second -1, not in second 0.
  time.clock = UtcFromEpoch(static_cast<int64_t>(std::floor(seconds)));
  time.basis = TimeBasis::Utc;
  time.offsetSeconds = 0;
  return LineFault::None;
}

LineFault ReadEpochTime(std::string_view t, LineTime& time) {
  size_t p = 0;
  while (p < t.size() && IsDigit(t[p])) ++p;
  // A sign is refused, since a digit must come first, and 16 digits fit int64_t. Only a fraction
  // may follow them.
  if (p == 0 || p > 16 || PastFraction(t, p) != t.size()) return LineFault::NoDate;
  int64_t whole = DigitsAt(t, 0, p);
  double seconds = static_cast<double>(whole);
  if (p < t.size()) {
    double scale = 0.1;
    // Starts past the mark: "12.25" adds 2 * 0.1 and 5 * 0.01 to 12.
    for (size_t i = p + 1; i < t.size(); ++i, scale /= 10) seconds += (t[i] - '0') * scale;
  }
  return EpochTime(seconds, time);
}

LineFault ReadDateAndTime(std::string_view date, std::string_view clock, LineTime& time) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || clock.size() < 8 ||
      clock[2] != ':' || clock[5] != ':' || PastFraction(clock, 8) != clock.size())
    return LineFault::NoDate;
  const int64_t year = DigitsAt(date, 0, 4), month = DigitsAt(date, 5, 2),
                day = DigitsAt(date, 8, 2), hour = DigitsAt(clock, 0, 2),
                minute = DigitsAt(clock, 3, 2), second = DigitsAt(clock, 6, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
    return LineFault::NoDate;
  time.basis = TimeBasis::Utc;
  time.offsetSeconds = 0;
  return Set(time, year, month, day, hour, minute, second);
}

LineFault ReadAnyTime(std::string_view t, LineTime& time) {
  // The shape picks one reader, which makes the full check; when it fails, no other is tried.
  if (t.size() >= 19 && t[4] == '-') return ReadIsoTime(t, time);
  if (!t.empty() && (t[0] == '[' || (t.size() > 2 && t[2] == '/'))) return ReadClfTime(t, time);
  return ReadEpochTime(t, time);
}

namespace {

// Reads up to `most` digits (at least one) at text[p], blanks before them allowed for %e.
bool NumberAt(std::string_view text, size_t& p, size_t most, int64_t& value) {
  while (p < text.size() && text[p] == ' ') ++p;
  // The limit counts from the first digit, not from the blanks. It splits digits written without a
  // gap: %Y%m%d on 20001010 reads 2000, 10 and 10.
  size_t start = p;
  value = 0;
  while (p < text.size() && p - start < most && IsDigit(text[p]))
    value = value * 10 + (text[p++] - '0');
  return p > start;
}

// Stops at a closing bracket or quote as well, which leaves it for the layout to match.
size_t WordEnd(std::string_view text, size_t p) {
  while (p < text.size() && text[p] != ' ' && text[p] != ']' && text[p] != '"') ++p;
  return p;
}

// Collects what the conversions read, in whatever order the layout has them. -1 means not given;
// the other defaults stand for 1 January at midnight.
struct StrfParts {
  int64_t year = -1, month = 1, day = 1, hour = 0, minute = 0, second = 0, dayOfYear = -1;
  int64_t epoch = -1;
  bool pm = false, twelve = false;
};

// One conversion of a strftime layout at text[p]; false when the text does not fit it.
bool Conversion(char c, std::string_view text, size_t& p, StrfParts& s, LineTime& time) {
  size_t used = 0;
  switch (c) {
    case 'd':
    case 'e':
      return NumberAt(text, p, 2, s.day);
    case 'm':
      return NumberAt(text, p, 2, s.month);
    case 'Y':
      return NumberAt(text, p, 4, s.year);
    case 'y':
      if (!NumberAt(text, p, 2, s.year)) return false;
      // 68 becomes 2068, 69 becomes 1969.
      s.year += s.year < 69 ? 2000 : 1900;
      return true;
    case 'H':
      return NumberAt(text, p, 2, s.hour);
    case 'I':
      // The hour stays as written until the layout is done, since %p may come before or after it.
      s.twelve = true;
      return NumberAt(text, p, 2, s.hour);
    case 'M':
      return NumberAt(text, p, 2, s.minute);
    case 'S':
      return NumberAt(text, p, 2, s.second);
    case 'j':
      return NumberAt(text, p, 3, s.dayOfYear);
    case 's':
      return NumberAt(text, p, 12, s.epoch);
    case 'b':
    case 'B':
    case 'h': {
      size_t end = p;
      while (end < text.size() && ((text[end] | 0x20) >= 'a' && (text[end] | 0x20) <= 'z')) ++end;
      s.month = MonthOf(text.substr(p, end - p));
      p = end;
      return s.month != 0;
    }
    case 'p':
      if (p + 2 > text.size()) return false;
      // Only the first letter counts: anything but p or P is taken as am.
      s.pm = (text[p] | 0x20) == 'p';
      p += 2;
      return true;
    case 'z':
      if (!ReadOffset(text, p, time, used)) return false;
      p += used;
      return true;
    case 'T':
      // Composite layouts run their parts through this same switch; && keeps them in order and
      // stops at the first that does not fit.
      return Conversion('H', text, p, s, time) && p < text.size() && text[p++] == ':' &&
             Conversion('M', text, p, s, time) && p < text.size() && text[p++] == ':' &&
             Conversion('S', text, p, s, time);
    case 'R':
      return Conversion('H', text, p, s, time) && p < text.size() && text[p++] == ':' &&
             Conversion('M', text, p, s, time);
    case 'D':
      return Conversion('m', text, p, s, time) && p < text.size() && text[p++] == '/' &&
             Conversion('d', text, p, s, time) && p < text.size() && text[p++] == '/' &&
             Conversion('y', text, p, s, time);
    case 'F':
      return Conversion('Y', text, p, s, time) && p < text.size() && text[p++] == '-' &&
             Conversion('m', text, p, s, time) && p < text.size() && text[p++] == '-' &&
             Conversion('d', text, p, s, time);
    case '%':
      return p < text.size() && text[p++] == '%';
    default:  // a day name, a zone name, ...: one word
      p = WordEnd(text, p);
      return true;
  }
}

}  // namespace

LineFault ReadStrftimeTime(std::string_view layout, std::string_view text, LineTime& time) {
  StrfParts s;
  time.basis = TimeBasis::Unsaid;
  time.offsetSeconds = 0;
  size_t p = 0;
  for (size_t i = 0; i < layout.size(); ++i) {
    // A % that ends the layout has no conversion letter and is matched as itself.
    if (layout[i] == '%' && i + 1 < layout.size()) {
      if (!Conversion(layout[++i], text, p, s, time)) return LineFault::NoDate;
    } else if (p < text.size() && text[p] == layout[i]) {
      ++p;
    } else {
      return LineFault::NoDate;
    }
  }
  // An epoch count settles the clock alone, whatever other parts were read.
  if (s.epoch >= 0) {
    time.clock = UtcFromEpoch(s.epoch);
    time.basis = TimeBasis::Utc;
    return LineFault::None;
  }
  if (s.year < 0) return LineFault::NoDate;
  // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
  if (s.twelve) s.hour = s.hour % 12 + (s.pm ? 12 : 0);
  // Replaces month and day: 284 in 2000 loses 274 days for January to September and leaves 10
  // October. Day 366 of a common year ends in month 13, which Set answers with BadDate.
  if (s.dayOfYear > 0) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t left = s.dayOfYear;
    s.month = 1;
    while (s.month <= 12) {
      int64_t in = kDays[s.month - 1] + (s.month == 2 && IsGregorianLeap(s.year) ? 1 : 0);
      if (left <= in) break;
      left -= in;
      ++s.month;
    }
    s.day = left;
  }
  return Set(time, s.year, s.month, s.day, s.hour, s.minute, s.second);
}

}  // namespace vt
