#include "LargePages.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vt {

void* AllocateLargeChunk(size_t bytes) {
  void* chunk = std::aligned_alloc(kLargePage, bytes);
  if (!chunk) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: where large pages are off or used up, the chunk keeps small ones.
  madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
  return chunk;
}

void ReleaseLargeChunk(void* chunk) noexcept {
  std::free(chunk);
}

void* TakeLargePagePiece() {
  static std::mutex lock;
  static char* next = nullptr;
  static char* end = nullptr;
  // Never destroyed, so that the large pages stay reachable to the end.
  static auto* pages = new std::vector<void*>;
  std::lock_guard<std::mutex> hold(lock);
  if (next == end) {
    if (pages->size() == pages->capacity()) pages->reserve(2 * pages->size() + 16);
    char* page = static_cast<char*>(AllocateLargeChunk(kLargePage));
    pages->push_back(page);
    next = page;
    end = page + kLargePage;
  }
  void* piece = next;
  next += kLargePagePiece;
  return piece;
}

}  // namespace vt
