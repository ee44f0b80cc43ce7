// FixedPool: a free-list allocator for the small records the program makes by the million (tree
// nodes, hits, visits, texts). It saves the general allocator's per-block overhead and most of its
// time, and keeps a big log's records together on large pages (see LargePages.h).
// Memory goes back to the pool, not to the system, and is reused by the next records of that size.
// Single-threaded, like the rest of the program. Under AddressSanitizer the pool steps aside so
// that every record is checked as a block of its own.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "LargePages.h"

#if defined(__SANITIZE_ADDRESS__)
#define VT_PLAIN_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_PLAIN_ALLOCATION 1
#endif
#endif

namespace vt {

template <size_t Size, size_t Align>
class FixedPool {
 public:
  static void* Allocate() {
#ifdef VT_PLAIN_ALLOCATION
    return ::operator new(Size);
#else
    State& s = state();
    if (Slot* slot = s.free) {
      s.free = slot->next;
      return slot;
    }
    if (s.unused == s.end) NewChunk(s);
    return s.unused++;
#endif
  }

  static void Release(void* p) noexcept {
#ifdef VT_PLAIN_ALLOCATION
    ::operator delete(p);
#else
    State& s = state();
    Slot* slot = static_cast<Slot*>(p);
    slot->next = s.free;
    s.free = slot;
#endif
  }

 private:
  union Slot {
    Slot* next;
    alignas(Align) unsigned char bytes[Size];
  };
  // Released slots are reused first; then the newest chunk hands out its slots in order, never
  // touched before they are needed (a chunk threaded into a list up front would be written whole,
  // and read again slot by slot long after it left the caches).
  struct State {
    Slot* free = nullptr;
    Slot* unused = nullptr;  // the newest chunk's slots from here to `end` were never handed out
    Slot* end = nullptr;
    std::vector<Slot*> chunks;  // kept so the memory stays reachable
    size_t nextChunk = 256;
  };
  static State& state() {
    static State* s = new State;  // never destroyed: records may outlive static destruction
    return *s;
  }
  // Chunks grow until they fill large pages; a chunk then holds the slots of its whole pages.
  static void NewChunk(State& s) {
    size_t n = s.nextChunk;
    if (s.nextChunk * sizeof(Slot) < kLargePage) s.nextChunk *= 2;
    Slot* chunk;
    if (n * sizeof(Slot) < kLargePage) {
      chunk = static_cast<Slot*>(::operator new(n * sizeof(Slot), std::align_val_t(alignof(Slot))));
    } else {
      size_t bytes = WholeLargePages(n * sizeof(Slot));
      n = bytes / sizeof(Slot);
      chunk = static_cast<Slot*>(AllocateLargeChunk(bytes));
    }
    s.chunks.push_back(chunk);
    s.unused = chunk;
    s.end = chunk + n;
  }
};

// Gives a class pooled operator new and delete.
#define VT_POOLED(Class)                                               \
  static void* operator new(size_t) {                                  \
    return ::vt::FixedPool<sizeof(Class), alignof(Class)>::Allocate(); \
  }                                                                    \
  static void operator delete(void* p) noexcept {                      \
    ::vt::FixedPool<sizeof(Class), alignof(Class)>::Release(p);        \
  }

}  // namespace vt
