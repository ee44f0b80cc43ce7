// Periods in words: the name and the caption of a bucket's period for each grouping.
#include "SpanText.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// Checks the wording of periods, spans and totals against one fixed moment, noon on Tuesday 22 Dec
// 2026. Each test lays a view's buckets out around that moment and compares the text made from the
// layout or from a series over it. The expected dates therefore do not depend on the day the tests
// run.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

// Takes the view by value, so a table row can fold a temporary in place.
AViews Folded(AViews view, Fold fold) {
  view.FoldBy = fold;
  return view;
}

TEST(SpanText, PeriodNamesAndCaptionsByGrouping) {
  // bucket counts from 0 at the start of the layout. In the first row the layout starts at 21 Dec
  // 00:00, so bucket 38 is 24 + 14 hours later, 22 Dec 14:00.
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
      {"calendar month", RelativeView("", CalendarMonths, CalendarMonths, 1, 0), 0, "Nov 2026",
       "Nov 2026"},
      {"year", RelativeView("", Years, Years, 1, 0), 1, "2026", "2026"},
      {"hour of the day", Folded(RelativeView("", Hours, Days, 6, 0), Fold::HoursOfDay), 14,
       "14:00", "14:00"},
      {"day of the week", Folded(RelativeView("", Days, Days, 6, 0), Fold::Weekdays), 1, "Tuesday",
       "Tue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout layout = LayBuckets(c.view, kNow);
    // Stops before PeriodOf is asked for a bucket past the end.
    ASSERT_LT(c.bucket, layout.Count());
    EXPECT_EQ(PeriodName(layout.PeriodOf(c.bucket)).toStdString(), c.period);
    EXPECT_EQ(PeriodCaption(layout.PeriodOf(c.bucket)).toStdString(), c.caption);
  }
}

TEST(SpanText, SpansOfNewUnitsAndFoldsAndTheirTotals) {
  const AViews months = RelativeView("", CalendarMonths, CalendarMonths, 2, 0);
  EXPECT_EQ(DescribeSpan(months, LayBuckets(months, kNow)).toStdString(),
            "1 Oct 2026 \u2013 31 Dec 2026, 3 calendar months");
  // Two periods make 56 days, so a span from 9 Nov ends on 3 Jan, beyond the fixed moment.
  const AViews fourWeeks = RelativeView("", Months, Months, 1, 0);
  EXPECT_EQ(DescribeSpan(fourWeeks, LayBuckets(fourWeeks, kNow)).toStdString(),
            "9 Nov 2026 \u2013 3 Jan 2027, 2 periods of 28 days");
  const AViews hours = Folded(RelativeView("", Hours, Days, 1, 0), Fold::HoursOfDay);
  EXPECT_EQ(DescribeSpan(hours, LayBuckets(hours, kNow)).toStdString(),
            "21 Dec 2026 00:00 \u2013 22 Dec 2026 23:00, by hour of the day");

  Series bytes(LayBuckets(RelativeView("", Days, Days, 1, 0), kNow), {"Bytes"});
  bytes.SetCounted(Measure::Bytes);
  bytes.At(0, 0) = 1500;
  // Copied after SetCounted, so it counts bytes as well. It also keeps the 1500, and its total of
  // 2001500 rounds to 2.0 MB.
  Series before = bytes;
  before.At(0, 1) = 2000000;
  EXPECT_EQ(SpanTotalText(bytes, std::nullopt).toStdString(), "total 1.5 kB");
  EXPECT_EQ(SpanTotalText(bytes, before).toStdString(), "total 1.5 kB, previous 2.0 MB");
}

}  // namespace
}  // namespace vt
