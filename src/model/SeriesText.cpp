/*
 * Turns a series, its periods and its amounts into text. Table and CSV lines name a bucket through
 * BucketKeyText, which writes a timestamp for a plain span and a period's name for a folded one.
 * Both outputs pair rows with those of a previous series by caption through MatchRows and read its
 * counts through PreviousAt, which puts 0 where there is no counterpart. Captions are made fit for
 * their output on the way: ControlsEscaped for the table's heading, CsvField for CSV. The
 * functions keep no state between calls.
 */
#include "SeriesText.h"

#include <cstdio>
#include <vector>

namespace vt {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

const char* MonthName(int32_t month) {
  // A month outside 1 to 12 reads as "Jan" rather than indexing past the table.
  return kMonths[(month >= 1 && month <= 12) ? month - 1 : 0];
}

std::string Date(const CivilTime& c) {
  return std::to_string(c.day) + " " + MonthName(c.month) + " " + std::to_string(c.year);
}

std::string MonthYear(const CivilTime& c) {
  return std::string(MonthName(c.month)) + " " + std::to_string(c.year);
}

std::string Hour(const CivilTime& c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:00", c.hour);
  return text;
}

}  // namespace

std::string FormatMoment(LogTime t) {
  CivilTime c = Decompose(t);
  char text[64];
  // The cast makes the year match %lld whatever type int64_t is on the platform. Zero padding
  // keeps the columns aligned: year 987 prints as "0987".
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

constexpr const char* kWeekdayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};

std::string PeriodNameText(const Period& period) {
  const CivilTime& c = period.start;
  // The fold is tested before the unit, because a folded period stands for many dates and naming
  // one of them would mislead.
  if (period.fold == Fold::HoursOfDay) return Hour(c);
  // Weekday 0 is Monday; the remainder keeps a value of 7 or more inside the table.
  if (period.fold == Fold::Weekdays) return kWeekdayNames[period.weekday % 7];
  switch (period.unit) {
    case Hours:
      return Date(c) + " " + Hour(c);
    case Days:
      return std::string(kWeekdays[period.weekday % 7]) + " " + Date(c);
    case Weeks:
      return "week from " + Date(c);
    case Months:
      return "28 days from " + Date(c);
    case CalendarMonths:
      return MonthYear(c);
    case Years:
      return std::to_string(c.year);
    default:
      return Date(c) + " " + Hour(c);
  }
}

std::string PeriodCaptionText(const Period& period) {
  const CivilTime& c = period.start;
  if (period.fold == Fold::HoursOfDay) return Hour(c);
  if (period.fold == Fold::Weekdays) return kWeekdays[period.weekday % 7];
  if (period.unit == CalendarMonths) return MonthYear(c);
  if (period.unit == Years) return std::to_string(c.year);
  // Midnight falls through to the date below, so hourly bars across a day's end read "23:00", "21
  // Dec", "01:00" and show where the new day begins.
  if (period.unit == Hours && c.hour != 0) return Hour(c);
  return std::to_string(c.day) + " " + MonthName(c.month);
}

std::string BucketKeyText(const BucketLayout& layout, int32_t k) {
  if (layout.Folding() == Fold::None) return FormatMoment(LogTime::FromSeconds(layout.Start(k)));
  return PeriodNameText(layout.PeriodOf(k));
}

std::string AmountText(int64_t value, Measure measure) {
  // Sizes under 1000 bytes either way stay exact; 1000 itself is the first to become "1.0 kB".
  if (measure != Measure::Bytes || (value < 1000 && value > -1000)) {
    return measure == Measure::Bytes ? std::to_string(value) + " B" : std::to_string(value);
  }
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  // The first division is done here, so unit 0 is already kB. 1234567 gives 1234.567, the loop
  // divides once more to 1.234567, and the text is "1.2 MB".
  double size = static_cast<double>(value) / 1000;
  int unit = 0;
  while ((size >= 999.95 || size <= -999.95) && unit < 5) {
    size /= 1000;
    ++unit;
  }
  char text[32];
  // The limit is 99.95 rather than 100 because one decimal would round that up to "100.0"; 99950
  // bytes print as "100 kB".
  const bool small = size < 99.95 && size > -99.95;
  std::snprintf(text, sizeof text, small ? "%.1f %s" : "%.0f %s", size, kUnits[unit]);
  return text;
}

std::string ViewOptionsText(const AViews& view) {
  std::string text;
  if (view.Count != Measure::Visits) text += std::string(", count=") + MeasureWord(view.Count);
  if (view.FoldBy == Fold::HoursOfDay) text += ", fold=hours";
  if (view.FoldBy == Fold::Weekdays) text += ", fold=weekdays";
  if (view.Compare) text += ", compare";
  return text;
}

