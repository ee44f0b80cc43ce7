#include "BucketLayout.h"

#include <algorithm>

#include "AbsoluteSpan.h"
#include "PeriodScale.h"

namespace vt {
namespace {

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// A relative span counts PeriodR units back from the unit holding `now`: from the start of the
// Start unit, buckets of the grouping run forward to the end of the Finish unit, or, newest first,
// backward while a bucket begins after the start of the unit before the Finish unit.
BucketLayout LayRelativeBuckets(const AViews& view, LogTime now) {
  const PeriodScale* unit = ScaleOf(view.PeriodR);
  const PeriodScale* bucket = ScaleOf(view.Grouping);
  if (!unit || !bucket) return {};
  const int64_t base = unit->CurrentStart(now.Seconds());
  const int64_t first = unit->TileStart(base, -int64_t{view.Start});
  const bool forward = view.Start >= view.Finish;
  int64_t wanted = 0;
  if (forward) {
    const int64_t end = unit->TileStart(base, 1 - int64_t{view.Finish});
    wanted = bucket->TileOf(first, end - 1) + 1;
  } else {
    const int64_t limit = unit->TileStart(base, -1 - int64_t{view.Finish});
    wanted = -bucket->TileOf(first, limit);
  }
  return BucketLayout(view.Grouping, first, 0, forward, wanted);
}

// An absolute span's buckets are tiled from its earlier end; navigation has moved its ends by
// whole buckets (AbsoluteSpan.h).
BucketLayout LayAbsoluteBuckets(const AViews& view) {
  const std::optional<AbsoluteFrame> frame = FrameOf(view);
  if (!frame) return {};
  const int64_t start = WrapAdd(frame->enteredStart, view.StartMovedA);
  const int64_t finish = WrapAdd(frame->enteredFinish, view.FinishMovedA);
  // Navigated that far, the buckets would lie outside any time the program can count.
  constexpr int64_t kFarthest = int64_t{1} << 32;
  if (start < -kFarthest || start > kFarthest || finish < -kFarthest || finish > kFarthest)
    return {};
  const bool forward = start >= finish;
  const int64_t wanted = (forward ? start - finish : finish - start) + 1;
  return BucketLayout(view.Grouping, frame->earlier, frame->last - start, forward, wanted);
}

constexpr int64_t kDay = 86400;

int64_t DayOf(int64_t seconds) {
  return seconds / kDay - (seconds % kDay < 0 ? 1 : 0);
}

}  // namespace

// Weekdays repeat every 7 days of the calendar's day count, which has no gaps; 21 Dec 2026 is a
// Monday.
int32_t WeekdayOf(int64_t seconds) {
  static const int64_t monday = DayOf(Compose(2026, 12, 21, 0, 0, 0).Seconds());
  const int64_t offset = (DayOf(seconds) - monday) % 7;
  return static_cast<int32_t>(offset < 0 ? offset + 7 : offset);
}

BucketLayout::BucketLayout(int32_t grouping, int64_t origin, int64_t firstTile, bool forward,
                           int64_t wanted)
    : BucketLayout(ScaleOf(grouping), grouping, origin, firstTile, forward, wanted) {}

BucketLayout::BucketLayout(const PeriodScale* scale, int32_t grouping, int64_t origin,
                           int64_t firstTile, bool forward, int64_t wanted)
    : scale_(scale),
      grouping_(grouping),
      origin_(origin),
      firstTile_(firstTile),
      forward_(forward) {
  if (!scale_ || wanted <= 0) return;
  wanted_ = wanted;
  count_ = static_cast<int32_t>(wanted < kMaxBuckets ? wanted : kMaxBuckets);
  const int64_t oldest = forward_ ? firstTile_ : firstTile_ - (count_ - 1);
  low_ = scale_->TileStart(origin_, oldest);
  high_ = scale_->TileStart(origin_, oldest + count_) - 1;
#ifndef VANTREL_PLAIN_BUCKETS  // defined, every bucket of a moment is asked of the scale
  length_ = scale_->FixedLength();
  if (length_ == 0) {
    starts_.reserve(static_cast<size_t>(count_) + 1);
    for (int64_t k = 0; k <= count_; ++k) starts_.push_back(scale_->TileStart(origin_, oldest + k));
  }
#endif
}

BucketLayout BucketLayout::Folded(Fold fold) const {
  if (fold == Fold::None || count_ <= 0) return *this;
  BucketLayout folded = *this;
  folded.fold_ = fold;
  folded.count_ = fold == Fold::HoursOfDay ? 24 : 7;
  folded.wanted_ = folded.count_;
  folded.forward_ = true;
  folded.starts_.clear();
  return folded;
}

int32_t BucketLayout::FoldedIndex(int64_t seconds) const {
  if (fold_ == Fold::Weekdays) return WeekdayOf(seconds);
  const int64_t rest = seconds - DayOf(seconds) * kDay;
  return static_cast<int32_t>(rest / 3600);
}

int64_t BucketLayout::Start(int32_t k) const {
  if (fold_ != Fold::None) return low_;
  return scale_->TileStart(origin_, Tile(k));
}

int64_t BucketLayout::Last(int32_t k) const {
  if (fold_ != Fold::None) return high_;
  return scale_->TileStart(origin_, Tile(k) + 1) - 1;
}

int64_t BucketLayout::Ordinal(int32_t k) const {
  return scale_->Ordinal(Start(k));
}

Period BucketLayout::PeriodOf(int32_t k) const {
  if (fold_ == Fold::HoursOfDay) {
    Period p{grouping_, {}, {}, 0, fold_};
    p.start.hour = p.last.hour = k;
    return p;
  }
  if (fold_ == Fold::Weekdays) return {grouping_, {}, {}, k, fold_};
  const int64_t start = Start(k);
  return {grouping_, Decompose(LogTime::FromSeconds(start)),
          Decompose(LogTime::FromSeconds(Last(k))), WeekdayOf(start)};
}

int64_t BucketLayout::AskScale(int64_t seconds) const {
  if (!starts_.empty()) {
    return std::upper_bound(starts_.begin(), starts_.end(), seconds) - starts_.begin() - 1;
  }
  const int64_t oldest = forward_ ? firstTile_ : firstTile_ - (count_ - 1);
  return scale_->TileOf(origin_, seconds) - oldest;
}

int32_t BucketLayout::Nearest(int64_t seconds) const {
  if (count_ <= 0) return -1;
  if (std::optional<int32_t> k = IndexOf(seconds)) return *k;
  // Forward buckets start early; backward ones start late.
  return ((seconds < low_) == forward_) ? 0 : count_ - 1;
}

BucketLayout LayBuckets(const AViews& view, LogTime now) {
  if (!view.UseTime) return {};
  const BucketLayout span =
      view.Relative ? LayRelativeBuckets(view, now) : LayAbsoluteBuckets(view);
  if (view.FoldBy != Fold::None && !FoldProblem(view.Grouping, view.FoldBy).empty()) return {};
  return span.Folded(view.FoldBy);
}

}  // namespace vt
