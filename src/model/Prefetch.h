// Asking for memory ahead of its use, so that its read overlaps with other work.
#pragma once

namespace vt {

// Asks for the cache line at p. Asking never fails and changes nothing but timing: p may be any
// address, even one not to be read.
inline void Prefetch(const void* p) {
  __builtin_prefetch(p);
}

}  // namespace vt
