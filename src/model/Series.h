// The series of a view: its measure counted in each bucket of the view's span, counted back from
// `now` (the caller's current local moment; the core never reads a clock) for a relative span,
// or between two dates for an absolute one (AbsoluteSpan.h). The measures (Measures.h): visits
// whose first hit lies in the bucket, distinct visitors with such a visit, hits, pages and bytes
// of the hits whose own time lies in it.
// A series is a value: its bucket layout, one caption per row, rows x buckets counts and a total
// per row. A plain view has one row; a view broken down by category has one row per category
// element. A row's total is the sum of its counts, except for visitors: each visitor counts once
// in the total however many buckets it is in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "BucketLayout.h"
#include "Exclusions.h"
#include "Measures.h"

namespace vt {

// A count of a series: bytes of a big log pass 2^31.
using SeriesCount = int64_t;

class Series {
 public:
  Series() = default;
  // Zero counts for `captions.size()` rows over the layout's buckets.
  Series(const BucketLayout& layout, std::vector<std::string> captions);

  const BucketLayout& Layout() const { return layout_; }
  int32_t Rows() const { return static_cast<int32_t>(captions_.size()); }
  int32_t Buckets() const { return layout_.Count(); }
  const std::string& Caption(int32_t row) const { return captions_[row]; }
  SeriesCount At(int32_t row, int32_t bucket) const { return counts_[Index(row, bucket)]; }
  SeriesCount& At(int32_t row, int32_t bucket) { return counts_[Index(row, bucket)]; }
  // One row's counts in bucket order.
  std::span<const SeriesCount> Row(int32_t row) const;
  // Every count, row after row.
  std::span<const SeriesCount> Counts() const { return counts_; }
  // The row's total over the span: the sum of its counts unless SetTotal said otherwise.
  SeriesCount Total(int32_t row) const;
  // The total of every row together (visitors: each once, as SetGrandTotal said).
  SeriesCount GrandTotal() const;
  void SetTotal(int32_t row, SeriesCount total);
  void SetGrandTotal(SeriesCount total) { grandTotal_ = total; }
  // What the counts are counts of.
  Measure Counted() const { return measure_; }
  void SetCounted(Measure measure) { measure_ = measure; }

  friend bool operator==(const Series&, const Series&) = default;

 private:
  size_t Index(int32_t row, int32_t bucket) const {
    return static_cast<size_t>(row) * static_cast<size_t>(layout_.Count()) +
           static_cast<size_t>(bucket);
  }

  BucketLayout layout_;
  std::vector<std::string> captions_;
  std::vector<SeriesCount> counts_;
  // Totals that are not sums (visitors); empty when every total is its row's sum.
  std::vector<SeriesCount> totals_;
  std::optional<SeriesCount> grandTotal_;
  Measure measure_ = Measure::Visits;
};

// The caption of a plain view's one row when it counts visits (MeasureCaption names the others).
inline constexpr const char* kVisitsCaption = "Visits";

// The series of a plain view: one row, captioned by its measure (MeasureCaption), counted
// in one walk of the tree. A view without periods (no time dimension, unknown units) gives one row
// of no buckets.
Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now);
// The same, counting only the visits the filter lets through; pages are told by `pages`. The
// shortcuts change how quickly, never what, it counts.
Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                     VisitFilter& filter, const PageRule& pages = PageRule(),
                     CountShortcuts shortcuts = {});

// The view with its span moved back by its own length: the span a comparison counts. A calendar
// span moves by the same number of calendar months or years.
AViews PreviousSpan(const AViews& view);

}  // namespace vt
