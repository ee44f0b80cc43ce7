// The series of a view: the number of visits whose first hit lies in each bucket of the view's
// span, counted back from `now` (the caller's current local moment; the core never reads a clock)
// for a relative span, or between two dates for an absolute one (AbsoluteSpan.h).
// A series is a value: its bucket layout, one caption per row and rows x buckets counts. A plain
// view has one row; a view broken down by category has one row per category element.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AViews.h"
#include "AVisits.h"
#include "B23Tree.h"
#include "Exclusions.h"

namespace vt {

// The most buckets a series holds; a longer span stops after its first kMaxBuckets buckets.
inline constexpr int32_t kMaxBuckets = 100000;

// The buckets of a view: `count` buckets of `size` seconds (the view's `grouping` unit), the first
// starting at `first`, each next one `step` (+size or -size) seconds on. `wanted` is how many the
// span asks for, which may exceed kMaxBuckets; `count` never does.
struct BucketLayout {
  int64_t first = 0;
  int64_t size = 0;
  int64_t step = 0;
  int32_t count = 0;
  int64_t wanted = 0;
  int32_t grouping = 0;

  int64_t Start(int32_t k) const { return first + step * k; }
  bool Truncated() const { return wanted > count; }
  // The bucket holding the moment `seconds`, or nothing when it lies outside every bucket.
  std::optional<int32_t> IndexOf(int64_t seconds) const;
  // The bucket holding the moment, or the one at the end of the span nearer to it; -1 when
  // there are no buckets.
  int32_t Nearest(int64_t seconds) const;
  bool operator==(const BucketLayout&) const = default;
};
BucketLayout LayBuckets(const AViews& view, LogTime now);

class Series {
 public:
  Series() = default;
  // Zero counts for `captions.size()` rows over the layout's buckets.
  Series(const BucketLayout& layout, std::vector<std::string> captions);

  const BucketLayout& Layout() const { return layout_; }
  int32_t Rows() const { return static_cast<int32_t>(captions_.size()); }
  int32_t Buckets() const { return layout_.count; }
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
    return static_cast<size_t>(row) * static_cast<size_t>(layout_.count) +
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
