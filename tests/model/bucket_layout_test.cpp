// A bucket layout on a scale whose periods differ in length, calendar months: starts, ends and
// the bucket of a moment across a year end and Februaries, both ways round, and the ordinals
// that captions count by.
#include "BucketLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "PeriodScale.h"

namespace vt {
namespace {

const PeriodScale* const kMonthScale = ScaleOf(CalendarMonths);

int64_t At(int64_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0) {
  return Compose(y, m, d, h, mi, s).Seconds();
}

TEST(BucketLayout, CalendarMonthsAcrossAYearEndAndALeapFebruary) {
  const BucketLayout b(kMonthScale, CalendarMonths, At(2015, 11, 1), 0, true, 5);
  ASSERT_EQ(b.Count(), 5);
  const std::vector<int64_t> starts = {At(2015, 11, 1), At(2015, 12, 1), At(2016, 1, 1),
                                       At(2016, 2, 1), At(2016, 3, 1)};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(b.Start(k), starts[size_t(k)]) << k;
  // Last is the final second of the bucket itself, so it is one less than Start(2).
  EXPECT_EQ(b.Last(1), At(2015, 12, 31, 23, 59, 59));
  EXPECT_EQ(b.Last(3), At(2016, 2, 29, 23, 59, 59)) << "2016 is a leap year";
  EXPECT_EQ(b.Last(4), At(2016, 3, 31, 23, 59, 59));
  const Period february = b.PeriodOf(3);
  EXPECT_EQ(february.unit, CalendarMonths);
  EXPECT_EQ(february.start, (CivilTime{2016, 2, 1, 0, 0, 0}));
  EXPECT_EQ(february.weekday, 0) << "1 Feb 2016 is a Monday";
  // The ordinal is the year times 12 plus the months since January: 24192 + 1 = 24193 for February
  // 2016.
  EXPECT_EQ(b.Ordinal(3), 2016 * 12 + 1);
  // The moments lie on both sides of the edges: the second before the first start and the first
  // second after the last bucket have no index, while the last second of December gives 1 and the
  // next one gives 2.
  struct Case {
    const char* name;
    int64_t moment;
    std::optional<int32_t> bucket;
  } cases[] = {
      {"before the first", At(2015, 10, 31, 23, 59, 59), std::nullopt},
      {"first second", At(2015, 11, 1), 0},
      {"new year's eve", At(2015, 12, 31, 23, 59, 59), 1},
      {"new year", At(2016, 1, 1), 2},
      {"29 February", At(2016, 2, 29, 12, 0, 0), 3},
      {"1 March", At(2016, 3, 1), 4},
      {"after the last", At(2016, 4, 1), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(b.IndexOf(c.moment), c.bucket) << c.name;
}

TEST(BucketLayout, CalendarMonthsNewestFirst) {
  // With false, index 0 is the latest month and higher indices go back in time. Each bucket still
  // runs forward from its start to its last second, so bucket 1 is 1 to 28 February.
  const BucketLayout b(kMonthScale, CalendarMonths, At(2000, 3, 1), 0, false, 3);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_FALSE(b.Forward());
  EXPECT_EQ(b.Start(0), At(2000, 3, 1));
  EXPECT_EQ(b.Start(1), At(2000, 2, 1));
  EXPECT_EQ(b.Last(1), At(2000, 2, 28, 23, 59, 59)) << "the calendar has no 29 February 2000";
  EXPECT_EQ(b.Start(2), At(2000, 1, 1));
  EXPECT_EQ(b.IndexOf(At(2000, 2, 15)), 1);
  EXPECT_EQ(b.IndexOf(At(2000, 3, 31, 23, 59, 59)), 0);
  EXPECT_EQ(b.IndexOf(At(1999, 12, 31, 23, 59, 59)), std::nullopt);
  // Where IndexOf finds nothing, Nearest settles on the closest bucket: 1999 lies before the
  // oldest one, index 2, and 2001 after the newest, index 0.
  EXPECT_EQ(b.Nearest(At(1999, 6, 1)), 2);
  EXPECT_EQ(b.Nearest(At(2001, 6, 1)), 0);
}

TEST(BucketLayout, ACalendarMonthFromMidMonthEndsAtTheMonthsEnd) {
  // Only the first bucket is cut short: it lasts from the 15th to the 31st, and the next starts on
  // 1 February, not on the 15th.
  const BucketLayout b(kMonthScale, CalendarMonths, At(2026, 1, 15), 0, true, 2);
  EXPECT_EQ(b.Start(0), At(2026, 1, 15));
  EXPECT_EQ(b.Last(0), At(2026, 1, 31, 23, 59, 59));
  EXPECT_EQ(b.Start(1), At(2026, 2, 1));
  EXPECT_EQ(b.IndexOf(At(2026, 1, 14, 23, 59, 59)), std::nullopt);
  EXPECT_EQ(b.IndexOf(At(2026, 2, 28, 23, 59, 59)), 1);
  EXPECT_EQ(kMonthScale->CurrentStart(At(2026, 12, 22, 12, 0, 0)), At(2026, 12, 1));
}

// The ordinals of calendar units count whole months and years from January of year 0, also for
// a first bucket that begins mid-month.
TEST(BucketLayout, OrdinalsOfCalendarUnits) {
  const LogTime now = Compose(2026, 12, 22, 12, 0, 0);
  const BucketLayout months =
      LayBuckets(RelativeView("", CalendarMonths, CalendarMonths, 11, 0), now);
  ASSERT_EQ(months.Count(), 12);
  EXPECT_EQ(months.Ordinal(0), 2026 * 12);
  EXPECT_EQ(months.Ordinal(11), 2026 * 12 + 11);
  const BucketLayout years = LayBuckets(RelativeView("", Years, Years, 2, 0), now);
  ASSERT_EQ(years.Count(), 3);
  EXPECT_EQ(years.Ordinal(0), 2024);
  // The first bucket starts on 15 January yet has the ordinal of its whole month, 24312, so the
  // next one is exactly 1 higher.
  const BucketLayout fromMidMonth =
      LayBuckets(AbsoluteView("", CalendarMonths, Compose(2026, 1, 15, 0, 0, 0), now), now);
  EXPECT_EQ(fromMidMonth.Ordinal(0), 2026 * 12);
  EXPECT_EQ(fromMidMonth.Ordinal(1), 2026 * 12 + 1);
}

}  // namespace
}  // namespace vt
