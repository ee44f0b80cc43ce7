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

uint64_t TextPool::Hash(std::string_view bytes) {
  // FNV-1a over 8-byte words: fast on the long agent texts and good enough for a table.
  uint64_t h = 1469598103934665603ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 1099511628211ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return h ^ (h >> 32);
}

Text TextPool::Intern(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return Text();
  size_t mask = slots_.size() - 1;
  for (size_t i = Hash(bytes) & mask;; i = (i + 1) & mask) {
    Text& slot = slots_[i];
    if (slot.empty()) {
      slot = Text(bytes);
      if (++count_ * 2 > slots_.size()) {
        Text result = slot;
        Grow();
        return result;
      }
      return slot;
    }
    if (slot.view() == bytes) return slot;
  }
}

void TextPool::Grow() {
  std::vector<Text> old(slots_.size() * 2);
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (Text& text : old) {
    if (text.empty()) continue;
    size_t i = Hash(text.view()) & mask;
    while (!slots_[i].empty()) i = (i + 1) & mask;
    slots_[i] = std::move(text);
  }
}

}  // namespace vt
