// The report's value: periods, rows and totals as the views count them.
#include <gtest/gtest.h>

#include "AbsoluteSpan.h"
#include "Report.h"
#include "ReportFixtures.h"
#include "ReportHtml.h"

namespace vt {
namespace {

using testing::Line;
using testing::ReadLines;

// The finish of 03:00 lies in a period of its own that is part of the view, so the span gives four
// hourly periods, 00:00 to 03:00, not three.
AViews HoursOf17May(const std::string& name) {
  return AbsoluteView(name, Hours, Compose(2015, 5, 17, 0, 0, 0), Compose(2015, 5, 17, 3, 0, 0));
}

// Visits at 00:05 and 00:50 share the first period and the one at 02:10 falls in the third, hence
// 2, 0, 1, 0. Hours without visits keep their place as zeros.
TEST(ReportValue, PlainViewHasItsPeriodsCountsAndTotal) {
  Project project;
  ReadLines(project, Line("a", 0, 5, "A") + Line("b", 0, 50, "B") + Line("c", 2, 10, "C"));
  AddView(project, HoursOf17May("Night"));
  const Report report = BuildReport(project, testing::kReportNow);

  ASSERT_EQ(report.views.size(), 1u);
  const ReportView& v = report.views[0];
  EXPECT_EQ(v.name, "Night");
  EXPECT_EQ(v.grouping, "hours");
  ASSERT_EQ(v.periods.size(), 4u);
  EXPECT_EQ(v.periods[1].start, Compose(2015, 5, 17, 1, 0, 0));
  // A period ends at the very moment the next one starts.
  EXPECT_EQ(v.periods[1].end, Compose(2015, 5, 17, 2, 0, 0));
  EXPECT_EQ(v.periods[0].name, "17 May 2015 00:00");
  EXPECT_EQ(v.periods[0].caption, "17 May");
  ASSERT_EQ(v.rows.size(), 1u);
  EXPECT_EQ(v.rows[0].counts, (std::vector<int64_t>{2, 0, 1, 0}));
  EXPECT_EQ(v.rows[0].total, 3);
  // Without a breakdown there is a single row, so the totals by period are that row's counts.
  EXPECT_EQ(v.periodTotals, v.rows[0].counts);
  EXPECT_EQ(v.total, 3);
  EXPECT_EQ(v.category, "");

  EXPECT_EQ(report.header.visits, 3);
  EXPECT_EQ(report.header.hits, 3);
  // The header's times are those of the first and last visit, not the bounds of the view.
  EXPECT_EQ(report.header.firstTime, Compose(2015, 5, 17, 0, 5, 0));
  EXPECT_EQ(report.header.lastTime, Compose(2015, 5, 17, 2, 10, 0));
  EXPECT_EQ(report.header.made, Compose(testing::kReportNow));
  ASSERT_EQ(report.header.logs.size(), 1u);
  EXPECT_EQ(report.header.logs[0].format, "combined");
  EXPECT_EQ(report.header.logs[0].compression, "plain");
}

// With the others ignored the rows miss visits; the view's totals still count every visit.
TEST(ReportValue, BreakdownTotalsCountEveryVisitOnce) {
  // Lynx at 01:06 matches no element and gets no row. The second period therefore has 1 in the
  // rows but 2 in the totals, and the view counts 4 visits where its rows add up to 3.
  Project project;
  ReadLines(project, Line("a", 0, 5, "Firefox") + Line("b", 1, 5, "Chrome") +
                         Line("c", 1, 6, "Lynx") + Line("d", 3, 0, "Firefox"));
  testing::AddAgentCategory(project, "Browsers", 2 /* ignore */, {{"Firefox", ""}, {"Chrome", ""}});
  AViews view = HoursOf17May("By browser");
  view.UseCat = true;
  view.Category = 0;
  AddView(project, view);
  // Takes a copy, not a reference: the Report is a temporary that is gone after this statement,
  // and its views with it.
  const ReportView v = BuildReport(project, testing::kReportNow).views.at(0);

  EXPECT_EQ(v.category, "Browsers");
  ASSERT_EQ(v.rows.size(), 2u);
  EXPECT_EQ(v.rows[0].caption, "Firefox");
  EXPECT_EQ(v.rows[0].counts, (std::vector<int64_t>{1, 0, 0, 1}));
  EXPECT_EQ(v.rows[1].total, 1);
  EXPECT_EQ(v.periodTotals, (std::vector<int64_t>{1, 2, 0, 1}));
  EXPECT_EQ(v.total, 4);
}

// The two settings are named in separate entries, robots first. The own domain is named although
// no visit here comes from it; the one visit missing from the view is the robot's.
TEST(ReportValue, ExclusionsAreNamedAndLeaveTheirVisitsOut) {
  Project project;
  ReadLines(project, Line("a", 0, 5, "Firefox") + Line("crawl.example", 0, 6, "Googlebot/2.1"));
  project.Exclude.LeaveOutRobots = true;
  project.Exclude.OwnDomains = {"example.org"};
  AddView(project, HoursOf17May("Night"));
  const Report report = BuildReport(project, testing::kReportNow);

  EXPECT_EQ(report.views.at(0).total, 1);
  EXPECT_EQ(report.header.visits, 2);  // the header counts what the project holds
  ASSERT_EQ(report.header.exclusions.size(), 2u);
  EXPECT_NE(report.header.exclusions[0].find("Robots left out"), std::string::npos);
  EXPECT_NE(report.header.exclusions[1].find("example.org"), std::string::npos);
  // The summary of all visits counts the one that is no robot, and the robot apart.
  ASSERT_TRUE(report.summary.has_value());
  // Both ends count, so a log that starts and ends on the same date spans 1 day.
  EXPECT_EQ(report.summary->span, "2015-05-17 \u2013 2015-05-17, 1 day");
  EXPECT_EQ(report.summary->summary.visits, 1);
  EXPECT_EQ(report.summary->summary.robotsLeftOut, 1);
  ASSERT_FALSE(report.summary->summary.tables.empty());
}

// The log is named but RefreshLog is never called, so the header still lists it, marked as not
// read. The optional first time and summary stay unset instead of holding zeros.
TEST(ReportValue, EmptyProjectHasNoViewsNoSpanAndSaysItsLogIsNotRead) {
  Project project;
  project.LogFileName = "/var/log/access.log";
  const Report report = BuildReport(project, testing::kReportNow);
  EXPECT_TRUE(report.views.empty());
  EXPECT_FALSE(report.header.firstTime.has_value());
  EXPECT_FALSE(report.summary.has_value());
  ASSERT_EQ(report.header.logs.size(), 1u);
  EXPECT_EQ(report.header.logs[0].compression, "not read yet");
  EXPECT_EQ(report.header.projectName, "Untitled");
  EXPECT_EQ(report.header.timeZone, "the log's own clock, unconverted");
  // A project on a zone's clock is named by it, in the HTML's Times as in the JSON.
  project.TimeZone = "Europe/Berlin";
  // The zone is taken over when a report is built, so the change needs a second build; the first
  // report keeps its own text.
  const Report zoned = BuildReport(project, testing::kReportNow);
  EXPECT_EQ(zoned.header.timeZone, "Europe/Berlin");
  EXPECT_NE(ReportHtml(zoned).find("<dt>Times</dt><dd>Europe/Berlin</dd>"), std::string::npos);
}

}  // namespace
}  // namespace vt
