/*
 * Gathers what a shared report says into one value, without formatting it. The clock time becomes
 * one moment that header, views and summary share. The header is built first, because its walk
 * over the visits finds the first and last time, which decide whether there is a summary and over
 * which days. A view is counted on copies, up to three times: as it stands, without its category
 * for the totals, and over the previous span.
 */
#include "Report.h"

#include <algorithm>
#include <filesystem>

#include "AbsoluteSpan.h"
#include "LineFormat.h"
#include "Navigation.h"
#include "ProjectFile.h"
#include "Series.h"
#include "SeriesText.h"

namespace vt {
namespace {

// The tables are indexed by unit - 1, so Hours to Months must stay 1 to 4 in this order; a unit
// outside them reads as a period instead of indexing past the table.
const char* UnitWord(int32_t unit, bool plural) {
  static constexpr const char* kSingular[4] = {"hour", "day", "week", "month"};
  static constexpr const char* kPlural[4] = {"hours", "days", "weeks", "months"};
  if (unit < Hours || unit > Months) return plural ? "periods" : "period";
  return plural ? kPlural[unit - 1] : kSingular[unit - 1];
}

std::string CountOf(int64_t n, int32_t unit) {
  return std::to_string(n) + " " + UnitWord(unit, n != 1);
}

// A relative span keeps its offsets instead of working out dates: 29, 0 and days read "from 29 to
// 0 days ago", in the plural whatever the numbers.
std::string EnteredSpan(const AViews& view) {
  if (!view.UseTime) return "no time dimension";
  if (!view.Relative)
    return "from " + SpanDateText(view.StartA) + " to " + SpanDateText(view.FinishA);
  return "from " + std::to_string(view.StartR) + " to " + std::to_string(view.FinishR) + " " +
         UnitWord(view.PeriodR, true) + " ago";
}

// Cuts the text of FormatMoment, which has to begin like "2015-05-17 10:05": 10 characters are the
// date, 16 reach to the minutes.
std::string Day(int64_t seconds, bool withHour) {
  const std::string moment = FormatMoment(LogTime::FromSeconds(seconds));
  return withHour ? moment.substr(0, 16) : moment.substr(0, 10);
}

// The first and last period in the order listed, and how many: "2015-05-17 – 2015-05-20, 4 days".
std::string CountedSpan(const BucketLayout& b) {
  if (b.Count() == 0) return "no periods";
  const bool hours = b.Grouping() == Hours;
  const int32_t n = b.Count() - 1;
  // Day-sized and longer periods read as whole dates from the first day to the last day covered.
  const int64_t left = (b.Forward() || hours) ? b.Start(0) : b.Last(0);
  // Listed backward, period 0 is the latest, so the left date is its last day and the right one
  // the first day of the earliest. Last lies inside the period, so its date is a day still
  // covered.
  const int64_t right = (!b.Forward() || hours) ? b.Start(n) : b.Last(n);
  std::string text = Day(left, hours) + " \u2013 " + Day(right, hours) + ", ";
  if (b.Truncated())
    return text + "the first " + std::to_string(b.Count()) + " of " +
           CountOf(b.Wanted(), b.Grouping());
  return text + CountOf(b.Count(), b.Grouping());
}

// Keeps the layout's order, because index k here is also index k in the counts of the rows, the
// period totals and the previous span.
std::vector<ReportPeriod> PeriodsOf(const BucketLayout& layout) {
  std::vector<ReportPeriod> periods;
  periods.reserve(static_cast<size_t>(layout.Count()));
  for (int32_t k = 0; k < layout.Count(); ++k) {
    const Period period = layout.PeriodOf(k);
    periods.push_back({LogTime::FromSeconds(layout.Start(k)),
                       LogTime::FromSeconds(layout.Last(k) + 1), PeriodNameText(period),
                       PeriodCaptionText(period), layout.Ordinal(k)});
  }
  return periods;
}

ReportRow RowOf(const Series& series, int32_t r) {
  ReportRow row{series.Caption(r), {}, 0};
  const std::span<const SeriesCount> counts = series.Row(r);
  row.counts.assign(counts.begin(), counts.end());
  row.total = series.Total(r);
  return row;
}

// Takes the view by value, because restoring the entered span changes it and the project must stay
// as it was.
ReportView ViewOf(const Project& project, AViews view, LogTime now) {
  RestoreEnteredSpan(view);
  ReportView out;
  out.name = view.Name;
  out.grouping = UnitWord(view.Grouping, true);
  out.entered = EnteredSpan(view);
  const Series series = ViewSeries(project, view, now);
  const BucketLayout& layout = series.Layout();
  out.span = view.UseTime ? CountedSpan(layout) : "no periods";
  out.wantedPeriods = layout.Wanted();
  out.periods = PeriodsOf(layout);
  for (int32_t r = 0; r < series.Rows(); ++r) out.rows.push_back(RowOf(series, r));
  AViews plain = view;
  plain.UseCat = false;
  // A visit in two rows of a category adds 2 to the rows but 1 here, so a breakdown is counted
  // again without its category; a plain view reuses the series it has.
  const Series whole = BreaksDown(project, view) ? ViewSeries(project, plain, now) : series;
  if (BreaksDown(project, view)) out.category = project.Cats[view.Category].Name;
  out.periodTotals = whole.Rows() > 0 ? RowOf(whole, 0).counts : std::vector<int64_t>();
  out.periodTotals.resize(out.periods.size());
  out.total = whole.Rows() > 0 ? whole.GrandTotal() : 0;
  out.measure = MeasureWord(view.Count);
  if (view.FoldBy == Fold::HoursOfDay) out.fold = "hours";
  if (view.FoldBy == Fold::Weekdays) out.fold = "weekdays";
  if (const std::optional<Series> before = PreviousViewSeries(project, plain, now)) {
    std::vector<int64_t> counts(out.periods.size(), 0);
    // The previous span can have another number of periods: 3 against 4 here leaves the last place
    // 0, and surplus ones are dropped.
    for (size_t k = 0; k < counts.size() && k < size_t(before->Buckets()); ++k)
      counts[k] = before->Rows() > 0 ? before->At(0, int32_t(k)) : 0;
    out.previous = std::move(counts);
    out.previousTotal = before->Rows() > 0 ? before->GrandTotal() : 0;
  }
  return out;
}

std::vector<std::string> ExclusionLines(const Exclusions& e) {
  auto joined = [](const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
  };
  std::vector<std::string> lines;
  if (e.LeaveOutRobots) {
    lines.push_back("Robots left out: agents matching " + joined(e.RobotAgents) +
                    ", and visits asking only for /robots.txt");
  }
  if (!e.ExcludedHosts.empty()) lines.push_back("Hosts left out: " + joined(e.ExcludedHosts));
  if (!e.OwnDomains.empty())
    lines.push_back("Referrers from the own domains count as none: " + joined(e.OwnDomains));
  return lines;
}

std::vector<ReportLog> LogsOf(const Project& project) {
  const std::string format(DefaultLineFormat().Name());
  std::vector<ReportLog> logs;
  for (const FileReadState& file : project.ReadState)
    logs.push_back({file.path, format, CompressionName(file.compression)});
  // Before anything is read there is no read state, so the logs set in the project are listed
  // instead, without those whose path is empty.
  if (logs.empty()) {
    for (const LogEntry& entry : LogSetOf(project))
      if (!entry.path.empty()) logs.push_back({entry.path, format, "not read yet"});
  }
  return logs;
}

ReportHeader HeaderOf(const Project& project, LogTime made) {
  ReportHeader h;
  h.projectFile = project.ProjectFileName;
  h.projectName = project.ProjectFileName.empty()
                      ? "Untitled"
                      : std::filesystem::path(project.ProjectFileName).filename().string();
  h.logs = LogsOf(project);
  // Both ends are compared at each visit, since the visit that starts last need not end last:
  // 10:00 to 11:00 and 10:05 to 10:20 give 11:00 as the last time.
  WalkInOrder(project.VisitTree, [&](const AVisits& v) {
    ++h.visits;
    h.hits += static_cast<int64_t>(CountRecords(v.Hits));
    h.firstTime = h.firstTime ? std::min(*h.firstTime, v.FirstTime) : v.FirstTime;
    h.lastTime = h.lastTime ? std::max(*h.lastTime, v.LastTime) : v.LastTime;
  });
  // A zone's name, when the times were put on its wall clock as they were read.
  h.timeZone = project.TimeZone.empty() ? "the log's own clock, unconverted" : project.TimeZone;
  h.exclusions = ExclusionLines(project.Exclude);
  h.made = made;
  return h;
}

// The day a moment falls in, at its start.
LogTime DayOf(LogTime t) {
  CivilTime c = Decompose(t);
  c.hour = c.minute = c.second = 0;
  return Compose(c);
}

// Needs both times of the header, which it dereferences; HeaderOf sets them together at the first
// visit, and BuildReport calls this only when the first is there.
ReportSummary SummaryOf(const Project& project, const ReportHeader& h, LogTime now) {
  const AViews days = AbsoluteView("", Days, DayOf(*h.firstTime), DayOf(*h.lastTime));
  return {CountedSpan(LayBuckets(days, now)),
          SummarizeSpan(days, project.VisitTree, now, project.Exclude, project.Pages)};
}

}  // namespace

Report BuildReport(const Project& project, const CivilTime& now) {
  const LogTime at = Compose(now);
  Report report;
  report.header = HeaderOf(project, at);
  for (int i = 0; i < project.ViewCount; ++i)
    report.views.push_back(ViewOf(project, project.Views[i], at));
  if (report.header.firstTime) report.summary = SummaryOf(project, report.header, at);
  return report;
}

}  // namespace vt
