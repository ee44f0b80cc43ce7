/*
 * Checks the conversion between calendar fields and seconds in both directions, and the gap
 * comparison on top of it. Compose is pinned first, by two fixed values and by differences between
 * dates, on a calendar that leaves the Gregorian one at February 2000. Decompose is then tested as
 * its inverse, so a fault in Compose can show up there too. The tests share only the length of a
 * day.
 */
#include "LogTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vt {
namespace {

constexpr int64_t kDay = 86400;

// The first two rows alone fix absolute values: day 0 of month 0 is 259200 seconds, and 1 January
// lies one day later at 345600. The others compare two results of Compose, so they hold wherever
// the count begins.
TEST(LogTime, ComposeOnTheProgramsCalendar) {
  struct Case {
    const char* name;
    int64_t got;
    int64_t want;
  } cases[] = {
      {"origin of year 0", Compose(0, 0, 0, 0, 0, 0).Seconds(), 3 * kDay},
      {"1 January of year 0", Compose(0, 1, 1, 0, 0, 0).Seconds(), 4 * kDay},
      {"no 29 February 2000",
       Compose(2000, 3, 1, 0, 0, 0).Seconds() - Compose(2000, 2, 28, 0, 0, 0).Seconds(), kDay},
      {"29 February 1996",
       Compose(1996, 3, 1, 0, 0, 0).Seconds() - Compose(1996, 2, 28, 0, 0, 0).Seconds(), 2 * kDay},
      {"day 32 of January", Compose(1997, 1, 32, 0, 0, 0).Seconds(),
       Compose(1997, 2, 1, 0, 0, 0).Seconds()},
      {"hour 24", Compose(1997, 2, 1, 24, 0, 0).Seconds(), Compose(1997, 2, 2, 0, 0, 0).Seconds()},
      {"month 0 is January", Compose(1997, 0, 5, 0, 0, 0).Seconds(),
       Compose(1997, 1, 5, 0, 0, 0).Seconds()},
      {"month 13 is January", Compose(1997, 13, 5, 0, 0, 0).Seconds(),
       Compose(1997, 1, 5, 0, 0, 0).Seconds()},
      {"negative month is January", Compose(1997, -3, 5, 0, 0, 0).Seconds(),
       Compose(1997, 1, 5, 0, 0, 0).Seconds()},
      {"1900 is not leap",
       Compose(1900, 3, 1, 0, 0, 0).Seconds() - Compose(1900, 2, 28, 0, 0, 0).Seconds(), kDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(LogTime, DecomposeInvertsComposeOnTheProgramsCalendar) {
  // Days stop at 28 because a day past the end of its month rolls into the next one and would not
  // come back unchanged.
  for (int64_t year : {1, 1899, 1996, 1999, 2000, 2024, 2026, 9999}) {
    for (int32_t month = 1; month <= 12; ++month) {
      for (int32_t day : {1, 15, 28}) {
        CivilTime c{year, month, day, 13, 7, 59};
        EXPECT_EQ(Decompose(Compose(c)), c) << year << "-" << month << "-" << day;
      }
    }
  }
  // 1 March 2000 follows 28 February: the day count has no 29th.
  CivilTime after = Decompose(LogTime::FromSeconds(Compose(2000, 2, 28, 0, 0, 0).Seconds() + kDay));
  EXPECT_EQ(after, (CivilTime{2000, 3, 1, 0, 0, 0}));
  EXPECT_EQ(Decompose(Compose(1996, 2, 29, 0, 0, 0)), (CivilTime{1996, 2, 29, 0, 0, 0}));
}

// Times read from a project file can be anything; the session gap test must not overflow.
TEST(LogTime, MoreThanApartHoldsAtTheLimits) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  // The difference here does not fit in 64 bits. Argument order matters: the reverse is false,
  // however far apart the times are. The bound is strict: 1800 seconds is not more than 1800, 1801
  // is.
  EXPECT_TRUE(MoreThanApart(LogTime::FromSeconds(max), LogTime::FromSeconds(min), 1800));
  EXPECT_FALSE(MoreThanApart(LogTime::FromSeconds(min), LogTime::FromSeconds(max), 1800));
  EXPECT_FALSE(MoreThanApart(LogTime::FromSeconds(max), LogTime::FromSeconds(max - 1800), 1800));
  EXPECT_TRUE(MoreThanApart(LogTime::FromSeconds(max), LogTime::FromSeconds(max - 1801), 1800));
  EXPECT_FALSE(MoreThanApart(LogTime::FromSeconds(min + 1800), LogTime::FromSeconds(min), 1800));
}

}  // namespace
}  // namespace vt
