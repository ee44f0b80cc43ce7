// The status bar's description of a view's span: the first and last period the graph shows, in
// the order it shows them, and how many periods there are ("16 Dec 2026 – 22 Dec 2026, 7 days").
// Hour periods name their hours; a span longer than the graph holds says that only its first
// periods are shown.
#pragma once

#include <QString>

#include "AViews.h"
#include "Series.h"

namespace vt {

// The day of a moment, "17 May 2015".
QString DayText(LogTime time);

// `layout` is the layout of the view's series as computed.
QString DescribeSpan(const AViews& view, const BucketLayout& layout);

}  // namespace vt
