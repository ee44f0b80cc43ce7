#include "Series.h"

namespace vt {

SeriesArray SeriesValues{};

BucketLayout LayBuckets(const AViews& view, LogTime now) {
  BucketLayout b;
  std::optional<int64_t> bucket = UnitSeconds(view.Grouping);
  std::optional<int64_t> unit = UnitSeconds(view.PeriodR);
  if (!view.UseTime || !view.Relative || !bucket || !unit) return b;
  int64_t dir = view.Start >= view.Finish ? 1 : -1;
  int64_t base = now.Seconds() / *unit * *unit;
  int64_t first = base - int64_t{view.Start} * *unit;
  int64_t last = first + (int64_t{view.Start} - view.Finish) * *unit;
  b.first = first;
  b.size = *bucket;
  b.step = dir * *bucket;
  // The buckets run while dir * cur < dir * last + unit, cur moving by dir * bucket from first.
  int64_t reach = dir * last + *unit - dir * first;  // > 0 whenever there is a bucket
  b.wanted = reach > 0 ? (reach + *bucket - 1) / *bucket : 0;
  b.count = static_cast<int32_t>(b.wanted < kMaxBuckets ? b.wanted : kMaxBuckets);
  return b;
}

void ComputeSeries(const AViews& view, const B23Node<AVisits>* tree, SeriesArray& values,
                   int32_t& rows, int32_t& count, LogTime now) {
  rows = 1;
  count = 0;
  BucketLayout b = LayBuckets(view, now);
  if (b.count == 0) return;
  for (int32_t k = 0; k < b.count; ++k) values[k] = 0;
  // Buckets are adjacent and of one size, so a visit's bucket follows from its first time.
  int64_t low = b.step > 0 ? b.first : b.Start(b.count - 1);
  int64_t high = (b.step > 0 ? b.Start(b.count - 1) : b.first) + b.size - 1;
  WalkInOrder(tree, [&](const AVisits& v) {
    int64_t t = v.FirstTime.Seconds();
    if (t < low || t > high) return;
    int64_t k = b.step > 0 ? (t - b.first) / b.size : (b.first + b.size - 1 - t) / b.size;
    ++values[k];
  });
  count = b.count;
}

}  // namespace vt
