/*
 * Checks how a view's periods are cut into time buckets and how visits are counted into them.
 * Hand-worked views pin the layout, the lookup of a moment's bucket and the bucket limit. Counting
 * is compared with worked numbers and, for random views and trees, with CountPerBucket, which
 * derives the buckets itself instead of asking LayBuckets. Both counts take the finished tree, not
 * the list of inserted times, because Insert may join visits of one host. The current time is
 * passed in as an argument, so results don't depend on the clock.
 */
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

// The bucket-by-bucket count, one probe per bucket, as the series is defined. The probe counts
// the sorted first times within the bucket, so that long series stay quick to check.
std::vector<int32_t> CountPerBucket(const AViews& view, const B23Tree<AVisits>& tree, LogTime now) {
  std::vector<int32_t> out;
  std::vector<int64_t> times;
  WalkInOrder(tree, [&](const AVisits& v) { times.push_back(v.FirstTime.Seconds()); });
  // The walk keeps the visits of one host together, so times from different hosts come out mixed;
  // the binary searches below need them sorted.
  std::sort(times.begin(), times.end());
  auto bucket = UnitSeconds(view.Grouping), unit = UnitSeconds(view.PeriodR);
  if (!view.UseTime || !view.Relative || !bucket || !unit) return out;
  // Equal start and finish count as forward; only a start nearer to now than the finish runs
  // backward.
  int64_t dir = view.Start == view.Finish ? 1 : (view.Start > view.Finish ? 1 : -1);
  // Rounds now down to a whole unit: with days, noon becomes the midnight before it.
  int64_t base = now.Seconds() / *unit * *unit;
  int64_t first = base - int64_t{view.Start} * *unit;
  int64_t last = first + (int64_t{view.Start} - view.Finish) * *unit;
  // The finish period is included whole, hence the extra unit. Hours over days 0..1 run backward
  // while cur is later than base minus 48 hours, so the last start is base minus 47 hours and 48
  // buckets result.
  for (int64_t cur = first; dir * cur < dir * last + *unit && out.size() < size_t{kMaxBuckets};
       cur += dir * *bucket) {
    // A bucket covers cur up to cur + bucket - 1, both included, and reaches forward in time even
    // when the buckets themselves run backward.
    const auto from = std::lower_bound(times.begin(), times.end(), cur);
    const auto to = std::upper_bound(times.begin(), times.end(), cur + *bucket - 1);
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

TEST(Series, BucketLayoutOfTheWorkedViews) {
  const int64_t today = Compose(2026, 12, 22, 0, 0, 0).Seconds();
  struct Case {
    const char* name;
    AViews view;
    int32_t count;
    int64_t firstStart, secondStart, lastStart;
  } cases[] = {
      {"days 6..0", View(Days, Days, 6, 0), 7, today - 6 * kDay, today - 5 * kDay, today},
      {"days 0..6", View(Days, Days, 0, 6), 7, today, today - kDay, today - 6 * kDay},
      {"hours of today", View(Hours, Days, 0, 0), 24, today, today + kHour, today + 23 * kHour},
      {"hours 1..0", View(Hours, Days, 1, 0), 48, today - kDay, today - kDay + kHour,
       today + 23 * kHour},
      {"hours 0..1", View(Hours, Days, 0, 1), 48, today, today - kHour, today - 47 * kHour},
      {"a month of days 6..0", View(Months, Days, 6, 0), 1, today - 6 * kDay, 0, today - 6 * kDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BucketLayout b = LayBuckets(c.view, kNow);
    ASSERT_EQ(b.count, c.count);
    EXPECT_EQ(b.Start(0), c.firstStart);
    // A single bucket has no second start, so the 0 in the 28-day case is only a filler.
    if (c.count > 1) {
      EXPECT_EQ(b.Start(1), c.secondStart);
    }
    EXPECT_EQ(b.Start(c.count - 1), c.lastStart);
  }
  // Days of the current week-unit: weeks count in 7-day multiples from the calendar's origin.
  BucketLayout week = LayBuckets(View(Days, Weeks, 0, 0), kNow);
  EXPECT_EQ(week.count, 7);
  // Together with the two bounds below this leaves one possible start: the last multiple of seven
  // days that isn't after now.
  EXPECT_EQ(week.Start(0) % (7 * kDay), 0);
  EXPECT_LE(week.Start(0), kNow.Seconds());
  EXPECT_GT(week.Start(0) + 7 * kDay, kNow.Seconds());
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
  // The wanted number stays uncut, and only count is held to the limit; Truncated tells that the
  // two differ.
  EXPECT_EQ(b.wanted, 4201 * 24);
  EXPECT_EQ(b.count, kMaxBuckets);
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
  // The fixed seed makes each run draw the same rounds, so a failing round can be repeated.
  std::mt19937_64 random(2026);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Tree t;
    int visits = static_cast<int>(random() % 400);
    int64_t spread = (round % 3 == 0 ? 30 : 400) * kDay;
    for (int i = 0; i < visits; ++i) {
      // Offsets fall on both sides of now, from -spread up to spread - 1, so future buckets get
      // visits too.
      int64_t offset = static_cast<int64_t>(random() % (2 * spread)) - spread;
      t.Add("h" + std::to_string(random() % 50), kNow.Seconds() + offset);
    }
    int32_t grouping = 1 + random() % 4, period = 1 + random() % 4;
    // Every tenth round asks for far longer spans, where the bucket limit can come into play.
    int32_t range = round % 10 == 0 ? 2000 : 40;
    // Start and finish are drawn independently and may be negative, which covers both directions
    // and spans in the future.
    int32_t start = static_cast<int32_t>(random() % (2 * range)) - range;
    int32_t finish = static_cast<int32_t>(random() % (2 * range)) - range;
    AViews view = View(grouping, period, start, finish);
    LogTime now = LogTime::FromSeconds(kNow.Seconds() + static_cast<int64_t>(random() % kDay));
    EXPECT_EQ(Counts(view, t.root, now), CountPerBucket(view, t.root, now))
        << "grouping " << grouping << " period " << period << " " << start << ".." << finish;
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
