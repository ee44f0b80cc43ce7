// FixedPool: a free-list allocator for the small records the program makes by the million (tree
// nodes, hits, visits, texts). It saves the general allocator's per-block overhead and most of its
// time, and keeps a big log's records together on large pages (see LargePages.h).
// Memory goes back to the pool, not to the system, and is reused by the next records of that size.
// Each thread allocates from a state of its own, so that a loader's worker threads never wait for
// one another; a record may be released on another thread than the one that made it (a worker's
// tree goes to the thread it hands its visits to), and its slot then serves that thread. A state
// outlives its thread: the next thread to start takes it over with its free slots.
//
// The checkers watch the pools as they are: under AddressSanitizer every slot is poisoned while it
// is not handed out (unused or released), so a use after release or beyond a record's size is
// reported; built with VT_MEMCHECK, the pools tell valgrind's memcheck of every slot handed out
// and taken back (its mempool client requests), so that it checks records as blocks of their own
// and finds leaked ones.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "LargePages.h"

#if defined(__SANITIZE_ADDRESS__)
#define VT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_ASAN 1
#endif
#endif

#ifdef VT_ASAN
#include <sanitizer/asan_interface.h>
#define VT_POOL_HIDE(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VT_POOL_SHOW(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VT_POOL_HIDE(p, n) ((void)(p), (void)(n))
#define VT_POOL_SHOW(p, n) ((void)(p), (void)(n))
#endif

#ifdef VT_MEMCHECK
#include <valgrind/memcheck.h>
#define VT_POOL_CREATED(pool) VALGRIND_CREATE_MEMPOOL(pool, 0, 0)
#define VT_POOL_CHUNK(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#define VT_POOL_HANDED(pool, p, n) VALGRIND_MEMPOOL_ALLOC(pool, p, n)
#define VT_POOL_TAKEN(pool, p) VALGRIND_MEMPOOL_FREE(pool, p)
// The free list's link in a released slot, read and written by the pool alone.
#define VT_POOL_LINK_OPEN(p, n) VALGRIND_MAKE_MEM_DEFINED(p, n)
#define VT_POOL_LINK_CLOSE(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#else
#define VT_POOL_CREATED(pool) ((void)(pool))
#define VT_POOL_CHUNK(p, n) ((void)(p), (void)(n))
#define VT_POOL_HANDED(pool, p, n) ((void)sizeof(pool), (void)(p), (void)(n))
#define VT_POOL_TAKEN(pool, p) ((void)sizeof(pool), (void)(p))
#define VT_POOL_LINK_OPEN(p, n) ((void)(p), (void)(n))
#define VT_POOL_LINK_CLOSE(p, n) ((void)(p), (void)(n))
#endif

// Whether a leak checker watches this build: then what lives to the end of the process should be
// freed before it ends.
#if defined(VT_ASAN) || defined(VT_MEMCHECK)
#define VT_LEAK_CHECKED 1
#endif

namespace vt {

template <size_t Size, size_t Align>
class FixedPool {
 public:
  static void* Allocate() {
    State& s = state();
    Slot* slot = s.free;
    if (slot) {
      VT_POOL_SHOW(slot, sizeof(Slot));
      VT_POOL_LINK_OPEN(&slot->next, sizeof slot->next);
      s.free = slot->next;
      VT_POOL_LINK_CLOSE(slot, sizeof(Slot));
    } else {
      if (s.unused == s.end) NewChunk(s);
      slot = s.unused++;
      VT_POOL_SHOW(slot, sizeof(Slot));
    }
    VT_POOL_HANDED(&idle(), slot, Size);
    return slot;
  }

  static void Release(void* p) noexcept {
    State& s = state();
    Slot* slot = static_cast<Slot*>(p);
    VT_POOL_TAKEN(&idle(), slot);
    VT_POOL_LINK_OPEN(&slot->next, sizeof slot->next);
    slot->next = s.free;
    VT_POOL_LINK_CLOSE(slot, sizeof(Slot));
    VT_POOL_HIDE(slot, sizeof(Slot));
    s.free = slot;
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
    // A state's first chunk is a small page: a load has a state of each record size on each of
    // its threads, and many sizes (long texts) see few records on a thread.
    size_t nextChunk = sizeof(Slot) < 4096 ? 4096 / sizeof(Slot) : 1;
  };
  // The states not in use by a running thread; never destroyed: records may outlive static
  // destruction, and the states keep their chunks reachable.
  struct Idle {
    std::mutex lock;
    std::vector<State*> states;
  };
  // The checker's one pool for all states of this size: a slot may be taken back by another
  // state than the one that handed it out.
  static Idle& idle() {
    static Idle* i = [] {
      auto* made = new Idle;
      VT_POOL_CREATED(made);
      return made;
    }();
    return *i;
  }
  // Gives a thread's state back when the thread ends. A thread-specific key, not a thread_local
  // object with a destructor: registering such a destructor allocates, and its failure would end
  // the program; a key that cannot be set only keeps the state from being reused.
  static void GiveBack(void* state) noexcept {
    Idle& i = idle();
    std::lock_guard<std::mutex> hold(i.lock);
    try {
      i.states.push_back(static_cast<State*>(state));
    } catch (...) {
      // Not reused, but its chunks stay where they are: the records in them live on.
    }
  }
  static pthread_key_t* LeaseKey() {
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, &GiveBack) == 0;
    return made ? &key : nullptr;
  }
  static State& state() {
    static thread_local State* current = nullptr;  // trivial: no guard on the common path
    if (!current) current = Take();
    return *current;
  }
  static State* Take() {
    State* taken = nullptr;
    Idle& i = idle();
    {
      std::lock_guard<std::mutex> hold(i.lock);
      if (!i.states.empty()) {
        taken = i.states.back();
        i.states.pop_back();
      }
    }
    if (!taken) taken = new State;
    if (pthread_key_t* key = LeaseKey()) pthread_setspecific(*key, taken);
    return taken;
  }
  // Chunks grow until they are pieces of large pages (see LargePages.h), and then take one piece
  // at a time.
  static void NewChunk(State& s) {
    static_assert(sizeof(Slot) <= kLargePagePiece && kLargePagePiece % alignof(Slot) == 0);
    size_t n = s.nextChunk;
    if (s.nextChunk * sizeof(Slot) < kLargePagePiece) s.nextChunk *= 2;
    // Room first, so that keeping the chunk cannot fail.
    if (s.chunks.size() == s.chunks.capacity()) s.chunks.reserve(2 * s.chunks.size() + 16);
    Slot* chunk;
    if (n * sizeof(Slot) < kLargePagePiece) {
      chunk = static_cast<Slot*>(::operator new(n * sizeof(Slot), std::align_val_t(alignof(Slot))));
    } else {
      n = kLargePagePiece / sizeof(Slot);
      chunk = static_cast<Slot*>(TakeLargePagePiece());
    }
    s.chunks.push_back(chunk);
    VT_POOL_CHUNK(chunk, n * sizeof(Slot));
    VT_POOL_HIDE(chunk, n * sizeof(Slot));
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
