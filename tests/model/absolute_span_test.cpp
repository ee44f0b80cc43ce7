// Absolute spans: the dates as typed, the buckets laid between two dates in either order, the
// widening of a date alone, damaged ends, and navigation in buckets with the contraction test.
#include "AbsoluteSpan.h"

#include <gtest/gtest.h>

#include <vector>

#include "Navigation.h"
#include "Series.h"

namespace vt {
namespace {

constexpr int64_t kDay = 86400;
// Every span below has both ends fixed and its expected buckets written as dates, so this moment,
// handed over wherever a layout asks for a now, takes no part in the expected values.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

// Left without a time it gives midnight, which is also what a date typed alone parses to; the
// widening cases below pass such midnights as their ends.
LogTime Date(int64_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0) {
  return Compose(y, m, d, h, mi, s);
}

TEST(AbsoluteSpan, DatesAsTyped) {
  struct Case {
    const char* text;
    std::optional<LogTime> time;
  };
  // The accepted shape is narrow: a year of three or four digits here, month and day of two digits
  // each, and, if a time follows, a T with hours, minutes and seconds. Among the refused texts are
  // a space in place of the T, a time without seconds, a one-digit month, a five-digit year, and
  // values past their range such as hour 24 or minute 60.
  const Case cases[] = {
      {"2015-05-17", Date(2015, 5, 17)},
      {"2015-05-17T13:04:05", Date(2015, 5, 17, 13, 4, 5)},
      {"800-01-31", Date(800, 1, 31)},
      {"2016-02-29", Date(2016, 2, 29)},
      {"2015-02-29", std::nullopt},  // no such day
      {"2000-02-29", std::nullopt},  // the program's calendar has no 29 February 2000
      {"2015-13-01", std::nullopt},
      {"2015-05-00", std::nullopt},
      {"2015-05-17T24:00:00", std::nullopt},
      {"2015-05-17T12:60:00", std::nullopt},
      {"2015-05-17 12:00:00", std::nullopt},
      {"2015-5-17", std::nullopt},
      {"12015-05-17", std::nullopt},
      {"2015-05-17T12:00", std::nullopt},
      {"", std::nullopt},
      {"17/May/2015", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSpanDate(c.text), c.time);
  }
  // Midnight is written as the date alone and a later second of the day with its time, so the text
  // read back gives the same moment.
  EXPECT_EQ(SpanDateText(Date(2015, 5, 17)), "2015-05-17");
  EXPECT_EQ(SpanDateText(Date(2015, 5, 17, 23, 59, 59)), "2015-05-17T23:59:59");
  EXPECT_EQ(ParseSpanDate(SpanDateText(Date(2016, 2, 29, 1, 2, 3))), Date(2016, 2, 29, 1, 2, 3));
}

TEST(AbsoluteSpan, BucketsTileTheSpanFromTheEarlierEnd) {
  struct Case {
    const char* name;
    int32_t grouping;
    LogTime startA, finishA;
    int32_t count;
    LogTime firstStart, firstLast, lastStart;  // bucket 0's first and last second; the last's start
  };
  // An end with a time belongs to the span itself: 06:30:00 to 09:00:01 gives hours opening at
  // 06:30, 07:30 and 08:30, the last running to 09:29:59. A finish at midnight stands for its
  // whole day, so 17 May to 17 May holds 24 hours. Months are 28 days counted from the start: from
  // 10 January the fifth opens 4 * 28 = 112 days later, on 2 May, and still holds 20 May.
  const Case cases[] = {
      {"four days forward", Days, Date(2015, 5, 17), Date(2015, 5, 20), 4, Date(2015, 5, 17),
       Date(2015, 5, 17, 23, 59, 59), Date(2015, 5, 20)},
      {"four days backward", Days, Date(2015, 5, 20), Date(2015, 5, 17), 4, Date(2015, 5, 20),
       Date(2015, 5, 20, 23, 59, 59), Date(2015, 5, 17)},
      {"one date alone is its whole day", Days, Date(2015, 5, 17), Date(2015, 5, 17), 1,
       Date(2015, 5, 17), Date(2015, 5, 17, 23, 59, 59), Date(2015, 5, 17)},
      {"the hours of one date", Hours, Date(2015, 5, 17), Date(2015, 5, 17), 24, Date(2015, 5, 17),
       Date(2015, 5, 17, 0, 59, 59), Date(2015, 5, 17, 23, 0, 0)},
      {"a later end with a time is not widened", Hours, Date(2015, 5, 17, 6, 30, 0),
       Date(2015, 5, 17, 9, 0, 1), 3, Date(2015, 5, 17, 6, 30, 0), Date(2015, 5, 17, 7, 29, 59),
       Date(2015, 5, 17, 8, 30, 0)},
      {"an end on a bucket's first second opens that bucket", Hours, Date(2015, 5, 17, 6, 0, 0),
       Date(2015, 5, 17, 8, 0, 0), 3, Date(2015, 5, 17, 6, 0, 0), Date(2015, 5, 17, 6, 59, 59),
       Date(2015, 5, 17, 8, 0, 0)},
      {"weeks from a Wednesday", Weeks, Date(2015, 5, 13), Date(2015, 6, 2), 3, Date(2015, 5, 13),
       Date(2015, 5, 19, 23, 59, 59), Date(2015, 5, 27)},
      {"28-day months from a date", Months, Date(2015, 1, 10), Date(2015, 5, 20), 5,
       Date(2015, 1, 10), Date(2015, 2, 6, 23, 59, 59), Date(2015, 5, 2)},
      {"a month holding one day", Months, Date(2015, 5, 17), Date(2015, 5, 17), 1,
       Date(2015, 5, 17), Date(2015, 6, 13, 23, 59, 59), Date(2015, 5, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AViews view = AbsoluteView("v", c.grouping, c.startA, c.finishA);
    const BucketLayout b = LayBuckets(view, kNow);
    // A wrong count ends the test here, because Start(c.count - 1) below would otherwise ask for a
    // bucket that may not exist.
    ASSERT_EQ(b.Count(), c.count);
    EXPECT_EQ(b.Wanted(), c.count);
    // A backward span turns the order of the buckets, not the buckets: from 20 May to 17 May,
    // bucket 0 still runs from 00:00:00 to 23:59:59 of 20 May.
    EXPECT_EQ(b.Start(0), c.firstStart.Seconds());
    EXPECT_EQ(b.Last(0), c.firstLast.Seconds());
    EXPECT_EQ(b.Start(c.count - 1), c.lastStart.Seconds());
    EXPECT_EQ(b.PeriodOf(0).start, Decompose(c.firstStart));
    EXPECT_EQ(b.PeriodOf(0).last, Decompose(c.firstLast));
    // Both ends lie in a bucket, whatever the order.
    EXPECT_TRUE(b.IndexOf(c.startA.Seconds()));
    EXPECT_TRUE(b.IndexOf(c.finishA.Seconds()));
  }
}

TEST(AbsoluteSpan, CountsEachVisitInTheBucketOfItsFirstHit) {
  B23Tree<AVisits> tree;
  const int64_t may17 = Date(2015, 5, 17).Seconds();
  // The times sit on the edges of 17 to 20 May: 16 May 23:59:59 and 21 May 00:00:00 fall outside,
  // the first and last second of 17 May share a bucket, and 20 May 00:00:05 lands in the fourth.
  for (int64_t t : {may17 - 1, may17, may17 + kDay - 1, may17 + 3 * kDay + 5, may17 + 4 * kDay}) {
    auto* visit = new AVisits;
    visit->Host = Text(std::to_string(t));
    visit->FirstTime = visit->LastTime = LogTime::FromSeconds(t);
    Insert(visit, tree);
  }
  const Series forward =
      ComputeSeries(AbsoluteView("v", Days, Date(2015, 5, 17), Date(2015, 5, 20)), tree, kNow);
  EXPECT_EQ(std::vector<int32_t>(forward.Row(0).begin(), forward.Row(0).end()),
            (std::vector<int32_t>{2, 0, 0, 1}));
  // Swapping the ends mirrors the row and counts the same visits.
  const Series backward =
      ComputeSeries(AbsoluteView("v", Days, Date(2015, 5, 20), Date(2015, 5, 17)), tree, kNow);
  EXPECT_EQ(std::vector<int32_t>(backward.Row(0).begin(), backward.Row(0).end()),
            (std::vector<int32_t>{1, 0, 0, 2}));
}

TEST(AbsoluteSpan, DamagedEndsGiveNoBuckets) {
  const LogTime far = LogTime::FromSeconds(INT64_MAX);
  const LogTime low = LogTime::FromSeconds(INT64_MIN);
  // The distance from the lowest to the highest second overflows an int64_t, a finish at the
  // highest second has no room to be widened by a day, and the hours from year 0 to year 9999000
  // are more than an int32_t can count.
  for (const AViews& view : {AbsoluteView("v", Hours, low, far), AbsoluteView("v", Days, far, far),
                             AbsoluteView("v", Hours, Date(0, 1, 1), Date(9999000, 1, 1))}) {
    EXPECT_EQ(LayBuckets(view, kNow).Count(), 0);
    // Navigate changes the view it is given, so it gets a copy; with no buckets to move by, it
    // must refuse.
    AViews moved = view;
    EXPECT_FALSE(Navigate(moved, NavMode::Shift, NavSide::Left, NavStep::Unit));
  }
}

TEST(AbsoluteSpan, NavigationMovesByBucketsAndTheWholeSpan) {
  struct Press {
    NavSide side;
    NavStep step;
  };
  constexpr Press kBigLeft{NavSide::Left, NavStep::WholeSpan}, kLeft{NavSide::Left, NavStep::Unit},
      kRight{NavSide::Right, NavStep::Unit}, kBigRight{NavSide::Right, NavStep::WholeSpan};
  struct Case {
    const char* name;
    bool backward;
    NavMode mode;
    std::vector<Press> presses;
    int64_t first;  // days from 17 May 2015 to the first bucket
    int32_t count;
    int refused;
  };
  const NavMode shift = NavMode::Shift, expand = NavMode::Expand, contract = NavMode::Contract;
  // The presses act in turn on one view of four days. Expanding by the whole span on the left
  // gives first -4 and count 8, and the unit press on the right makes it 9. Contracting must leave
  // at least one bucket: three unit presses take 4 down to 1 and the fourth is refused, as is a
  // whole-span press, which would leave 0. Bucket 0 of a backward span is 20 May, so an untouched
  // one has first 3.
  const Case cases[] = {
      {"shift a day back", false, shift, {kLeft}, -1, 4, 0},
      {"shift the whole span ahead", false, shift, {kBigRight}, 4, 4, 0},
      {"expand both ways", false, expand, {kBigLeft, kRight}, -4, 9, 0},
      {"contract the right end to one day", false, contract, {kRight, kRight, kRight}, 0, 1, 0},
      {"contract past one day is refused", false, contract, std::vector<Press>(4, kRight), 0, 1, 1},
      {"contract by the whole span is refused", false, contract, {kBigLeft}, 0, 4, 1},
      {"contract the left end", false, contract, {kLeft, kLeft}, 2, 2, 0},
      {"backward: shift the whole span to the left", true, shift, {kBigLeft}, 7, 4, 0},
      {"backward: shift a day back", true, shift, {kLeft}, 2, 4, 0},
      {"backward: contract by the whole span is refused", true, contract, {kBigRight}, 3, 4, 1},
  };
  const int64_t may17 = Date(2015, 5, 17).Seconds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AViews view = c.backward ? AbsoluteView("v", Days, Date(2015, 5, 20), Date(2015, 5, 17))
                             : AbsoluteView("v", Days, Date(2015, 5, 17), Date(2015, 5, 20));
    int refused = 0;
    for (const Press& press : c.presses) {
      // A refused press must leave both moved ends as they were, not half changed.
      const AViews before = view;
      if (!Navigate(view, c.mode, press.side, press.step)) {
        ++refused;
        EXPECT_EQ(view.StartMovedA, before.StartMovedA);
        EXPECT_EQ(view.FinishMovedA, before.FinishMovedA);
      }
    }
    EXPECT_EQ(refused, c.refused);
    const BucketLayout b = LayBuckets(view, kNow);
    ASSERT_EQ(b.Count(), c.count);
    EXPECT_EQ(b.Start(0), may17 + c.first * kDay);
    EXPECT_EQ(b.Forward(), !c.backward);
    // The stored dates never move; selecting the view again brings their buckets back.
    EXPECT_EQ(view.StartA, c.backward ? Date(2015, 5, 20) : Date(2015, 5, 17));
    RestoreEnteredSpan(view);
    // Bucket 0 is the entered start again: 17 May forward, or 20 May, three days later, backward.
    EXPECT_EQ(LayBuckets(view, kNow).Start(0), may17 + (c.backward ? 3 * kDay : 0));
    EXPECT_EQ(LayBuckets(view, kNow).Count(), 4);
  }
}

}  // namespace
}  // namespace vt
