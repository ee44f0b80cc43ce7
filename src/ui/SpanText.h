// Periods and spans in words, translated: a bucket's period named for people (the list and the
// tooltips), its short caption under a bar, and the status bar's description of a view's span:
// the first and last period the graph shows, in the order it shows them, and how many periods
// there are ("16 Dec 2026 – 22 Dec 2026, 7 days"). Hour periods name their hours; a span longer
// than the graph holds says that only its first periods are shown.
#pragma once

#include <QString>

#include "AViews.h"
#include "BucketLayout.h"
#include "Series.h"

#include <optional>

namespace vt {

// The day of a moment, "17 May 2015".
QString DayText(LogTime time);

// A period as short as its unit allows: "21 Dec 2026 14:00" (hours), "Mon 21 Dec 2026" (days),
// "week from 14 Dec 2026", "28 days from 23 Nov 2026".
QString PeriodName(const Period& period);
// The caption under a period's bar: "14:00" ("21 Dec" for the hour starting a day), "21 Dec"
// for days, weeks and 28 days.
QString PeriodCaption(const Period& period);

// `layout` is the layout of the view's series as computed.
QString DescribeSpan(const AViews& view, const BucketLayout& layout);
// What the status bar shows beside the span: "total 1234" of the series over the span (its
// visitors each once), and with a comparison ", previous 1100".
QString SpanTotalText(const Series& series, const std::optional<Series>& previous);

}  // namespace vt
