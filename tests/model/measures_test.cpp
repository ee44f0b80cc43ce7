/*
 * Builds small logs in memory and checks what is counted from them, per bucket, per row and in
 * total. VisitBuilder gathers visits into a tree, a view says which span and measure to count, and
 * ComputeSeries or BreakDownSeries turns both into a Series that is compared with hand-made
 * numbers. The clock is fixed at kNow, so relative spans fall on known dates. Other tests cover
 * the page rule, exclusions, folding by hour or weekday, the span before a view's own, and the
 * text of amounts.
 */
#include "Measures.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "Breakdown.h"
#include "Series.h"
#include "SeriesText.h"
#include "VisitBuilder.h"

namespace vt {
namespace {

using testing::HitFields;
using testing::VisitBuilder;

// Tuesday 22 Dec 2026, noon.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

LogTime Dec(int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0) {
  return Compose(2026, 12, day, hour, minute, second);
}

// Offsets count days back from kNow, so 2 to 0 runs forward in time and bucket 0 is the 20th.
AViews Days3(Measure m) {  // 20, 21 and 22 Dec
  AViews v = RelativeView("v", Days, Days, 2, 0);
  v.Count = m;
  return v;
}

// Copies the row so that a failed comparison prints all its counts. The braces choose the vector's
// range constructor, as iterators do not convert to int64_t.
std::vector<int64_t> RowOf(const Series& s, int32_t row = 0) {
  return {s.Row(row).begin(), s.Row(row).end()};
}

TEST(Measures, EachMeasureOfOneSmallLog) {
  VisitBuilder b;
  // One visitor with two visits on the 21st and one on the 22nd.
  b.Add("1.1.1.1", Dec(21, 8), "A", "-", {{"GET /index.html HTTP/1.1", 1000}, {"GET /s.css", 50}});
  // Six hours after the first visit, so it stays a visit of its own.
  b.Add("1.1.1.1", Dec(21, 14), "A", "-", {{"GET /b?x=1.png HTTP/1.1", 10}});
  // Given no list of requests, the visit still counts as one page hit of 100 bytes, which is the
  // last column of the expected counts.
  b.Add("1.1.1.1", Dec(22, 9), "A");
  // The same host with another agent is another visitor.
  b.Add("1.1.1.1", Dec(21, 9), "B", "-", {{"GET /logo.PNG", 7}});
  // A visit that crosses midnight: one hit on the 20th, two on the 21st; "-" bytes read as 0.
  b.Add("2.2.2.2", Dec(20, 23, 59, 59), "A", "-",
        {{"GET /a", 5}, {"GET /b", 0}, {"GET /c.js?v=2", 3}});
  // A visit that began before the span adds only its hits inside it (none here: all on the 19th).
  b.Add("3.3.3.3", Dec(19, 23, 0), "A", "-", {{"GET /old", 1}});

  struct Case {
    Measure measure;
    std::vector<int64_t> counts;
    int64_t total;
  } cases[] = {
      {Measure::Visits, {1, 3, 1}, 5},
      {Measure::Visitors, {1, 2, 1}, 3},  // 1.1.1.1/A, 1.1.1.1/B, 2.2.2.2/A
      {Measure::Hits, {1, 6, 1}, 8},
      // Pages: not /s.css, /logo.PNG or /c.js?v=2; /b?x=1.png is a page (its path has no
      // extension).
      {Measure::Pages, {1, 3, 1}, 5},
      {Measure::Bytes, {5, 1000 + 50 + 10 + 7 + 0 + 3, 100}, 5 + 1070 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MeasureWord(c.measure));
    const Series s = ComputeSeries(Days3(c.measure), b.Tree(), kNow);
    EXPECT_EQ(RowOf(s), c.counts);
    EXPECT_EQ(s.Total(0), c.total);
    EXPECT_EQ(s.Caption(0), MeasureCaption(c.measure));
  }
}

TEST(Measures, StaticKindsAreEditableAndAnEmptyListMakesEveryRequestAPage) {
  PageRule rule;
  // The extension is compared without regard to case.
  EXPECT_FALSE(rule.IsPage("GET /img/a.JPG HTTP/1.1"));
  EXPECT_TRUE(rule.IsPage("GET /a.html HTTP/1.1"));
  // The path ends in a slash, so its last part is empty and has no extension; the .css before it
  // does not count.
  EXPECT_TRUE(rule.IsPage("GET /dir.css/ HTTP/1.1"));
  EXPECT_FALSE(rule.IsPage("GET /x.woff2?v=3 HTTP/1.1"));
  // Assigning replaces the whole list, so html becomes static while css, static by default, is a
  // page again.
  rule.StaticKinds = {"html"};
  EXPECT_FALSE(rule.IsPage("GET /a.html HTTP/1.1"));
  EXPECT_TRUE(rule.IsPage("GET /a.css HTTP/1.1"));
  rule.StaticKinds.clear();
  EXPECT_TRUE(rule.IsPage("GET /a.css HTTP/1.1"));
}

// Visitors over a span against a brute-force count of distinct (host, agent) pairs.
TEST(Measures, VisitorsOfASpanCountEachVisitorOnce) {
  // A fixed seed gives the same log on each run.
  std::mt19937 random(7);
  VisitBuilder b;
  std::set<std::tuple<std::string, std::string, int64_t>> added;
  std::set<std::pair<std::string, std::string>> inSpan;
  std::vector<std::set<std::pair<std::string, std::string>>> perDay(7);
  const int64_t from = Dec(16).Seconds();
  for (int i = 0; i < 600; ++i) {
    const std::string host = "10.0.0." + std::to_string(random() % 40);
    const std::string agent = "agent" + std::to_string(random() % 3);
    // Starts on whole hours, three hours apart at least, so that no two visits join.
    const int64_t first = from - 86400 + int64_t(random() % (9 * 8)) * 3 * 3600;
    // The 72 start slots cover nine days, from one day before the span to one day after it, so
    // both edges are tried. A start drawn twice for the same visitor is skipped, which keeps the
    // visits distinct.
    if (!added.insert({host, agent, first}).second) continue;
    b.Add(host, LogTime::FromSeconds(first), agent);
    const int64_t day = (first - from) / 86400;
    // Division truncates toward zero: a start three hours before the span gives -10800 / 86400 = 0
    // and would pass for day 0 without the first check. The second keeps day 7, the 23rd, from
    // indexing past the seven sets.
    if (first >= from && day < 7) {
      inSpan.insert({host, agent});
      perDay[size_t(day)].insert({host, agent});
    }
  }
  AViews week = RelativeView("w", Days, Days, 6, 0);
  week.Count = Measure::Visitors;
  const Series s = ComputeSeries(week, b.Tree(), kNow);
  for (size_t d = 0; d < 7; ++d) EXPECT_EQ(s.At(0, int32_t(d)), int64_t(perDay[d].size()));
  // The total is the number of distinct pairs in the span, not the sum of the days, since a
  // visitor may return on several days.
  EXPECT_EQ(s.Total(0), int64_t(inSpan.size()));
  EXPECT_EQ(s.GrandTotal(), int64_t(inSpan.size()));
}

TEST(Measures, BreakdownsCountTheViewsMeasure) {
  VisitBuilder b;
  b.Add("1.1.1.1", Dec(21, 8), "A", "-", {{"GET /a", 100}, {"GET /b", 10}, {"GET /a?q", 1}});
  b.Add("1.1.1.1", Dec(21, 12), "A", "-", {{"GET /a", 100}});
  b.Add("2.2.2.2", Dec(22, 8), "A", "-", {{"GET /b", 5}});
  ACats files;
  files.Name = "files";
  files.Base = FileBase;
  files.Others = SeparateOthers;
  ACats hosts;
  hosts.Name = "hosts";
  hosts.Base = DomainBase;
  hosts.Others = SeparateOthers;
  // Queries are cut off, so /a?q counts under /a: 3 hits and 100 + 1 + 100 = 201 bytes on the
  // 21st. Rows are compared by position, so their order is checked too.
  struct Case {
    const char* name;
    const ACats* cat;
    Measure measure;
    std::vector<std::pair<std::string, std::vector<int64_t>>> rows;
    std::vector<int64_t> totals;
  } cases[] = {
      {"files by hits", &files, Measure::Hits, {{"/a", {0, 3, 0}}, {"/b", {0, 1, 1}}}, {3, 2}},
      {"files by bytes",
       &files,
       Measure::Bytes,
       {{"/a", {0, 201, 0}}, {"/b", {0, 10, 5}}},
       {201, 15}},
      {"files by visitors",
       &files,
       Measure::Visitors,
       {{"/a", {0, 1, 0}}, {"/b", {0, 1, 1}}},
       {1, 2}},
      {"hosts by hits",
       &hosts,
       Measure::Hits,
       {{"1.1.1.1", {0, 4, 0}}, {"2.2.2.2", {0, 0, 1}}},
       {4, 1}},
      {"hosts by visitors",
       &hosts,
       Measure::Visitors,
       {{"1.1.1.1", {0, 1, 0}}, {"2.2.2.2", {0, 0, 1}}},
       {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Series s = BreakDownSeries(Days3(c.measure), *c.cat, b.Tree(), kNow, {});
    // Stops the test on a wrong row count, because the loop below indexes the expected rows by the
    // series' own count.
    ASSERT_EQ(s.Rows(), int32_t(c.rows.size()));
    for (int32_t r = 0; r < s.Rows(); ++r) {
      EXPECT_EQ(s.Caption(r), c.rows[size_t(r)].first);
      EXPECT_EQ(RowOf(s, r), c.rows[size_t(r)].second);
      EXPECT_EQ(s.Total(r), c.totals[size_t(r)]);
    }
  }
  // One visitor in both file rows counts once in the whole.
  EXPECT_EQ(BreakDownSeries(Days3(Measure::Visitors), files, b.Tree(), kNow, {}).GrandTotal(), 2);
}

TEST(Measures, ExclusionsApplyToEveryMeasure) {
  VisitBuilder b;
  b.Add("1.1.1.1", Dec(22, 8), "A", "-", {{"GET /a", 1}, {"GET /b", 2}});
  b.Add("6.6.6.6", Dec(22, 9), "A", "-", {{"GET /a", 4}});
  Exclusions ex;
  ex.ExcludedHosts = {"6.6.6.6"};
  for (int32_t m = 0; m <= kLastMeasure; ++m) {
    SCOPED_TRACE(m);
    AViews today = RelativeView("t", Days, Days, 0, 0);
    today.Count = static_cast<Measure>(m);
    VisitFilter filter(ex);
    const Series s = ComputeSeries(today, b.Tree(), kNow, filter);
    const int64_t expected[] = {1, 1, 2, 2, 3};
    EXPECT_EQ(s.At(0, 0), expected[m]);
  }
}

TEST(Measures, FoldsSumTheSpansHoursAndWeekdays) {
  VisitBuilder b;
  // Two days, from noon on the 21st (a Monday) to 11:59 on the 22nd, by hours.
  b.Add("a", Dec(21, 14, 5), "A", "-", {{"GET /1"}, {"GET /2"}});
  b.Add("b", Dec(22, 9, 0), "A");
  b.Add("c", Dec(22, 14, 30), "A");                       // after the span
  b.Add("d", Dec(21, 11, 0), "A");                        // before it
  AViews hours = RelativeView("h", Hours, Hours, 23, 0);  // 13:00 on the 21st to 12:59 on the 22nd
  hours.FoldBy = Fold::HoursOfDay;
  Series s = ComputeSeries(hours, b.Tree(), kNow);
  ASSERT_EQ(s.Buckets(), 24);
  std::vector<int64_t> expected(24, 0);
  // The bucket number is the hour itself. Were the visit at 14:30 on the 22nd let in, this would
  // be 2.
  expected[14] = 1;
  expected[9] = 1;
  EXPECT_EQ(RowOf(s), expected);
  EXPECT_EQ(PeriodNameText(s.Layout().PeriodOf(14)), "14:00");
  EXPECT_EQ(BucketKeyText(s.Layout(), 9), "09:00");

  hours.Count = Measure::Hits;
  EXPECT_EQ(ComputeSeries(hours, b.Tree(), kNow).At(0, 14), 2);

  // Fourteen days, 9 to 22 December, so each weekday comes up twice and is summed into one bucket,
  // Monday first.
  AViews days = RelativeView("d", Days, Days, 13, 0);
  days.FoldBy = Fold::Weekdays;
  s = ComputeSeries(days, b.Tree(), kNow);
  ASSERT_EQ(s.Buckets(), 7);
  EXPECT_EQ(RowOf(s), (std::vector<int64_t>{2, 2, 0, 0, 0, 0, 0}));  // Monday, Tuesday
  EXPECT_EQ(PeriodNameText(s.Layout().PeriodOf(1)), "Tuesday");

  // Visitors count once per folded bucket: "a" twice on Mondays is one visitor there.
  b.Add("a", Dec(14, 10), "A");
  // The 14th is a Monday too, so visits would give 3 here; the visitors are "a" and "d".
  days.Count = Measure::Visitors;
  EXPECT_EQ(ComputeSeries(days, b.Tree(), kNow).At(0, 0), 2);

  // A fold needs buckets no longer than its own unit: a day cannot be split into hours nor a week
  // into weekdays, while hours can be gathered by weekday. A refused pair lays no buckets at all.
  EXPECT_FALSE(FoldProblem(Days, Fold::HoursOfDay).empty());
  EXPECT_FALSE(FoldProblem(Weeks, Fold::Weekdays).empty());
  EXPECT_TRUE(FoldProblem(Hours, Fold::Weekdays).empty());
  AViews refused = RelativeView("r", Days, Days, 6, 0);
  refused.FoldBy = Fold::HoursOfDay;
  EXPECT_EQ(LayBuckets(refused, kNow).Count(), 0);
}

// The previous span ends where the view's own begins and keeps its direction, so newest first runs
// from the 15th down to the 9th. Calendar units keep their count, not their days: December's 31
// are preceded by November's 30.
TEST(Measures, PreviousSpanOfEachUnit) {
  struct Case {
    const char* name;
    AViews view;
    LogTime firstStart, lastStart;  // of the previous span's buckets
  } cases[] = {
      {"last 7 days", RelativeView("", Days, Days, 6, 0), Dec(9), Dec(15)},
      {"newest first", RelativeView("", Days, Days, 0, 6), Dec(15), Dec(9)},
      {"today by hours", RelativeView("", Hours, Days, 0, 0), Dec(21), Dec(21, 23)},
      {"this week", RelativeView("", Days, Weeks, 0, 0), Dec(14), Dec(20)},
      {"this calendar month", RelativeView("", Days, CalendarMonths, 0, 0),
       Compose(2026, 11, 1, 0, 0, 0), Compose(2026, 11, 30, 0, 0, 0)},
      {"12 months", RelativeView("", CalendarMonths, CalendarMonths, 11, 0),
       Compose(2025, 1, 1, 0, 0, 0), Compose(2025, 12, 1, 0, 0, 0)},
      {"two years", RelativeView("", Years, Years, 1, 0), Compose(2023, 1, 1, 0, 0, 0),
       Compose(2024, 1, 1, 0, 0, 0)},
      {"absolute days", AbsoluteView("", Days, Dec(10), Dec(12)), Dec(7), Dec(9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout layout = LayBuckets(PreviousSpan(c.view), kNow);
    // With no buckets, the last index below would be -1.
    ASSERT_GT(layout.Count(), 0);
    EXPECT_EQ(layout.Start(0), c.firstStart.Seconds());
    EXPECT_EQ(layout.Start(layout.Count() - 1), c.lastStart.Seconds());
  }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Byte units step by 1000, so 5 << 40, about 5.498e12, reads 5.5 TB. A value that would round up
// to 1000 moves to the next unit: 999999 gives 1.0 MB. One decimal is shown at 99.9 and none at
// 120. Other measures print the plain number.
TEST(Measures, AmountTextOfBytesAndOtherCounts) {
  struct Case {
    int64_t value;
    Measure measure;
    const char* text;
  } cases[] = {
      {1234567, Measure::Hits, "1234567"},
      {999, Measure::Bytes, "999 B"},
      {1000, Measure::Bytes, "1.0 kB"},
      {1250, Measure::Bytes, "1.2 kB"},
      {99949, Measure::Bytes, "99.9 kB"},
      {999999, Measure::Bytes, "1.0 MB"},
      {35000000, Measure::Bytes, "35.0 MB"},
      {120000000000, Measure::Bytes, "120 GB"},
      {int64_t{5} << 40, Measure::Bytes, "5.5 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountText(c.value, c.measure), c.text) << c.value;
}

}  // namespace
}  // namespace vt
