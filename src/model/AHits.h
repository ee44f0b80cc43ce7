// AHits: one request of a visit. Hits of a visit live in a B23Tree<AHits> ordered by time,
// then request text, then byte count, then status; a hit equal in all four to one already there
// is dropped, so reading the same log line twice adds nothing.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "B23Policy.h"
#include "FixedPool.h"
#include "LogTime.h"
#include "Text.h"

namespace vt {

// A hit takes 16 bytes: its request text, and its time, status and byte count packed into 8 bytes
// (a log holds a hit a line, and those 8 bytes are an eighth of what a big log's load holds). The
// packing holds times from 1970 to 2106, statuses below 1023 and byte counts from -1 to about 4
// million; a hit whose numbers do not fit is a wide one, 16 bytes more with the numbers whole.
// Both forms behave the same; hits are made only by Make and freed by delete.
class AHits {
 public:
  // A hit of these fields, in the packed form when they fit it; throws std::bad_alloc.
  static AHits* Make(LogTime time, Text request, int32_t status, int32_t bytes);
  static AHits* Copy(const AHits& h) { return Make(h.Time(), h.Request, h.Status(), h.Bytes()); }
  AHits(const AHits&) = delete;
  AHits& operator=(const AHits&) = delete;

  LogTime Time() const;
  int32_t Status() const;
  int32_t Bytes() const;
  // Whether the numbers did not fit the packed form (for tests of both forms).
  bool IsWide() const { return (numbers_ & kStatusMask) == kStatusMask; }

  Text Request;

  static void operator delete(AHits* hit, std::destroying_delete_t) noexcept;

 private:
  struct WideHit;
  // 1970-01-01 on the program's calendar (LogTime.h): the packed times count from it.
  static constexpr int64_t kTimeFrom = 62167132800;
  static constexpr int kStatusBits = 10;
  static constexpr uint32_t kStatusMask = (uint32_t{1} << kStatusBits) - 1;  // marks a wide hit
  static constexpr int64_t kMostBytes = (int64_t{1} << (32 - kStatusBits)) - 2;

  AHits() = default;
  static void* operator new(size_t) = delete;
  const WideHit& Wide() const;

  uint32_t time_ = 0;     // seconds from kTimeFrom
  uint32_t numbers_ = 0;  // the status in the low bits, bytes + 1 above it; or kStatusMask: wide
};

// The numbers of a hit that do not fit the packed form, after the hit's own bytes.
struct AHits::WideHit : AHits {
  LogTime time;
  int32_t status = 0;
  int32_t bytes = 0;
};
inline const AHits::WideHit& AHits::Wide() const {
  return static_cast<const WideHit&>(*this);
}
inline LogTime AHits::Time() const {
  if (IsWide()) return Wide().time;
  return LogTime::FromSeconds(kTimeFrom + int64_t{time_});
}
inline int32_t AHits::Status() const {
  if (IsWide()) return Wide().status;
  return static_cast<int32_t>(numbers_ & kStatusMask);
}
inline int32_t AHits::Bytes() const {
  if (IsWide()) return Wide().bytes;
  return static_cast<int32_t>(numbers_ >> kStatusBits) - 1;
}

inline AHits* AHits::Make(LogTime time, Text request, int32_t status, int32_t bytes) {
  // Unsigned, so that a time before kTimeFrom (or any time at all, read from a damaged file)
  // wraps to a large distance instead of overflowing.
  const uint64_t from = static_cast<uint64_t>(time.Seconds()) - static_cast<uint64_t>(kTimeFrom);
  if (from <= UINT32_MAX && status >= 0 && static_cast<uint32_t>(status) < kStatusMask &&
      bytes >= -1 && bytes <= kMostBytes) {
    AHits* hit = ::new (FixedPool<sizeof(AHits), alignof(AHits)>::Allocate()) AHits;
    hit->Request = std::move(request);
    hit->time_ = static_cast<uint32_t>(from);
    hit->numbers_ = static_cast<uint32_t>(status) | static_cast<uint32_t>(bytes + 1) << kStatusBits;
    return hit;
  }
  static_assert(sizeof(WideHit) == 2 * sizeof(AHits), "a wide hit holds its numbers whole");
  WideHit* hit = ::new (FixedPool<sizeof(WideHit), alignof(WideHit)>::Allocate()) WideHit;
  hit->Request = std::move(request);
  hit->numbers_ = kStatusMask;
  hit->time = time;
  hit->status = status;
  hit->bytes = bytes;
  return hit;
}

inline void AHits::operator delete(AHits* hit, std::destroying_delete_t) noexcept {
  if (hit->IsWide()) {
    auto* wide = static_cast<WideHit*>(hit);
    wide->~WideHit();
    FixedPool<sizeof(WideHit), alignof(WideHit)>::Release(wide);
  } else {
    hit->~AHits();
    FixedPool<sizeof(AHits), alignof(AHits)>::Release(hit);
  }
}

// Hit trees are small (most hold one hit) and there are millions of them: they take the
// one-record form and spend no bytes on hints or versions. A visitor's hits mostly arrive in time
// order, which without lending leaves nearly every node with one key: lending keeps the nodes
// about full, half the nodes a hit and a third of a big log's memory.
template <>
struct B23Policy<AHits> {
  static constexpr bool kHints = false;
  static constexpr bool kFingers = false;
  static constexpr bool kLending = true;
  static constexpr bool kLoneForm = true;
};

// Three-way hit order on (time, request, bytes, status); shared by the record and its candidates.
inline int CompareHit(LogTime time, std::string_view request, int32_t bytes, int32_t status,
                      const AHits& b) {
  const LogTime bTime = b.Time();
  if (time != bTime) return time < bTime ? -1 : 1;
  if (int c = CompareText(request, b.Request.view())) return c;
  const int32_t bBytes = b.Bytes(), bStatus = b.Status();
  if (bytes != bBytes) return bytes < bBytes ? -1 : 1;
  if (status != bStatus) return status < bStatus ? -1 : 1;
  return 0;
}
inline int CompareHit(const AHits& a, const AHits& b) {
  return CompareHit(a.Time(), a.Request.view(), a.Bytes(), a.Status(), b);
}

inline bool Before(const AHits& a, const AHits& b) {
  return CompareHit(a, b) < 0;
}
inline bool After(const AHits& a, const AHits& b) {
  return CompareHit(a, b) > 0;
}
inline bool SameHit(const AHits& a, const AHits& b) {
  return CompareHit(a, b) == 0;
}
inline bool Same(const AHits& a, const AHits& b) {
  return SameHit(a, b);
}
// The hit tree's equality hook: the newcomer is dropped, the hit already there stays as it was.
inline void Merge(AHits&, AHits* incoming) {
  delete incoming;
}

}  // namespace vt
