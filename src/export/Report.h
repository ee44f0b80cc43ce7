// Report: what a shared report holds, as one value built from a project: a header saying what was
// counted (the project, its logs, the span of its visits, the exclusions, when the report was
// made) and, for each view in use, its name, span, periods and rows with their totals. The HTML
// and JSON writers (ReportHtml.h, ReportJson.h) only format this value, so both say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LogTime.h"
#include "Project.h"
#include "Summary.h"

namespace vt {

struct ReportLog {
  std::string path;
  std::string format;       // the line format its lines are read in: "combined"
  std::string compression;  // "plain", "gzip", ...; "not read yet" before a Refresh
};

struct ReportHeader {
  std::string projectName;  // the project file's name without its folder, or "Untitled"
  std::string projectFile;  // the full path; empty for a project never saved
  std::vector<ReportLog> logs;
  int64_t visits = 0;  // every visit of the project, exclusions or not
  int64_t hits = 0;
  // The first hit and the last of all visits; nothing when there are none.
  std::optional<LogTime> firstTime, lastTime;
  // How the times are to be read: the zone whose wall clock they are on ("Europe/Berlin"), or
  // "the log's own clock, unconverted".
  std::string timeZone;
  // The exclusions in words, one line each ("Robots left out: ..."); empty when none apply.
  std::vector<std::string> exclusions;
  LogTime made;
};

struct ReportPeriod {
  LogTime start;
  LogTime end;          // the first second after the period
  std::string name;     // "Mon 21 Dec 2026", as the list names it
  std::string caption;  // "21 Dec", as under its bar
  int64_t ordinal = 0;  // the period's number from the calendar's origin (BucketLayout::Ordinal)
};

struct ReportRow {
  std::string caption;
  std::vector<int64_t> counts;  // one per period
  int64_t total = 0;
};

struct ReportView {
  std::string name;
  std::string grouping;  // "hours", "days", "weeks" or "months"
  std::string entered;   // the span as entered: "from 29 to 0 days ago", "from 2015-05-17 to ..."
  std::string span;      // the periods counted: "17 May 2015 – 20 May 2015, 4 days"
  int64_t wantedPeriods = 0;  // more than periods.size() when the span was cut short
  std::string category;       // the category it breaks down by; empty for a plain view
  std::vector<ReportPeriod> periods;
  // A plain view: one row, "Visits". A breakdown: a row per row of the category.
  std::vector<ReportRow> rows;
  // The visits of each period, whatever row they fall in: for a breakdown this is not the sum
  // of its rows (a visit may fall in several rows of a file category, or in none when the others
  // are ignored).
  std::vector<int64_t> periodTotals;
  int64_t total = 0;               // of the span: visitors each once
  std::string measure = "visits";  // what it counts: visits, visitors, hits, pages or bytes
  std::string fold;                // "hours" or "weekdays" for a folded span; empty otherwise
  // With the comparison on, the previous span's count in each period's place (all rows
  // together) and its total; nothing otherwise.
  std::optional<std::vector<int64_t>> previous;
  int64_t previousTotal = 0;
};

// The summary of the span of all visits, by days from the first to the last: the totals of every
// measure and the top tables, by visits.
struct ReportSummary {
  std::string span;  // "17 May 2015 – 20 May 2015, 4 days"
  SpanSummary summary;
};

struct Report {
  ReportHeader header;
  std::vector<ReportView> views;
  std::optional<ReportSummary> summary;  // none for a project without visits
};

// The report of the project's views in use, each over its span as entered, counted at `now`.
Report BuildReport(const Project& project, const CivilTime& now);

// The version of the report's data (the JSON's "version"); raised when its meaning changes.
inline constexpr int kReportVersion = 1;

}  // namespace vt
