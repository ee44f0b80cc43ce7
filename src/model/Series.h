// The series of a view: the number of visits whose first hit lies in each bucket of the view's
// span, counted back from `now` (the caller's current local moment; the core never reads a clock).
#pragma once

#include <array>
#include <cstdint>

#include "AViews.h"
#include "AVisits.h"
#include "B23Node.h"

namespace vt {

inline constexpr int32_t kMaxBuckets = 1000;
using SeriesArray = std::array<int32_t, kMaxBuckets>;

// The array that the series computation fills and the graph reads.
extern SeriesArray SeriesValues;

// The buckets of a view: `count` buckets of `size` seconds, the first starting at `first`, each
// next one `step` (+size or -size) seconds on. `wanted` is how many the span asks for, which may
// exceed kMaxBuckets; `count` never does.
struct BucketLayout {
  int64_t first = 0;
  int64_t size = 0;
  int64_t step = 0;
  int32_t count = 0;
  int64_t wanted = 0;
  int64_t Start(int32_t k) const { return first + step * k; }
};
BucketLayout LayBuckets(const AViews& view, LogTime now);

// Fills values[0 .. count-1]; rows is always 1. Entries past count keep what they held.
// One walk of the tree counts every bucket.
void ComputeSeries(const AViews& view, const B23Node<AVisits>* tree, SeriesArray& values,
                   int32_t& rows, int32_t& count, LogTime now);

}  // namespace vt
