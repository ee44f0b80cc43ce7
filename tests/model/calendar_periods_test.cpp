// Calendar months and years as period units: where their buckets begin, across year ends, leap
// years and short Februaries, and how they read.
#include <gtest/gtest.h>

#include "BucketLayout.h"
#include "Navigation.h"
#include "SeriesText.h"

namespace vt {
namespace {

LogTime Day(int64_t year, int32_t month, int32_t day) {
  return Compose(year, month, day, 0, 0, 0);
}

TEST(CalendarPeriods, RelativeSpansTileByMonthsAndYears) {
  // The two numbers of RelativeView say how many units back the span begins and ends. 11 and 0
  // give 12 months with the current one; 0 and 2 begin at the current year and go back, so the
  // years come newest first. The 60-day case begins on 15 January, 59 days before 15 March, and
  // its last bucket runs on to the end of March.
  struct Case {
    const char* name;
    LogTime now;
    AViews view;
    int32_t count;
    LogTime first, last;  // the first and last bucket's start
    // With the years newest first the last bucket is the oldest, 2024, so this is 1 January 2025
    // and not the end of the whole span.
    LogTime lastEnd;      // the second after the last bucket
  } cases[] = {
      {"last 12 months and this one", Day(2026, 12, 22),
       RelativeView("", CalendarMonths, CalendarMonths, 11, 0), 12, Day(2026, 1, 1),
       Day(2026, 12, 1), Day(2027, 1, 1)},
      {"across the year's end", Day(2027, 2, 3),
       RelativeView("", CalendarMonths, CalendarMonths, 3, 0), 4, Day(2026, 11, 1), Day(2027, 2, 1),
       Day(2027, 3, 1)},
      {"days of a leap February", Day(2024, 2, 10), RelativeView("", Days, CalendarMonths, 0, 0),
       29, Day(2024, 2, 1), Day(2024, 2, 29), Day(2024, 3, 1)},
      {"days of February 2000 (no leap day on this calendar)", Day(2000, 2, 10),
       RelativeView("", Days, CalendarMonths, 0, 0), 28, Day(2000, 2, 1), Day(2000, 2, 28),
       Day(2000, 3, 1)},
      {"hours of a short February", Day(2026, 2, 27), RelativeView("", Hours, CalendarMonths, 0, 0),
       28 * 24, Day(2026, 2, 1), Compose(2026, 2, 28, 23, 0, 0), Day(2026, 3, 1)},
      {"months of three years", Day(2026, 6, 1), RelativeView("", CalendarMonths, Years, 2, 0), 36,
       Day(2024, 1, 1), Day(2026, 12, 1), Day(2027, 1, 1)},
      {"years newest first", Day(2026, 6, 1), RelativeView("", Years, Years, 0, 2), 3,
       Day(2026, 1, 1), Day(2024, 1, 1), Day(2025, 1, 1)},
      {"calendar months over the last 60 days", Day(2026, 3, 15),
       RelativeView("", CalendarMonths, Days, 59, 0), 3, Day(2026, 1, 15), Day(2026, 3, 1),
       Day(2026, 4, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout b = LayBuckets(c.view, c.now);
    // A wrong count stops the test here, because the checks below use c.count - 1 as an index.
    ASSERT_EQ(b.Count(), c.count);
    EXPECT_EQ(b.Start(0), c.first.Seconds());
    EXPECT_EQ(b.Start(c.count - 1), c.last.Seconds());
    EXPECT_EQ(b.Last(c.count - 1) + 1, c.lastEnd.Seconds());
    // Every moment of the buckets lies in the bucket that says it starts there.
    for (int32_t k = 0; k < b.Count(); ++k) {
      // The first and last seconds are where an error of one would give the neighbour's index.
      EXPECT_EQ(b.IndexOf(b.Start(k)), k);
      EXPECT_EQ(b.IndexOf(b.Last(k)), k);
    }
  }
}

TEST(CalendarPeriods, AnAbsoluteSpanFromMidMonthEndsItsFirstBucketAtTheMonthsEnd) {
  const AViews view = AbsoluteView("", CalendarMonths, Day(2026, 1, 15), Day(2026, 3, 10));
  // The moment passed lies in the following year, and the absolute span does not move with it.
  const BucketLayout b = LayBuckets(view, Day(2027, 1, 1));
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Start(0), Day(2026, 1, 15).Seconds());
  EXPECT_EQ(b.Last(0) + 1, Day(2026, 2, 1).Seconds());
  EXPECT_EQ(b.Start(1), Day(2026, 2, 1).Seconds());
  EXPECT_EQ(b.Start(2), Day(2026, 3, 1).Seconds());
  EXPECT_EQ(b.IndexOf(Day(2026, 1, 14).Seconds()), std::nullopt);
  EXPECT_EQ(b.IndexOf(Compose(2026, 2, 28, 23, 59, 59).Seconds()), 1);
}

TEST(CalendarPeriods, NavigationStepsWholeMonths) {
  AViews view = RelativeView("", Days, CalendarMonths, 0, 0);
  const LogTime now = Day(2026, 3, 20);
  // Navigate changes the view in place and steps by the unit of the span, months, not by its day
  // buckets: the view moves from March to February, 28 days.
  ASSERT_TRUE(Navigate(view, NavMode::Shift, NavSide::Left, NavStep::Unit));
  BucketLayout b = LayBuckets(view, now);
  EXPECT_EQ(b.Count(), 28);
  EXPECT_EQ(b.Start(0), Day(2026, 2, 1).Seconds());
  // Expanding works on the shifted view: the left edge goes back a month and the right edge stays,
  // giving January and February, 31 + 28 = 59 days.
  ASSERT_TRUE(Navigate(view, NavMode::Expand, NavSide::Left, NavStep::Unit));
  b = LayBuckets(view, now);
  EXPECT_EQ(b.Count(), 31 + 28);
  EXPECT_EQ(b.Start(0), Day(2026, 1, 1).Seconds());
}

TEST(CalendarPeriods, Words) {
  // One month back from January 2027 crosses the year's end, so the name of bucket 0 must carry
  // 2026.
  const BucketLayout months =
      LayBuckets(RelativeView("", CalendarMonths, CalendarMonths, 1, 0), Day(2027, 1, 5));
  EXPECT_EQ(PeriodNameText(months.PeriodOf(0)), "Dec 2026");
  EXPECT_EQ(PeriodCaptionText(months.PeriodOf(1)), "Jan 2027");
  const BucketLayout years = LayBuckets(RelativeView("", Years, Years, 0, 0), Day(2027, 1, 5));
  EXPECT_EQ(PeriodNameText(years.PeriodOf(0)), "2027");
}

}  // namespace
}  // namespace vt
