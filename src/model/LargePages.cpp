#include "LargePages.h"

#include <cstdlib>
#include <new>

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

}  // namespace vt
