#include "Series.h"

#include "AbsoluteSpan.h"

namespace vt {
namespace {

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// The buckets of an absolute span from its frame and its ends as navigation left them.
BucketLayout LayAbsoluteBuckets(const AViews& view) {
  BucketLayout b;
  const std::optional<AbsoluteFrame> frame = FrameOf(view);
  if (!frame) return b;
  const int64_t start = WrapAdd(frame->enteredStart, view.StartMovedA);
  const int64_t finish = WrapAdd(frame->enteredFinish, view.FinishMovedA);
  // Navigated that far, the buckets would lie outside any time the program can count.
  constexpr int64_t kFarthest = int64_t{1} << 32;
  if (start < -kFarthest || start > kFarthest || finish < -kFarthest || finish > kFarthest)
    return b;
  const int64_t dir = start >= finish ? 1 : -1;
  b.first = frame->BucketAt(start);
  b.size = frame->size;
  b.step = dir * frame->size;
  b.grouping = view.Grouping;
  b.wanted = dir * (start - finish) + 1;
  b.count = static_cast<int32_t>(b.wanted < kMaxBuckets ? b.wanted : kMaxBuckets);
  return b;
}

}  // namespace

BucketLayout LayBuckets(const AViews& view, LogTime now) {
  if (!view.Relative) return LayAbsoluteBuckets(view);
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
  b.grouping = view.Grouping;
  // The buckets run while dir * cur < dir * last + unit, cur moving by dir * bucket from first.
  int64_t reach = dir * last + *unit - dir * first;  // > 0 whenever there is a bucket
  b.wanted = reach > 0 ? (reach + *bucket - 1) / *bucket : 0;
  b.count = static_cast<int32_t>(b.wanted < kMaxBuckets ? b.wanted : kMaxBuckets);
  return b;
}

std::optional<int32_t> BucketLayout::IndexOf(int64_t seconds) const {
  if (count <= 0) return std::nullopt;
  // Buckets are adjacent and of one size, so the bucket follows from the distance to the first.
  const int64_t low = step > 0 ? first : Start(count - 1);
  const int64_t high = (step > 0 ? Start(count - 1) : first) + size - 1;
  if (seconds < low || seconds > high) return std::nullopt;
  const int64_t k = step > 0 ? (seconds - first) / size : (first + size - 1 - seconds) / size;
  return static_cast<int32_t>(k);
}

int32_t BucketLayout::Nearest(int64_t seconds) const {
  if (count <= 0) return -1;
  if (std::optional<int32_t> k = IndexOf(seconds)) return *k;
  const int64_t low = step > 0 ? first : Start(count - 1);
  const bool early = seconds < low;
  // Forward buckets start early; backward ones start late.
  return (early == (step > 0)) ? 0 : count - 1;
}

Series::Series(const BucketLayout& layout, std::vector<std::string> captions)
    : layout_(layout),
      captions_(std::move(captions)),
      counts_(captions_.size() * static_cast<size_t>(layout.count), 0) {}

std::span<const int32_t> Series::Row(int32_t row) const {
  return std::span<const int32_t>(counts_).subspan(Index(row, 0),
                                                   static_cast<size_t>(layout_.count));
}

Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now) {
  VisitFilter everything;
  return ComputeSeries(view, tree, now, everything);
}

Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                     VisitFilter& filter) {
  Series series(LayBuckets(view, now), {kVisitsCaption});
  if (series.Buckets() == 0) return series;
  const BucketLayout& layout = series.Layout();
  filter.ForEachCounted(
      tree, [&](const AVisits& v) { return layout.IndexOf(v.FirstTime.Seconds()).has_value(); },
      [&](const AVisits& v) { ++series.At(0, *layout.IndexOf(v.FirstTime.Seconds())); });
  return series;
}

}  // namespace vt
