// The series as text for other programs: tab-separated lines (the report tool's --series and the
// clipboard) and CSV (RFC 4180: comma-separated, CR LF line ends, fields quoted where they hold a
// comma, a quote or a line end); and a period in English words for exports (the window words and
// translates periods itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Series.h"

namespace vt {

// A moment as "YYYY-MM-DD HH:MM:SS" on the program's calendar.
std::string FormatMoment(LogTime t);

// A period as short as its unit allows: "21 Dec 2026 14:00" (hours), "Mon 21 Dec 2026" (days),
// "week from 14 Dec 2026", "28 days from 23 Nov 2026", "Dec 2026" (calendar months), "2026"
// (years); a folded period "14:00" (an hour of the day) or "Tuesday".
std::string PeriodNameText(const Period& period);
// The caption under a period's bar: "14:00" ("21 Dec" for the hour starting a day), "21 Dec"
// for days, weeks and 28 days, "Dec 2026", "2026"; a folded period "14:00" or "Tue".
std::string PeriodCaptionText(const Period& period);
// What a table line names bucket k by: its start "YYYY-MM-DD HH:MM:SS", or for a folded span
// its hour ("14:00") or weekday ("Tuesday").
std::string BucketKeyText(const BucketLayout& layout, int32_t k);

// The options of a view that differ from counting visits unfolded alone, each after ", ":
// ", count=hits, fold=hours, compare"; empty for a view without them.
std::string ViewOptionsText(const AViews& view);

// A count as the window shows it: a number, or for bytes the size in kB, MB, GB or TB (of 1000)
// with one decimal below 100 ("950 B", "1.2 kB", "35.0 MB", "120 GB"). Exports and the report
// tool print exact numbers.
std::string AmountText(int64_t value, Measure measure);

// One line per bucket: its key (BucketKeyText), then a tab and the count of each row; with a
// previous series, after each row's count that row's count of the previous span in the same
// place (rows are matched by caption; 0 where the previous span has none).
std::string SeriesLines(const Series& series, const Series* previous = nullptr);
// The series as a table, as the report tool's --series prints it under a view's heading and
// Edit > Copy puts it on the clipboard: for a breakdown first "rows" and, after a tab each, the
// rows' captions (as ControlsEscaped, so that no caption breaks the table; with a previous
// series each followed by "previous"), then SeriesLines.
std::string SeriesTable(const Series& series, bool breakdown, const Series* previous = nullptr);
// The text with every control character (C0, DEL and C1) written as \xHH, so that a name never
// moves a terminal's cursor or breaks a line of tab-separated text.
std::string ControlsEscaped(std::string_view text);

// CSV: the header line, then for each row and bucket one line of the view's name, the period's
// key (BucketKeyText), the row's caption and the count. With `previous` the header has a fifth
// column, "previous", filled for views that compare (CsvLines given their previous series) and
// empty for the others. With the project's time zone the period column is headed
// "period (ZONE)", so that the file says on which clock its periods are (RFC 4180's quoting where
// a zone's name needs it).
std::string CsvHeader(bool previous = false, std::string_view zone = {});
std::string CsvLines(std::string_view viewName, const Series& series, bool previousColumn = false,
                     const Series* previous = nullptr);
// A field as RFC 4180 writes it; one that begins with =, +, -, @, tab or CR (which spreadsheets
// take as a formula) begins with a ' before it.
std::string CsvField(std::string_view text);

}  // namespace vt
