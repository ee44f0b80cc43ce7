#include "Series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vt {
namespace {

// Noon rather than midnight, so that rounding down to the start of the day has an effect and today
// has hours on both sides of now.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);
constexpr int64_t kHour = 3600, kDay = 86400;

// Start and finish count periods back from the current one: 6, 0 runs from six days ago to today,
// 0, 6 runs the other way, and -1 is tomorrow.
AViews View(int32_t grouping, int32_t period, int32_t start, int32_t finish) {
  return RelativeView("", grouping, period, start, finish);
}

// The bucket-by-bucket count, one probe per bucket of the layout, as the series is defined. The
// probe counts the sorted first times within the bucket, so that long series stay quick to check.
std::vector<int32_t> CountPerBucket(const BucketLayout& layout, const B23Tree<AVisits>& tree) {
  std::vector<int64_t> times;
  WalkInOrder(tree, [&](const AVisits& v) { times.push_back(v.FirstTime.Seconds()); });
  std::sort(times.begin(), times.end());
  std::vector<int32_t> out;
  for (int32_t k = 0; k < layout.Count(); ++k) {
    const auto from = std::lower_bound(times.begin(), times.end(), layout.Start(k));
    const auto to = std::upper_bound(times.begin(), times.end(), layout.Last(k));
    out.push_back(static_cast<int32_t>(to - from));
  }
  return out;
}

struct Tree {
  B23Tree<AVisits> root;
  // The visit begins and ends in the same second. Tests that need an exact number of visits give
  // each its own host, since Insert can join close visits of one host.
  void Add(const std::string& host, int64_t first) {
    auto* v = new AVisits;
    v->Host = Text(host);
    v->FirstTime = v->LastTime = LogTime::FromSeconds(first);
    Insert(v, root);
  }
};

// The one row of a plain view's series, checked against the layout it reports.
std::vector<int32_t> Counts(const AViews& view, const B23Tree<AVisits>& tree, LogTime now) {
  // The checks below are EXPECT, not ASSERT, because a fatal gtest assertion can't be used in a
  // function that returns a value.
  const Series series = ComputeSeries(view, tree, now);
  EXPECT_EQ(series.Rows(), 1);
  EXPECT_EQ(series.Caption(0), kVisitsCaption);
  EXPECT_EQ(series.Layout(), LayBuckets(view, now));
  EXPECT_EQ(series.Counts().size(), static_cast<size_t>(series.Buckets()));
  return {series.Row(0).begin(), series.Row(0).end()};
}

LogTime At(int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0) {
  return Compose(month == 13 ? 2027 : 2026, month == 13 ? 1 : month, day, hour, minute, second);
}

// Relative spans counted back from Tuesday 22 Dec 2026 12:00, as dates. Weeks and 28-day units
// count from the calendar's origin: this week began on Monday 21 Dec, this 28-day unit on Monday
// 7 Dec (to 3 Jan 2027). Month 13 stands for January 2027.
TEST(Series, RelativeSpansAsDates) {
  struct Case {
    const char* name;
    AViews view;
    int32_t count;
    LogTime firstStart, firstLast, lastStart;  // bucket 0's first and last second; the last's start
  } cases[] = {
      {"days 6..0", View(Days, Days, 6, 0), 7, At(12, 16), At(12, 16, 23, 59, 59), At(12, 22)},
      {"days 0..6", View(Days, Days, 0, 6), 7, At(12, 22), At(12, 22, 23, 59, 59), At(12, 16)},
      {"tomorrow", View(Days, Days, -1, -1), 1, At(12, 23), At(12, 23, 23, 59, 59), At(12, 23)},
      {"days 0..366 back over the year's end", View(Days, Days, 0, 366), 367, At(12, 22),
       At(12, 22, 23, 59, 59), Compose(2025, 12, 21, 0, 0, 0)},
      {"hours of today", View(Hours, Days, 0, 0), 24, At(12, 22), At(12, 22, 0, 59, 59),
       At(12, 22, 23)},
      {"hours 1..0", View(Hours, Days, 1, 0), 48, At(12, 21), At(12, 21, 0, 59, 59),
       At(12, 22, 23)},
      // Newest first from today's first hour, while an hour begins after the day before
      // yesterday began.
      {"hours 0..1", View(Hours, Days, 0, 1), 48, At(12, 22), At(12, 22, 0, 59, 59), At(12, 20, 1)},
      {"one 28-day bucket from six days ago", View(Months, Days, 6, 0), 1, At(12, 16),
       At(13, 12, 23, 59, 59), At(12, 16)},
      {"a week of days 2..0", View(Weeks, Days, 2, 0), 1, At(12, 20), At(12, 26, 23, 59, 59),
       At(12, 20)},
      {"a week of days 0..2", View(Weeks, Days, 0, 2), 1, At(12, 22), At(12, 28, 23, 59, 59),
       At(12, 22)},
      {"days of this week", View(Days, Weeks, 0, 0), 7, At(12, 21), At(12, 21, 23, 59, 59),
       At(12, 27)},
      {"weeks 1..0", View(Weeks, Weeks, 1, 0), 2, At(12, 14), At(12, 20, 23, 59, 59), At(12, 21)},
      {"hours of weeks 0..1", View(Hours, Weeks, 0, 1), 14 * 24, At(12, 21), At(12, 21, 0, 59, 59),
       At(12, 7, 1)},
      {"28 days 1..0", View(Months, Months, 1, 0), 2, At(11, 9), At(12, 6, 23, 59, 59), At(12, 7)},
      {"next 28 days", View(Months, Months, -1, -1), 1, At(13, 4), At(13, 31, 23, 59, 59),
       At(13, 4)},
      {"weeks of this 28-day unit", View(Weeks, Months, 0, 0), 4, At(12, 7), At(12, 13, 23, 59, 59),
       At(12, 28)},
      {"days of this 28-day unit", View(Days, Months, 0, 0), 28, At(12, 7), At(12, 7, 23, 59, 59),
       At(13, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout b = LayBuckets(c.view, kNow);
    ASSERT_EQ(b.Count(), c.count);
    EXPECT_EQ(b.Wanted(), c.count);
    EXPECT_EQ(b.Start(0), c.firstStart.Seconds());
    EXPECT_EQ(b.Last(0), c.firstLast.Seconds());
    EXPECT_EQ(b.Start(c.count - 1), c.lastStart.Seconds());
    EXPECT_EQ(b.PeriodOf(c.count - 1).start, Decompose(c.lastStart));
  }
}

// The period of a bucket: its unit, its first and last second and the weekday it begins on.
TEST(Series, PeriodsOfBuckets) {
  const BucketLayout days = LayBuckets(View(Days, Days, 6, 0), kNow);
  for (int32_t k = 0; k < days.Count(); ++k) {
    SCOPED_TRACE(k);
    const Period p = days.PeriodOf(k);
    EXPECT_EQ(p.unit, Days);
    EXPECT_EQ(p.start, (CivilTime{2026, 12, 16 + k, 0, 0, 0}));
    EXPECT_EQ(p.last, (CivilTime{2026, 12, 16 + k, 23, 59, 59}));
    EXPECT_EQ(p.weekday, (2 + k) % 7) << "16 Dec 2026 is a Wednesday";
  }
  const Period week = LayBuckets(View(Weeks, Weeks, 0, 0), kNow).PeriodOf(0);
  EXPECT_EQ(week.unit, Weeks);
  EXPECT_EQ(week.weekday, 0);
  EXPECT_EQ(week.last, (CivilTime{2026, 12, 27, 23, 59, 59}));
  // Ordinals count periods from the calendar's origin, which began on a Monday at midnight.
  EXPECT_EQ(days.Ordinal(5) % 7, 0) << "Monday 21 Dec";
  EXPECT_EQ(days.Ordinal(6), days.Ordinal(5) + 1);
  const BucketLayout hours = LayBuckets(View(Hours, Days, 0, 0), kNow);
  EXPECT_EQ(hours.Ordinal(0) % 24, 0);
  EXPECT_EQ(hours.Ordinal(14) % 24, 14);
  EXPECT_EQ(hours.Ordinal(0) / 24, days.Ordinal(6));
  const Period yearAgo = LayBuckets(View(Days, Days, 366, 366), kNow).PeriodOf(0);
  EXPECT_EQ(yearAgo.start, (CivilTime{2025, 12, 21, 0, 0, 0}));
  EXPECT_EQ(yearAgo.weekday, 6) << "21 Dec 2025 is a Sunday";
}

TEST(Series, CountsVisitsByTheirFirstTime) {
  const int64_t today = Compose(2026, 12, 22, 0, 0, 0).Seconds();
  Tree t;
  t.Add("a", today);             // first second of today
  t.Add("b", today - 1);         // last second of yesterday
  t.Add("c", today + kDay - 1);  // last second of today
  t.Add("d", today - 6 * kDay);  // six days ago
  t.Add("e", today - 7 * kDay);  // out of the span
  t.Add("f", today + kDay);      // tomorrow
  // Oldest day first: d lands in bucket 0, b in bucket 5, a and c in bucket 6, while e and f fall
  // outside.
  EXPECT_EQ(Counts(View(Days, Days, 6, 0), t.root, kNow),
            (std::vector<int32_t>{1, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(Counts(View(Days, Days, 0, 6), t.root, kNow),
            (std::vector<int32_t>{2, 1, 0, 0, 0, 0, 1}));
  // Start and finish of -1 select tomorrow alone, which holds only f.
  EXPECT_EQ(Counts(View(Days, Days, -1, -1), t.root, kNow), (std::vector<int32_t>{1}));
}

TEST(Series, ViewsWithoutPeriodsGiveOneRowOfNoBuckets) {
  Tree t;
  // This visit lies inside the span that days 6..0 would cover, so an empty result comes from the
  // view and not from an empty tree.
  t.Add("a", kNow.Seconds());
  AViews noTime = View(Days, Days, 6, 0);
  noTime.UseTime = false;
  AViews absoluteNoTime = AbsoluteView("", Days, Compose(2026, 12, 1, 0, 0, 0), kNow);
  absoluteNoTime.UseTime = false;
  AViews absoluteBadGrouping = AbsoluteView("", 0, Compose(2026, 12, 1, 0, 0, 0), kNow);
  AViews badGrouping = View(7, Days, 6, 0);
  AViews badPeriod = View(Days, 0, 6, 0);
  for (const AViews& v : {noTime, absoluteNoTime, absoluteBadGrouping, badGrouping, badPeriod}) {
    const Series s = ComputeSeries(v, t.root, kNow);
    EXPECT_EQ(s.Rows(), 1);
    EXPECT_EQ(s.Buckets(), 0);
    EXPECT_TRUE(s.Counts().empty());
    EXPECT_TRUE(s.Row(0).empty());
  }
}

// Rows are laid out one after another, so a row's counts never spill into the next.
TEST(Series, RowsAreSeparateAndStartAtZero) {
  const BucketLayout layout = LayBuckets(View(Days, Days, 2, 0), kNow);
  Series s(layout, {"robots", "people"});
  ASSERT_EQ(s.Rows(), 2);
  ASSERT_EQ(s.Buckets(), 3);
  for (int32_t v : s.Counts()) EXPECT_EQ(v, 0);
  // The last bucket of row 0 and the first of row 1 are neighbours in storage, so a row offset
  // wrong by one would show in the rows compared below.
  s.At(0, 2) = 5;
  s.At(1, 0) = 7;
  EXPECT_EQ(std::vector<int32_t>(s.Row(0).begin(), s.Row(0).end()),
            (std::vector<int32_t>{0, 0, 5}));
  EXPECT_EQ(std::vector<int32_t>(s.Row(1).begin(), s.Row(1).end()),
            (std::vector<int32_t>{7, 0, 0}));
  EXPECT_EQ(s.Caption(1), "people");
}

// The bucket of a moment, both ways round, at the edges of the span.
TEST(Series, IndexOfFindsTheBucketOfAMoment) {
  const int64_t today = Compose(2026, 12, 22, 0, 0, 0).Seconds();
  struct Case {
    const char* name;
    AViews view;
    int64_t moment;
    std::optional<int32_t> bucket;
  } cases[] = {
      {"forward, first second", View(Days, Days, 2, 0), today - 2 * kDay, 0},
      {"forward, second before", View(Days, Days, 2, 0), today - 2 * kDay - 1, std::nullopt},
      {"forward, last second", View(Days, Days, 2, 0), today + kDay - 1, 2},
      {"forward, after", View(Days, Days, 2, 0), today + kDay, std::nullopt},
      {"backward, today", View(Days, Days, 0, 2), today + 5, 0},
      {"backward, oldest", View(Days, Days, 0, 2), today - 2 * kDay, 2},
      {"backward, before", View(Days, Days, 0, 2), today - 2 * kDay - 1, std::nullopt},
      {"no buckets", View(Days, 0, 2, 0), today, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LayBuckets(c.view, kNow).IndexOf(c.moment), c.bucket);
  }
  // Nearest: the bucket of the moment, else the end of the span nearer to it.
  const BucketLayout forward = LayBuckets(View(Days, Days, 2, 0), kNow);
  const BucketLayout backward = LayBuckets(View(Days, Days, 0, 2), kNow);
  // Days 9..5 make five buckets that all end before now, so the nearest to now is the last, 4.
  const BucketLayout past = LayBuckets(View(Days, Days, 9, 5), kNow);
  EXPECT_EQ(forward.Nearest(kNow.Seconds()), 2);
  EXPECT_EQ(backward.Nearest(kNow.Seconds()), 0);
  EXPECT_EQ(past.Nearest(kNow.Seconds()), 4);
  EXPECT_EQ(past.Nearest(today - 30 * kDay), 0);
  // In a backward layout bucket 0 is the latest, so a moment after the span gives 0 and one before
  // it gives 4, the reverse of a forward layout.
  EXPECT_EQ(LayBuckets(View(Days, Days, 0, 4), kNow).Nearest(today + 30 * kDay), 0);
  EXPECT_EQ(LayBuckets(View(Days, Days, 0, 4), kNow).Nearest(today - 30 * kDay), 4);
  EXPECT_EQ(LayBuckets(View(Days, 0, 2, 0), kNow).Nearest(today), -1);
}

TEST(Series, StopsAtTheBucketLimit) {
  AViews hours = View(Hours, Days, 4200, 0);  // 4201 days of hours: 100824 buckets wanted
  BucketLayout b = LayBuckets(hours, kNow);
  EXPECT_EQ(b.Wanted(), 4201 * 24);
  EXPECT_EQ(b.Count(), kMaxBuckets);
  EXPECT_TRUE(b.Truncated());
  Tree t;
  t.Add("a", b.Start(kMaxBuckets - 1));
  t.Add("b", b.Start(kMaxBuckets - 1) + kHour);  // the first bucket past the limit is not counted
  std::vector<int32_t> s = Counts(hours, t.root, kNow);
  ASSERT_EQ(s.size(), size_t{kMaxBuckets});
  EXPECT_EQ(s.back(), 1);
  EXPECT_FALSE(LayBuckets(View(Hours, Days, 60, 0), kNow).Truncated());  // 60 days by hour fit
}

// A bucket that starts at time 0 counts its own visits only: the all-time probe rule is the
// total's.
TEST(Series, BucketStartingAtZeroCountsExactly) {
  Tree t;
  t.Add("a", 10);
  t.Add("b", 90000);
  AViews v = View(Days, Days, 0, 0);
  // With now at 5 seconds the day's bucket runs from 0 to 86399: the visit at 10 is in it and the
  // one at 90000 isn't. Counting all time would give 2.
  EXPECT_EQ(Counts(v, t.root, LogTime(5)), (std::vector<int32_t>{1}));
}

TEST(Series, OneWalkEqualsTheCountPerBucket) {
  std::mt19937_64 random(2026);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Tree t;
    int visits = static_cast<int>(random() % 400);
    int64_t spread = (round % 3 == 0 ? 30 : 400) * kDay;
    for (int i = 0; i < visits; ++i) {
      int64_t offset = static_cast<int64_t>(random() % (2 * spread)) - spread;
      t.Add("h" + std::to_string(random() % 50), kNow.Seconds() + offset);
    }
    int32_t grouping = 1 + random() % 4, period = 1 + random() % 4;
    int32_t range = round % 10 == 0 ? 2000 : 40;
    int32_t start = static_cast<int32_t>(random() % (2 * range)) - range;
    int32_t finish = static_cast<int32_t>(random() % (2 * range)) - range;
    AViews view = View(grouping, period, start, finish);
    LogTime now = LogTime::FromSeconds(kNow.Seconds() + static_cast<int64_t>(random() % kDay));
    const BucketLayout layout = LayBuckets(view, now);
    EXPECT_EQ(Counts(view, t.root, now), CountPerBucket(layout, t.root))
        << "grouping " << grouping << " period " << period << " " << start << ".." << finish;
    // The buckets follow one another without gaps, in the order the span runs, and the bucket
    // of a moment (found by division for units of one length) is the one the scale tiles there.
    for (int32_t k = 0; k < layout.Count(); ++k) {
      ASSERT_EQ(layout.IndexOf(layout.Start(k)), k);
      ASSERT_EQ(layout.IndexOf(layout.Last(k)), k);
    }
    for (int32_t k = 0; k + 1 < layout.Count(); ++k) {
      if (layout.Forward()) {
        ASSERT_EQ(layout.Last(k) + 1, layout.Start(k + 1)) << k;
      } else {
        ASSERT_EQ(layout.Last(k + 1) + 1, layout.Start(k)) << k;
      }
    }
  }
}

// Categories take no part in counting.
TEST(Series, CategorySettingsChangeNothing) {
  Tree t;
  // The span starts 84 hours before noon today, so the 17 visits up to 80 hours back are counted
  // and those at 85, 90 and 95 hours are not.
  for (int i = 0; i < 20; ++i) t.Add("h" + std::to_string(i), kNow.Seconds() - i * 5 * kHour);
  AViews plain = View(Hours, Days, 3, 0);
  AViews withCategory = plain;
  withCategory.UseCat = true;
  withCategory.Category = 2;
  withCategory.WhichEles = 1;
  withCategory.HowMany = 5;
  EXPECT_EQ(Counts(plain, t.root, kNow), Counts(withCategory, t.root, kNow));
}

TEST(Views, SettersKeepLengthAndWorkingSpan) {
  AViews v;
  v.SetStartR(0);
  v.SetFinishR(6);
  // Length is start - finish + 1, here 0 - 6 + 1 = -5, so a backward span has a length of zero or
  // less; 6..0 below gives 7.
  EXPECT_EQ(v.Length, -5);
  EXPECT_EQ(v.Start, 0);
  EXPECT_EQ(v.Finish, 6);
  v.SetStartR(6);
  v.SetFinishR(0);
  EXPECT_EQ(v.Length, 7);
}

}  // namespace
}  // namespace vt
