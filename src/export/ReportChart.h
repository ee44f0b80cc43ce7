// The chart of a report's view as inline SVG: a bar per period (stacked by row for a breakdown),
// or one area per row for views of more than kMostBars periods; a value scale at the left and
// period captions under the bars.
#pragma once

#include <cstddef>
#include <string>

#include "Report.h"

namespace vt {

// Views of more periods than this draw each row as one area instead of a bar per period.
inline constexpr size_t kMostBars = 2000;

// Appends the <svg> of the view to `out`; `table` is the id of the view's table of periods, which
// the tooltip script reads.
void AppendChart(std::string& out, const ReportView& view, const std::string& table);

}  // namespace vt
