// Periods in words: the name and the caption of a bucket's period for each grouping.
#include "SpanText.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

TEST(SpanText, PeriodNamesAndCaptionsByGrouping) {
  struct Case {
    const char* name;
    AViews view;
    int32_t bucket;
    const char* period;
    const char* caption;
  } cases[] = {
      {"hour", RelativeView("", Hours, Days, 1, 0), 38, "22 Dec 2026 14:00", "14:00"},
      {"first hour of a day", RelativeView("", Hours, Days, 1, 0), 24, "22 Dec 2026 00:00",
       "22 Dec"},
      {"day", RelativeView("", Days, Days, 6, 0), 5, "Mon 21 Dec 2026", "21 Dec"},
      {"day a year back", RelativeView("", Days, Days, 366, 0), 0, "Sun 21 Dec 2025", "21 Dec"},
      {"day counted backwards", RelativeView("", Days, Days, 0, 6), 0, "Tue 22 Dec 2026", "22 Dec"},
      {"week", RelativeView("", Weeks, Weeks, 1, 0), 0, "week from 14 Dec 2026", "14 Dec"},
      {"28 days", RelativeView("", Months, Months, 1, 0), 0, "28 days from 9 Nov 2026", "9 Nov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout layout = LayBuckets(c.view, kNow);
    ASSERT_LT(c.bucket, layout.Count());
    EXPECT_EQ(PeriodName(layout.PeriodOf(c.bucket)).toStdString(), c.period);
    EXPECT_EQ(PeriodCaption(layout.PeriodOf(c.bucket)).toStdString(), c.caption);
  }
}

}  // namespace
}  // namespace vt
