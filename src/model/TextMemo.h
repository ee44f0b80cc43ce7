// TextMemo: remembers one small answer per text copy while a count walks the visit tree. Texts
// of a loaded project are interned, so a million visits hold a few hundred distinct agents: asking
// once per copy instead of once per visit is what keeps matching cheap. A text is known by the
// address of its bytes, which is stable while the tree is not changed; a memo lives for one walk.
#pragma once

#include <cstdint>
#include <vector>

#include "Text.h"

namespace vt {

class TextMemo {
 public:
  TextMemo() : slots_(64) {}

  // The answer remembered for the text, or compute(text) remembered from now on.
  template <class F>
  int32_t Get(const Text& text, F&& compute) {
    const char* key = text.c_str();
    if (key == lastKey_) return lastValue_;
    size_t i = Home(key);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
    if (!slots_[i].key) {
      int32_t value = compute(text);
      slots_[i] = {key, value};
      if (++used_ * 2 > slots_.size()) Grow();
      lastKey_ = key;
      lastValue_ = value;
      return value;
    }
    lastKey_ = key;
    lastValue_ = slots_[i].value;
    return lastValue_;
  }

  // Whether an answer is remembered for the text, and how many texts have one.
  bool Knows(const Text& text) const {
    const char* key = text.c_str();
    if (key == lastKey_) return true;
    size_t i = Home(key);
    while (slots_[i].key && slots_[i].key != key) i = (i + 1) & (slots_.size() - 1);
    return slots_[i].key != nullptr;
  }
  size_t Size() const { return used_; }

  // Forgets every answer, keeping the room it has (it allocates nothing).
  void Clear() noexcept {
    for (Slot& s : slots_) s = Slot();
    used_ = 0;
    lastKey_ = nullptr;
  }

 private:
  struct Slot {
    const char* key = nullptr;
    int32_t value = 0;
  };
  size_t Home(const char* key) const {
    uint64_t h = reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (!s.key) continue;
      size_t i = Home(s.key);
      while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  const char* lastKey_ = nullptr;
  int32_t lastValue_ = 0;
};

}  // namespace vt
