// Absolute spans: the dates as typed, the buckets laid between two dates in either order, the
// widening of a date alone, damaged ends, and navigation in buckets with the contraction test.
#include "AbsoluteSpan.h"

#include <gtest/gtest.h>

#include <vector>

#include "Navigation.h"
#include "Series.h"

namespace vt {
namespace {

// The expected values are sums of seconds on top of a date, so each width is a fixed number of
// seconds. A month is 28 days, exactly four weeks, to match what the Months grouping must give
// below, not a calendar month.
constexpr int64_t kHour = 3600, kDay = 86400, kWeek = 7 * kDay, kMonth = 28 * kDay;
// The absolute spans tested here lie in 2015 or at the far limits, and no expected value is worked
// out from this time. Buckets that followed the current time would therefore fail the checks.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

LogTime Date(int64_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0) {
  return Compose(y, m, d, h, mi, s);
}

TEST(AbsoluteSpan, DatesAsTyped) {
  struct Case {
    const char* text;
    std::optional<LogTime> time;
  };
  // The accepted and refused texts mark the edges of the format: a year of three or four digits
  // passes and one of five does not, month and day need two digits, and a time needs the T before
  // it and its seconds.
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
  // Midnight is left out of the text, so a date typed alone comes back as a date alone, while
  // 23:59:59 is written out. This matters because a later end at midnight is widened to its whole
  // day when the buckets are laid by day.
  EXPECT_EQ(SpanDateText(Date(2015, 5, 17)), "2015-05-17");
  EXPECT_EQ(SpanDateText(Date(2015, 5, 17, 23, 59, 59)), "2015-05-17T23:59:59");
  EXPECT_EQ(ParseSpanDate(SpanDateText(Date(2016, 2, 29, 1, 2, 3))), Date(2016, 2, 29, 1, 2, 3));
}

TEST(AbsoluteSpan, BucketsTileTheSpanFromTheEarlierEnd) {
  // The expected layout: `first` is the second at which bucket 0 starts, and `step` leads from one
  // bucket's start to the next, negative when the start date is the later one.
  struct Case {
    const char* name;
    int32_t grouping;
    LogTime startA, finishA;
    int64_t first, step;
    int32_t count;
  };
  const int64_t may17 = Date(2015, 5, 17).Seconds();
  // Partial buckets count as whole ones. From 06:30:00 to 09:00:01 is 2 h 30 min 1 s, so three
  // hourly buckets start at 06:30, 07:30 and 08:30. From 10 January to 20 May is 130 days, and 130
  // / 28 is a little over 4, so five months are laid. Backward, bucket 0 is 20 May and three steps
  // of -kDay reach 17 May.
  const Case cases[] = {
      {"four days forward", Days, Date(2015, 5, 17), Date(2015, 5, 20), may17, kDay, 4},
      {"four days backward", Days, Date(2015, 5, 20), Date(2015, 5, 17), may17 + 3 * kDay, -kDay,
       4},
      {"one date alone is its whole day", Days, Date(2015, 5, 17), Date(2015, 5, 17), may17, kDay,
       1},
      {"the hours of one date", Hours, Date(2015, 5, 17), Date(2015, 5, 17), may17, kHour, 24},
      {"a later end with a time is not widened", Hours, Date(2015, 5, 17, 6, 30, 0),
       Date(2015, 5, 17, 9, 0, 1), may17 + 6 * kHour + 30 * 60, kHour, 3},
      {"an end on a bucket's first second opens that bucket", Hours, Date(2015, 5, 17, 6, 0, 0),
       Date(2015, 5, 17, 8, 0, 0), may17 + 6 * kHour, kHour, 3},
      {"weeks from a Wednesday", Weeks, Date(2015, 5, 13), Date(2015, 6, 2), may17 - 4 * kDay,
       kWeek, 3},
      {"28-day months from a date", Months, Date(2015, 1, 10), Date(2015, 5, 20),
       Date(2015, 1, 10).Seconds(), kMonth, 5},
      {"a month holding one day", Months, Date(2015, 5, 17), Date(2015, 5, 17), may17, kMonth, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AViews view = AbsoluteView("v", c.grouping, c.startA, c.finishA);
    const BucketLayout b = LayBuckets(view, kNow);
    EXPECT_EQ(b.first, c.first);
    EXPECT_EQ(b.step, c.step);
    // The width stays positive in a backward layout; only the step carries the direction.
    EXPECT_EQ(b.size, c.step > 0 ? c.step : -c.step);
    EXPECT_EQ(b.count, c.count);
    EXPECT_EQ(b.wanted, c.count);
    // Both ends lie in a bucket, whatever the order.
    EXPECT_TRUE(b.IndexOf(c.startA.Seconds()));
    // For one date alone the finish falls in bucket 0, and the result must still test true there,
    // so it has to tell "found" apart from the index itself.
    EXPECT_TRUE(b.IndexOf(c.finishA.Seconds()));
  }
}

TEST(AbsoluteSpan, CountsEachVisitInTheBucketOfItsFirstHit) {
  B23Tree<AVisits> tree;
  const int64_t may17 = Date(2015, 5, 17).Seconds();
  // The times sit on the edges of 17 to 20 May: one second before the span, the first and last
  // second of its first day, five seconds into its fourth day, and the first second after it. Only
  // the middle three may be counted.
  for (int64_t t : {may17 - 1, may17, may17 + kDay - 1, may17 + 3 * kDay + 5, may17 + 4 * kDay}) {
    auto* visit = new AVisits;
    // The time serves as the host, so each visit has a visitor of its own. With one host, visits a
    // second apart would lie within the session gap and could be joined.
    visit->Host = Text(std::to_string(t));
    visit->FirstTime = visit->LastTime = LogTime::FromSeconds(t);
    Insert(visit, tree);
  }
  const Series forward =
      ComputeSeries(AbsoluteView("v", Days, Date(2015, 5, 17), Date(2015, 5, 20)), tree, kNow);
  EXPECT_EQ(std::vector<int32_t>(forward.Row(0).begin(), forward.Row(0).end()),
            (std::vector<int32_t>{2, 0, 0, 1}));
  // The same visits are counted with the buckets in reverse order, so the row is the forward one
  // mirrored.
  const Series backward =
      ComputeSeries(AbsoluteView("v", Days, Date(2015, 5, 20), Date(2015, 5, 17)), tree, kNow);
  EXPECT_EQ(std::vector<int32_t>(backward.Row(0).begin(), backward.Row(0).end()),
            (std::vector<int32_t>{1, 0, 0, 2}));
}

TEST(AbsoluteSpan, DamagedEndsGiveNoBuckets) {
  const LogTime far = LogTime::FromSeconds(INT64_MAX);
  const LogTime low = LogTime::FromSeconds(INT64_MIN);
  // Each view breaks the arithmetic in its own way: the distance from INT64_MIN to INT64_MAX does
  // not fit in an int64_t, a day cannot be added to INT64_MAX, and some 9,999,000 years make about
  // 87 billion hours, more than a 32-bit count holds.
  for (const AViews& view : {AbsoluteView("v", Hours, low, far), AbsoluteView("v", Days, far, far),
                             AbsoluteView("v", Hours, Date(0, 1, 1), Date(9999000, 1, 1))}) {
    EXPECT_EQ(LayBuckets(view, kNow).count, 0);
    AViews moved = view;
    // With no buckets there is nothing to move by, so even a shift, which takes no bucket away,
    // must be refused.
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
  // The presses of a case add up on one view. Expanding by the whole span to the left takes
  // `first` from 0 to -4 and the count from 4 to 8, and one day on the right makes 9. Contracting
  // the right end three times goes from 4 to 1; a fourth press would leave no bucket and is
  // refused. An unmoved backward view has `first` at 3, which is 20 May.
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
      // A copy from before the press shows that a refused one leaves both moved ends as they were,
      // with no half-done change.
      const AViews before = view;
      if (!Navigate(view, c.mode, press.side, press.step)) {
        ++refused;
        EXPECT_EQ(view.StartMovedA, before.StartMovedA);
        EXPECT_EQ(view.FinishMovedA, before.FinishMovedA);
      }
    }
    EXPECT_EQ(refused, c.refused);
    const BucketLayout b = LayBuckets(view, kNow);
    EXPECT_EQ(b.first, may17 + c.first * kDay);
    EXPECT_EQ(b.count, c.count);
    EXPECT_EQ(b.step, c.backward ? -kDay : kDay);
    // The stored dates never move; selecting the view again brings their buckets back.
    EXPECT_EQ(view.StartA, c.backward ? Date(2015, 5, 20) : Date(2015, 5, 17));
    // Presses change the moved ends, so restoring must undo them after each kind of navigation,
    // refused presses included. The first bucket is then 17 May again, or 20 May for a backward
    // view, with four buckets.
    RestoreEnteredSpan(view);
    EXPECT_EQ(LayBuckets(view, kNow).first, may17 + (c.backward ? 3 * kDay : 0));
    EXPECT_EQ(LayBuckets(view, kNow).count, 4);
  }
}

}  // namespace
}  // namespace vt
