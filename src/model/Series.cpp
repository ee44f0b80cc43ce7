#include "Series.h"

namespace vt {

Series::Series(const BucketLayout& layout, std::vector<std::string> captions)
    : layout_(layout),
      captions_(std::move(captions)),
      counts_(captions_.size() * static_cast<size_t>(layout.Count()), 0) {}

std::span<const int32_t> Series::Row(int32_t row) const {
  return std::span<const int32_t>(counts_).subspan(Index(row, 0),
                                                   static_cast<size_t>(layout_.Count()));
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
