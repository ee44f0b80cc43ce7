// The series of a view: the number of visits whose first hit lies in each bucket of the view's
// span, counted back from `now` (the caller's current local moment; the core never reads a clock)
// for a relative span, or between two dates for an absolute one (AbsoluteSpan.h).
// A series is a value: its bucket layout, one caption per row and rows x buckets counts. A plain
// view has one row; a view broken down by category has one row per category element.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "BucketLayout.h"
#include "Exclusions.h"

namespace vt {

class Series {
 public:
  Series() = default;
  // Zero counts for `captions.size()` rows over the layout's buckets.
  Series(const BucketLayout& layout, std::vector<std::string> captions);

  const BucketLayout& Layout() const { return layout_; }
  int32_t Rows() const { return static_cast<int32_t>(captions_.size()); }
  int32_t Buckets() const { return layout_.Count(); }
  const std::string& Caption(int32_t row) const { return captions_[row]; }
  int32_t At(int32_t row, int32_t bucket) const { return counts_[Index(row, bucket)]; }
  int32_t& At(int32_t row, int32_t bucket) { return counts_[Index(row, bucket)]; }
  // One row's counts in bucket order.
  std::span<const int32_t> Row(int32_t row) const;
  // Every count, row after row.
  std::span<const int32_t> Counts() const { return counts_; }

  friend bool operator==(const Series&, const Series&) = default;

 private:
  size_t Index(int32_t row, int32_t bucket) const {
    return static_cast<size_t>(row) * static_cast<size_t>(layout_.Count()) +
           static_cast<size_t>(bucket);
  }

  BucketLayout layout_;
  std::vector<std::string> captions_;
  std::vector<int32_t> counts_;
};

// The caption of a plain view's one row.
inline constexpr const char* kVisitsCaption = "Visits";

// The series of a plain view: one row, captioned kVisitsCaption, counted in one walk of the tree.
// A view without periods (no time dimension, unknown units) gives one row of no buckets.
Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now);
// The same, counting only the visits the filter lets through.
Series ComputeSeries(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                     VisitFilter& filter);

}  // namespace vt
