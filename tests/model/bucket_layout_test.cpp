// A bucket layout on a scale whose periods differ in length: calendar months, written here
// against PeriodScale alone. It shows that such a unit needs nothing of the layout but its scale,
// and it takes the layout's path for scales without a fixed length.
#include "BucketLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "PeriodScale.h"

namespace vt {
namespace {

// Calendar months. Tile 0 runs from the origin to its month's end; later tiles are whole months.
// Tests use origins on a month's first second for tiles before 0.
class TestCalendarMonths final : public PeriodScale {
 public:
  int64_t CurrentStart(int64_t now) const override { return FirstOf(MonthOf(now)); }
  int64_t TileStart(int64_t origin, int64_t k) const override {
    return k == 0 ? origin : FirstOf(MonthOf(origin) + k);
  }
  int64_t TileOf(int64_t origin, int64_t t) const override { return MonthOf(t) - MonthOf(origin); }
  int64_t Ordinal(int64_t t) const override { return MonthOf(t); }

 private:
  // Months counted from January of year 0.
  static int64_t MonthOf(int64_t seconds) {
    const CivilTime c = Decompose(LogTime::FromSeconds(seconds));
    return c.year * 12 + (c.month - 1);
  }
  static int64_t FirstOf(int64_t month) {
    const int64_t year = month >= 0 ? month / 12 : (month - 11) / 12;
    return Compose(year, static_cast<int32_t>(month - year * 12 + 1), 1, 0, 0, 0).Seconds();
  }
};

constexpr int32_t kCalendarMonths = 5;
const TestCalendarMonths kMonthScale;

int64_t At(int64_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0) {
  return Compose(y, m, d, h, mi, s).Seconds();
}

TEST(BucketLayout, CalendarMonthsAcrossAYearEndAndALeapFebruary) {
  const BucketLayout b(&kMonthScale, kCalendarMonths, At(2015, 11, 1), 0, true, 5);
  ASSERT_EQ(b.Count(), 5);
  const std::vector<int64_t> starts = {At(2015, 11, 1), At(2015, 12, 1), At(2016, 1, 1),
                                       At(2016, 2, 1), At(2016, 3, 1)};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(b.Start(k), starts[size_t(k)]) << k;
  EXPECT_EQ(b.Last(1), At(2015, 12, 31, 23, 59, 59));
  EXPECT_EQ(b.Last(3), At(2016, 2, 29, 23, 59, 59)) << "2016 is a leap year";
  EXPECT_EQ(b.Last(4), At(2016, 3, 31, 23, 59, 59));
  const Period february = b.PeriodOf(3);
  EXPECT_EQ(february.unit, kCalendarMonths);
  EXPECT_EQ(february.start, (CivilTime{2016, 2, 1, 0, 0, 0}));
  EXPECT_EQ(february.weekday, 0) << "1 Feb 2016 is a Monday";
  EXPECT_EQ(b.Ordinal(3), 2016 * 12 + 1);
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
  const BucketLayout b(&kMonthScale, kCalendarMonths, At(2000, 3, 1), 0, false, 3);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_FALSE(b.Forward());
  EXPECT_EQ(b.Start(0), At(2000, 3, 1));
  EXPECT_EQ(b.Start(1), At(2000, 2, 1));
  EXPECT_EQ(b.Last(1), At(2000, 2, 28, 23, 59, 59)) << "the calendar has no 29 February 2000";
  EXPECT_EQ(b.Start(2), At(2000, 1, 1));
  EXPECT_EQ(b.IndexOf(At(2000, 2, 15)), 1);
  EXPECT_EQ(b.IndexOf(At(2000, 3, 31, 23, 59, 59)), 0);
  EXPECT_EQ(b.IndexOf(At(1999, 12, 31, 23, 59, 59)), std::nullopt);
  EXPECT_EQ(b.Nearest(At(1999, 6, 1)), 2);
  EXPECT_EQ(b.Nearest(At(2001, 6, 1)), 0);
}

TEST(BucketLayout, ACalendarMonthFromMidMonthEndsAtTheMonthsEnd) {
  const BucketLayout b(&kMonthScale, kCalendarMonths, At(2026, 1, 15), 0, true, 2);
  EXPECT_EQ(b.Start(0), At(2026, 1, 15));
  EXPECT_EQ(b.Last(0), At(2026, 1, 31, 23, 59, 59));
  EXPECT_EQ(b.Start(1), At(2026, 2, 1));
  EXPECT_EQ(b.IndexOf(At(2026, 1, 14, 23, 59, 59)), std::nullopt);
  EXPECT_EQ(b.IndexOf(At(2026, 2, 28, 23, 59, 59)), 1);
  EXPECT_EQ(kMonthScale.CurrentStart(At(2026, 12, 22, 12, 0, 0)), At(2026, 12, 1));
}

}  // namespace
}  // namespace vt
