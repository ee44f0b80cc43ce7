#include "Text.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vt {

Text::Rep* Text::EmptyRep() noexcept {
  // Allocated once and never freed, so that every Rep is a heap block.
  static Rep* empty = [] {
    Rep* rep = static_cast<Rep*>(std::malloc(sizeof(Rep)));
    if (!rep) std::abort();
    *rep = Rep{1, 0, {'\0'}};
    return rep;
  }();
  return empty;
}

Text::Rep* Text::NewRep(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return EmptyRep();
  void* memory = std::malloc(offsetof(Rep, data) + bytes.size() + 1);
  if (!memory) throw std::bad_alloc();
  Rep* rep = static_cast<Rep*>(memory);
  rep->refs = 0;
  rep->size = static_cast<uint32_t>(bytes.size());
  std::memcpy(rep->data, bytes.data(), bytes.size());
  rep->data[bytes.size()] = '\0';
  return rep;
}

Text::Text(std::string_view bytes) : rep_(NewRep(bytes)) {
  Acquire();
}

void Text::Release() noexcept {
  Rep* rep = rep_;
  if (rep == EmptyRep() || --rep->refs != 0) return;
  std::free(static_cast<void*>(rep));
}

TextPool::TextPool() : slots_(1024) {}

uint64_t HashBytes(std::string_view bytes) noexcept {
  // Eight bytes a step, the last step overlapping the one before: a few cycles for a request.
  auto word = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + at, 8);
    return w;
  };
  uint64_t h = 0x9E3779B97F4A7C15ull * (bytes.size() + 1);
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  size_t n = bytes.size();
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) mix(word(i));
    mix(word(n - 8));
  } else {
    uint64_t w = 0;
    std::memcpy(&w, bytes.data(), n);
    mix(w);
  }
  return h | 1;  // never 0: 0 marks an empty slot
}

Text TextPool::Intern(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return Text();
  uint64_t hash = HashBytes(bytes);
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.hash == 0) {
      slot.hash = hash;
      slot.text = Text(bytes);
      Text result = slot.text;
      if (++count_ * 2 > slots_.size()) Grow();
      return result;
    }
    if (slot.hash == hash && slot.text.view() == bytes) return slot.text;
  }
}

void TextPool::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (Slot& slot : old) {
    if (slot.hash == 0) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }
}

}  // namespace vt
