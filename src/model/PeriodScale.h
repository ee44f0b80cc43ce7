// A period unit's arithmetic: where its periods begin and which one holds a moment. Every count of
// buckets, bucket start and step of a span goes through a scale, so a unit whose periods differ in
// length is one more implementation here and nothing else changes.
//
// Periods are tiled from an origin: tile 0 begins at the origin, tile k is the k-th after it (k < 0
// before it). A unit of fixed length tiles by adding its length; a calendar unit may let tile 0 end
// at its own period's end. Implementations keep tiles adjacent and in order:
//   TileStart(o, 0) == o,  TileStart(o, k) < TileStart(o, k + 1),
//   TileStart(o, TileOf(o, t)) <= t < TileStart(o, TileOf(o, t) + 1).
#pragma once

#include <cstdint>

namespace vt {

class PeriodScale {
 public:
  virtual ~PeriodScale() = default;
  // The first second of the period that `now` falls in: where "0 units ago" of a relative span
  // begins.
  virtual int64_t CurrentStart(int64_t now) const = 0;
  // The first second of tile k from `origin`.
  virtual int64_t TileStart(int64_t origin, int64_t k) const = 0;
  // The tile from `origin` that holds the moment `t`.
  virtual int64_t TileOf(int64_t origin, int64_t t) const = 0;
  // The number of the period holding `t`, counted in periods from the calendar's origin: periods
  // every n of which get a caption fall on the same boundaries in every view.
  virtual int64_t Ordinal(int64_t t) const = 0;
  // The seconds of every period when all have one length, else 0. It lets a bucket layout find
  // the bucket of a moment by one division (BucketLayout::IndexOf), which counting does per visit.
  virtual int64_t FixedLength() const { return 0; }
};

// The scale of a PeriodUnit code (AViews.h); nothing for a code of no size. Scales are static
// objects: the pointer stays valid and equal for one code.
const PeriodScale* ScaleOf(int32_t unit);

}  // namespace vt
