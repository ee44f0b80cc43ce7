// The buckets of a view: where each begins and ends, which one holds a moment, how many the span
// asks for, and the period each stands for. All the time arithmetic of a series lives here and in
// the scales it is built on (PeriodScale.h); callers ask, and never step by a unit's length.
//
// The buckets are consecutive periods of the view's grouping unit, in the order the view lists
// them: forward (oldest first) or backward (newest first). `Wanted()` is how many the span asks
// for, which may exceed kMaxBuckets; `Count()` never does.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "AViews.h"
#include "LogTime.h"

namespace vt {

class PeriodScale;

// The most buckets a series holds; a longer span stops after its first kMaxBuckets buckets.
inline constexpr int32_t kMaxBuckets = 100000;

// The period of one bucket, for the interface to put in words: its grouping unit (a PeriodUnit
// code), its first and last second on the program's calendar, and the weekday of its first day.
// A bucket of a folded span is an hour of the day (start.hour) or a day of the week (weekday)
// over the whole span, and its start and last are the span's.
struct Period {
  int32_t unit = 0;
  CivilTime start;
  CivilTime last;
  int32_t weekday = 0;  // 0 Monday ... 6 Sunday
  Fold fold = Fold::None;
  bool operator==(const Period&) const = default;
};

// 0 Monday ... 6 Sunday.
int32_t WeekdayOf(int64_t seconds);

class BucketLayout {
 public:
  // No buckets.
  BucketLayout() = default;
  // `wanted` buckets of the `grouping` unit, tiled from `origin` (PeriodScale.h) beginning with
  // tile `firstTile` and running forward or backward from it. No buckets for a grouping of no size.
  BucketLayout(int32_t grouping, int64_t origin, int64_t firstTile, bool forward, int64_t wanted);
  // The same on a given scale, which must outlive the layout; `grouping` names its unit.
  BucketLayout(const PeriodScale* scale, int32_t grouping, int64_t origin, int64_t firstTile,
               bool forward, int64_t wanted);
  // The same span folded: 24 buckets of the hours of the day or 7 of the weekdays (Monday first),
  // each holding every moment of the span with that hour or weekday. The layout itself when the
  // fold is None or the layout has no buckets.
  BucketLayout Folded(Fold fold) const;

  int32_t Count() const { return count_; }
  int64_t Wanted() const { return wanted_; }
  bool Truncated() const { return wanted_ > count_; }
  // True when the buckets run oldest first.
  bool Forward() const { return forward_; }
  int32_t Grouping() const { return grouping_; }
  Fold Folding() const { return fold_; }
  // The first and last second the buckets cover together (Low() > High() when there are none).
  int64_t Low() const { return low_; }
  int64_t High() const { return high_; }

  // The first second of bucket k (0 <= k < Count()); of a folded layout, the span's first.
  int64_t Start(int32_t k) const;
  // The last second of bucket k; of a folded layout, the span's last.
  int64_t Last(int32_t k) const;
  // The period of bucket k (0 <= k < Count()).
  Period PeriodOf(int32_t k) const;
  // The number of the period bucket k begins in, counted from the calendar's origin in periods
  // of the grouping (PeriodScale::Ordinal).
  int64_t Ordinal(int32_t k) const;
  // The bucket holding the moment `seconds`, or nothing when it lies outside every bucket.
  std::optional<int32_t> IndexOf(int64_t seconds) const {
    if (seconds < low_ || seconds > high_) return std::nullopt;
    if (fold_ != Fold::None) return FoldedIndex(seconds);
    const int64_t fromOldest = length_ > 0 ? (seconds - low_) / length_ : AskScale(seconds);
    return static_cast<int32_t>(forward_ ? fromOldest : count_ - 1 - fromOldest);
  }
  // The bucket holding every moment from `first` to `last` (first <= last), or nothing when they
  // do not all lie in one bucket. Buckets are unbroken stretches of time, so both ends in one
  // bucket say it; a folded bucket holds many stretches, and its ends must lie in one of them.
  std::optional<int32_t> IndexOfSpan(int64_t first, int64_t last) const {
    const std::optional<int32_t> k = IndexOf(first);
    if (!k || IndexOf(last) != k) return std::nullopt;
    if (fold_ != Fold::None && last - first >= (fold_ == Fold::HoursOfDay ? 3600 : 86400))
      return std::nullopt;
    return k;
  }
  // The bucket holding the moment, or the one at the end of the span nearer to it; -1 when
  // there are no buckets.
  int32_t Nearest(int64_t seconds) const;

  bool operator==(const BucketLayout&) const = default;

 private:
  int64_t Tile(int32_t k) const { return forward_ ? firstTile_ + k : firstTile_ - k; }
  // The bucket of a moment within the buckets, counted from the oldest, as the scale tiles them.
  int64_t AskScale(int64_t seconds) const;
  int32_t FoldedIndex(int64_t seconds) const;

  const PeriodScale* scale_ = nullptr;
  int32_t grouping_ = 0;
  int64_t origin_ = 0;
  int64_t firstTile_ = 0;
  bool forward_ = true;
  int32_t count_ = 0;
  int64_t wanted_ = 0;
  // The first and last second the buckets cover, whichever way they run.
  int64_t low_ = 0;
  int64_t high_ = -1;
  // The scale's fixed length, when it has one and the shortcut is on: the bucket of a moment
  // is then its distance from low_ in lengths, the same tile the scale would name.
  int64_t length_ = 0;
  // For a scale of periods of different lengths, the first second of each bucket from the
  // oldest and the second after the last, so that the bucket of a moment is a binary search
  // instead of a walk through the calendar.
  std::vector<int64_t> starts_;
  Fold fold_ = Fold::None;
};

// The buckets of a view at the caller's moment `now`: a relative span counts its units back from
// the unit holding `now`; an absolute span lies between its dates (AbsoluteSpan.h). No buckets
// for a view without the time dimension or with a unit of no size.
BucketLayout LayBuckets(const AViews& view, LogTime now);

}  // namespace vt
