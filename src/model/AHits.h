// AHits: one request of a visit. Hits of a visit live in a B23Tree<AHits> ordered by time,
// then request text, then byte count, then status; a hit equal in all four to one already there
// is dropped, so reading the same log line twice adds nothing.
#pragma once

#include <cstdint>

#include "B23Policy.h"
#include "FixedPool.h"
#include "LogTime.h"
#include "Text.h"

namespace vt {

struct AHits {
  LogTime Time;
  Text Request;
  int32_t Status = 0;
  int32_t Bytes = 0;

  VT_POOLED(AHits)
};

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
  if (time != b.Time) return time < b.Time ? -1 : 1;
  if (int c = CompareText(request, b.Request.view())) return c;
  if (bytes != b.Bytes) return bytes < b.Bytes ? -1 : 1;
  if (status != b.Status) return status < b.Status ? -1 : 1;
  return 0;
}
inline int CompareHit(const AHits& a, const AHits& b) {
  return CompareHit(a.Time, a.Request.view(), a.Bytes, a.Status, b);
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
