// A series of given counts for the graph tests: daily buckets from time 0, one row per list.
#pragma once

#include <string>
#include <vector>

#include "Series.h"

namespace vt::test {

inline Series SeriesOfRows(const std::vector<std::vector<int32_t>>& rows) {
  const BucketLayout layout(Days, 0, 0, true, rows.empty() ? 0 : int64_t(rows[0].size()));
  Series series(layout, std::vector<std::string>(rows.size(), kVisitsCaption));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int32_t k = 0; k < layout.Count(); ++k) {
      series.At(static_cast<int32_t>(r), k) = rows[r][static_cast<size_t>(k)];
    }
  }
  return series;
}

inline Series SeriesOf(const std::vector<int32_t>& counts) {
  return SeriesOfRows(std::vector<std::vector<int32_t>>{counts});
}

}  // namespace vt::test
