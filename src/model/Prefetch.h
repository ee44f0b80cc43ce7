// Asking for memory ahead of its use, so that its read overlaps with other work.
#pragma once

namespace vt {

// Asks for the cache line at p. Asking never fails and changes nothing but timing: p may be any
// address, even one not to be read.
inline void Prefetch(const void* p) {
  __builtin_prefetch(p);
}

// A loop that only asks for lines has no effect the compiler must keep: a call of this in its
// body keeps it.
inline void KeepAsks() {
  asm volatile("");
}

// Asks for a record. One whose size is not a whole number of cache lines (a visit's 56 bytes)
// often spans two lines: both are asked for.
template <class T>
void PrefetchRecord(const T* record) {
  Prefetch(record);
  Prefetch(reinterpret_cast<const char*>(record) + sizeof(T) - 1);
}

}  // namespace vt