namespace {

// For each row of the series, the row of the previous series with its caption, or -1.
std::vector<int32_t> MatchRows(const Series& series, const Series& previous) {
  // -1 marks a row whose caption the previous series lacks; PreviousAt turns it into 0. With
  // repeated captions the first match is taken.
  std::vector<int32_t> match(static_cast<size_t>(series.Rows()), -1);
  for (int32_t r = 0; r < series.Rows(); ++r) {
    for (int32_t p = 0; p < previous.Rows(); ++p) {
      if (previous.Caption(p) == series.Caption(r)) {
        match[r] = p;
        break;
      }
    }
  }
  return match;
}

SeriesCount PreviousAt(const Series& previous, int32_t row, int32_t k) {
  // The previous span may have fewer buckets than this one, for which the missing places also
  // count 0.
  return row >= 0 && k < previous.Buckets() ? previous.At(row, k) : 0;
}

}  // namespace

std::string SeriesLines(const Series& series, const Series* previous) {
  const std::vector<int32_t> match =
      previous ? MatchRows(series, *previous) : std::vector<int32_t>();
  std::string out;
  for (int32_t k = 0; k < series.Buckets(); ++k) {
    out += BucketKeyText(series.Layout(), k);
    for (int32_t r = 0; r < series.Rows(); ++r) {
      out += '\t';
      out += std::to_string(series.At(r, k));
      // Without a previous series match is empty, so this must come before match[r] is read.
      if (!previous) continue;
      out += '\t';
      out += std::to_string(PreviousAt(*previous, match[r], k));
    }
    out += '\n';
  }
  return out;
}

std::string SeriesTable(const Series& series, bool breakdown, const Series* previous) {
  std::string out;
  if (breakdown) {
    out = "rows";
    for (int32_t r = 0; r < series.Rows(); ++r) {
      out += '\t' + ControlsEscaped(series.Caption(r));
      // Each row takes two columns when comparing, in the order SeriesLines writes them: the
      // count, then the previous count. The heading must follow the same order.
      if (previous) out += "\tprevious";
    }
    out += '\n';
  }
  return out + SeriesLines(series, previous);
}

namespace {

// The length of the valid UTF-8 sequence `text` begins with (lead byte 0x80 or above), or 0.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  // Leads 0xc0 and 0xc1 are left out since they could only encode ASCII in two bytes.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // These bounds refuse overlong forms (0xe0 0x80 0x80) and, after 0xed, the surrogates U+D800
    // to U+DFFF.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    // After 0xf0 a second byte below 0x90 would be overlong; after 0xf4 one above 0x8f would pass
    // U+10FFFF.
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

}  // namespace

std::string ControlsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // U+0080 to U+009F
      escape(c);
      escape(next);
      ++i;
    } else if (c >= 0x80) {
      // A byte 0x80 to 0x9f outside a valid UTF-8 sequence is a C1 control to a terminal that
      // reads bytes as Latin-1 (0x9b starts a command there).
      const size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        if (c <= 0x9f) {
          escape(c);
        } else {
          out += static_cast<char>(c);
        }
        continue;
      }
      out.append(text.substr(i, length));
      // The loop adds one itself, so a three-byte sequence moves on by two here.
      i += length - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  // A spreadsheet takes a cell that begins so as a formula: agents and referrers come from
  // anyone's requests, and a leading ' makes the cell text.
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string guard = formula ? "'" : "";
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return guard + std::string(text);
  // The guard goes inside the quotes, where it is part of the cell: =A1,B1 becomes "'=A1,B1".
  std::string out = "\"" + guard;
  for (char ch : text) {
    // A quote within a quoted field is doubled, so a"b is written as "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::string CsvHeader(bool previous, std::string_view zone) {
  const std::string period =
      zone.empty() ? "period" : CsvField("period (" + std::string(zone) + ")");
  return "view," + period + (previous ? ",row,count,previous\r\n" : ",row,count\r\n");
}

std::string CsvLines(std::string_view viewName, const Series& series, bool previousColumn,
                     const Series* previous) {
  const std::vector<int32_t> match =
      previous ? MatchRows(series, *previous) : std::vector<int32_t>();
  // The view's name and the captions are quoted once, outside the loops that repeat them on each
  // line.
  const std::string view = CsvField(viewName);
  std::string out;
  for (int32_t r = 0; r < series.Rows(); ++r) {
    const std::string caption = CsvField(series.Caption(r));
    for (int32_t k = 0; k < series.Buckets(); ++k) {
      out += view + ',' + CsvField(BucketKeyText(series.Layout(), k)) + ',' + caption + ',' +
             std::to_string(series.At(r, k));
      // The column depends on previousColumn alone: a view without a previous series still writes
      // the comma, leaving the field empty, so that its lines have as many fields as the header.
      if (previousColumn) {
        out += ',';
        if (previous) out += std::to_string(PreviousAt(*previous, match[r], k));
      }
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace vt
