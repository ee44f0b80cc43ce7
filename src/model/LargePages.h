// LargePages: memory for the big blocks of a load (the record pools' chunks, the hash tables, the
// read buffer). A big log's records spread over hundreds of megabytes that a load reads at random,
// and with the system's small pages nearly every such read would also miss the address-translation
// cache. Where the system offers large pages, a large chunk is aligned to one and asks for them;
// where it does not, the chunk works the same with small pages.
#pragma once

#include <cstddef>
#include <memory>

namespace vt {

inline constexpr size_t kLargePage = size_t(2) << 20;

constexpr size_t WholeLargePages(size_t bytes) {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// `bytes` (whole large pages) of memory aligned to a large page; throws std::bad_alloc.
void* AllocateLargeChunk(size_t bytes);
void ReleaseLargeChunk(void* chunk) noexcept;

// A piece of kLargePagePiece bytes, aligned to its size, out of large pages that every caller on
// every thread shares; never given back. The record pools take their memory so: a load on many
// threads has a pool of each record size on each thread, and a large page of its own for each of
// those would mostly stand empty once the system backs it whole. Throws std::bad_alloc.
inline constexpr size_t kLargePagePiece = size_t(64) << 10;
void* TakeLargePagePiece();

// An allocator for big tables that are read at random: blocks of a large page or more are large
// chunks, smaller ones come from the general allocator.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n * sizeof(T) < kLargePage) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargeChunk(WholeLargePages(n * sizeof(T))));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargePage) return std::allocator<T>().deallocate(p, n);
    ReleaseLargeChunk(p);
  }
  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

}  // namespace vt
