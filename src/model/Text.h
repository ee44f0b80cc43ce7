// Text: an immutable byte string with shared ownership, the text type of visits and hits.
// Log files repeat the same agents, referrers and requests millions of times; a Text lets every
// record that holds such a text share one copy while behaving exactly as if it owned its own (no
// text is ever changed in place). A Text never holds a zero byte: building one from bytes stops at
// the first zero, as a C string would. Reference counts are atomic: the worker threads of a load
// share the texts of the visits they were handed (an agent, a request), and a join of two visits
// on one thread releases texts that another thread holds too.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "LargePages.h"

namespace vt {

class Text {
 public:
  Text() noexcept : rep_(EmptyRep()) {}
  explicit Text(std::string_view bytes);
  Text(const Text& other) noexcept : rep_(other.rep_) { Acquire(); }
  Text(Text&& other) noexcept : rep_(other.rep_) { other.rep_ = EmptyRep(); }
  Text& operator=(const Text& other) noexcept {
    Text copy(other);
    Swap(copy);
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~Text() { Release(); }

  const char* c_str() const noexcept { return rep_->data; }
  size_t size() const noexcept { return rep_->size; }
  bool empty() const noexcept { return rep_->size == 0; }
  std::string_view view() const noexcept { return {rep_->data, rep_->size}; }
  std::string str() const { return std::string(view()); }
  // True when both share one copy; equal texts need not share.
  bool SharesWith(const Text& other) const noexcept { return rep_ == other.rep_; }
  // True when no other Text shares this one's copy (so that a table holding it alone may let it
  // go); an empty text has no copy and is never alone.
  bool Alone() const noexcept {
    return rep_->size != 0 &&
           std::atomic_ref<uint32_t>(rep_->refs).load(std::memory_order_acquire) == 1;
  }

  void Swap(Text& other) noexcept { std::swap(rep_, other.rep_); }

 private:
  friend class TextPool;
  struct Rep {
    uint32_t refs;
    uint32_t size;
    char data[1];
  };
  static Rep* EmptyRep() noexcept;
  static Rep* NewRep(std::string_view bytes);
  static size_t RepBytes(size_t textSize) noexcept;
  void Acquire() noexcept {
    if (rep_->size != 0)
      std::atomic_ref<uint32_t>(rep_->refs).fetch_add(1, std::memory_order_relaxed);
  }
  void Release() noexcept;

  Rep* rep_;
};

// Byte-wise three-way comparison with the result sign of strcmp (bytes compared as unsigned).
inline int CompareText(std::string_view a, std::string_view b) noexcept {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  // Texts that differ mostly differ early: settle that without a library call.
  for (size_t i = 0; i < n && i < 4; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The same, with a shortcut for texts that share one copy (interned texts mostly do).
inline int CompareText(const Text& a, const Text& b) noexcept {
  return a.SharesWith(b) ? 0 : CompareText(a.view(), b.view());
}
inline bool EqualText(const Text& a, const Text& b) noexcept {
  return a.SharesWith(b) || a.view() == b.view();
}

// A hash of the bytes for the program's tables; never 0, so that 0 can mark an empty slot.
uint64_t HashBytes(std::string_view bytes) noexcept;

// Hands out one shared Text per distinct content. Used while loading, so that a million lines of a
// few hundred agents hold a few hundred agent texts. The pool keeps its texts alive until it dies.
// A load keeps a pool on each of its threads, so a slot is small: a byte of the text's hash (to
// pass over other texts without reading them) and the text.
class TextPool {
 public:
  TextPool();
  Text Intern(std::string_view bytes);
  size_t size() const { return count_; }

 private:
  void Grow();
  static constexpr size_t kFirstSlots = 1024;

  std::vector<uint8_t, LargePageAllocator<uint8_t>> tags_;  // 0: an empty slot
  std::vector<Text, LargePageAllocator<Text>> texts_;
  size_t count_ = 0;
};

}  // namespace vt
