/*
 * Counts a view's measure into a grid of rows and buckets in one walk of the visit tree.
 * LayBuckets fixes the layout first, and the Series sized from it takes the counts in place.
 * Visitors go through a tally and get a total of their own; the other measures go through a
 * MeasureCounter, by visit or by hit. Visits whose hits must be read wait in a short look-ahead
 * queue, which has to be drained after the walk. PreviousSpan moves a view back so that the same
 * counting gives the series to compare it with.
 */
#include "Series.h"

#include <cstdlib>
#include <numeric>

#include "AbsoluteSpan.h"

namespace vt {

// Members are initialized in the order they are declared, so counts_ must stay declared after
// captions_: it takes its size from the strings already moved there.
Series::Series(const BucketLayout& layout, std::vector<std::string> captions)
    : layout_(layout),
      captions_(std::move(captions)),
      counts_(captions_.size() * static_cast<size_t>(layout.Count()), 0) {}

std::span<const SeriesCount> Series::Row(int32_t row) const {
  return std::span<const SeriesCount>(counts_).subspan(Index(row, 0),
                                                       static_cast<size_t>(layout_.Count()));
}

SeriesCount Series::Total(int32_t row) const {
  if (!totals_.empty()) return totals_[row];
  const std::span<const SeriesCount> counts = Row(row);
  // The SeriesCount{0} start keeps the sum in 64 bits; a plain 0 would add in int.
  return std::accumulate(counts.begin(), counts.end(), SeriesCount{0});
}

SeriesCount Series::GrandTotal() const {
  if (grandTotal_) return *grandTotal_;
  SeriesCount total = 0;
  for (int32_t r = 0; r < Rows(); ++r) total += Total(r);
  return total;
}

void Series::SetTotal(int32_t row, SeriesCount total) {
  if (totals_.empty()) {
    totals_.resize(captions_.size());
    for (int32_t r = 0; r < Rows(); ++r) totals_[r] = Total(r);
  }
  totals_[row] = total;
}

Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now) {
  VisitFilter everything;
  return ComputeSeries(view, tree, now, everything);
}

namespace {

// Visitors: once per bucket (places 0 .. buckets-1) and once in the total (place -1).
void CountVisitors(Series& series, const B23Tree<AVisits>& tree, VisitFilter& filter) {
  const BucketLayout& layout = series.Layout();
  VisitorTally tally;
  SeriesCount total = 0;
  // A visitor seen in three buckets adds one to each of three counts but only one to the total, so
  // the total can't be had by summing the row.
  auto counted = [&](int64_t place) {
    if (place < 0) {
      ++total;
    } else {
      ++series.At(0, static_cast<int32_t>(place));
    }
  };
  filter.ForEachCounted(
      tree, [&](const AVisits& v) { return layout.IndexOf(v.FirstTime.Seconds()).has_value(); },
      [&](const AVisits& v) {
        // Dereferencing the index relies on the predicate above, which wants only visits whose
        // first hit has a bucket.
        tally.Mark(v, *layout.IndexOf(v.FirstTime.Seconds()), counted);
        tally.Mark(v, -1, counted);
      });
  tally.Finish(counted);
  // Finish is handed the same callback and may still count, so the total is stored only after it.
  series.SetTotal(0, total);
  series.SetGrandTotal(total);
}

}  // namespace

Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                     VisitFilter& filter, const PageRule& pages, CountShortcuts shortcuts) {
  Series series(LayBuckets(view, now), {MeasureCaption(view.Count)});
  series.SetCounted(view.Count);
  if (series.Buckets() == 0) return series;
  const BucketLayout& layout = series.Layout();
  if (view.Count == Measure::Visitors) {
    CountVisitors(series, tree, filter);
    return series;
  }
  MeasureCounter counter(view.Count, layout, pages, shortcuts);
  auto add = [&](int32_t k, int64_t amount) { series.At(0, k) += amount; };
  auto wanted = [&](const AVisits& v) { return counter.Wanted(v); };
  if (!counter.ByHit()) {
    filter.ForEachCounted(tree, wanted, [&](const AVisits& v) { counter.ForEach(v, add); });
    return series;
  }
  // Hit trees are seldom in the cache: the roots of those to be read are asked for a few visits
  // ahead, and their hits well before they are counted.
  HitsAhead ahead;
  if (counter.Shortcuts().stream) {
    HitStream hits;
    auto addHit = [&](const AHits& h) { counter.AddHit(h, add); };
    filter.ForEachCounted(tree, wanted, [&](const AVisits& v) {
      // A visit that AddWhole has dealt with must not enter the queue as well, or it would be
      // counted twice.
      if (counter.AddWhole(v, add)) return;
      if (const AVisits* due = ahead.Push(v)) hits.Push(*due, addHit);
    });
    while (const AVisits* due = ahead.Pop()) hits.Push(*due, addHit);
    // Finish comes after the queue is drained, since draining still pushes visits into the stream.
    hits.Finish(addHit);
    return series;
  }
  filter.ForEachCounted(tree, wanted, [&](const AVisits& v) {
    if (counter.AddWhole(v, add)) return;
    if (const AVisits* due = ahead.Push(v)) counter.AddHits(*due, add);
  });
  while (const AVisits* due = ahead.Pop()) counter.AddHits(*due, add);
  return series;
}

AViews PreviousSpan(const AViews& view) {
  AViews previous = view;
  if (view.Relative) {
    // As many units back as the span has, whichever way it lists them; wrapping like the span.
    const int64_t units = std::abs(int64_t{view.Start} - int64_t{view.Finish}) + 1;
    // A span from 6 to 0 units ago has 7 units and becomes 13 to 7, ending just before the old one
    // starts. The sum is unsigned because signed overflow would be undefined.
    previous.Start = static_cast<int32_t>(static_cast<uint32_t>(view.Start) + uint64_t(units));
    previous.Finish = static_cast<int32_t>(static_cast<uint32_t>(view.Finish) + uint64_t(units));
  } else if (const std::optional<AbsoluteFrame> frame = FrameOf(view)) {
    const int64_t buckets = frame->last + 1;
    previous.StartMovedA = static_cast<int64_t>(uint64_t(view.StartMovedA) + uint64_t(buckets));
    previous.FinishMovedA = static_cast<int64_t>(uint64_t(view.FinishMovedA) + uint64_t(buckets));
  }
  return previous;
}

}  // namespace vt
