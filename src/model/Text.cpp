#include "Text.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

#include "FixedPool.h"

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

namespace {

// Reps of up to 256 bytes come from pools of 8-byte size classes. A big log holds hundreds of
// thousands of hosts, and every line reads its host's text; the pools keep those texts together on
// large pages instead of scattered over the general heap. In steps of 8, a dotted address (the
// 8-byte header, at most 15 characters and the closing zero) takes 24 bytes, not 32.
constexpr size_t kClassStep = 8;
constexpr size_t kClasses = 32;

template <size_t... I>
void* AllocateClass(size_t c, std::index_sequence<I...>) {
  using Allocator = void* (*)();
  static constexpr Allocator allocators[] = {&FixedPool<(I + 1) * kClassStep, 8>::Allocate...};
  return allocators[c]();
}
template <size_t... I>
void ReleaseClass(size_t c, void* p, std::index_sequence<I...>) {
  using Releaser = void (*)(void*) noexcept;
  static constexpr Releaser releasers[] = {&FixedPool<(I + 1) * kClassStep, 8>::Release...};
  releasers[c](p);
}

void* AllocateRep(size_t bytes) {
  size_t c = (bytes - 1) / kClassStep;
  if (c < kClasses) return AllocateClass(c, std::make_index_sequence<kClasses>());
  void* memory = std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
}
void ReleaseRep(void* p, size_t bytes) noexcept {
  size_t c = (bytes - 1) / kClassStep;
  if (c < kClasses) return ReleaseClass(c, p, std::make_index_sequence<kClasses>());
  std::free(p);
}

}  // namespace

size_t Text::RepBytes(size_t textSize) noexcept {
  return offsetof(Rep, data) + textSize + 1;
}

Text::Rep* Text::NewRep(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return EmptyRep();
  void* memory = AllocateRep(RepBytes(bytes.size()));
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
  if (rep == EmptyRep() ||
      std::atomic_ref<uint32_t>(rep->refs).fetch_sub(1, std::memory_order_acq_rel) != 1) {
    return;
  }
  ReleaseRep(rep, RepBytes(rep->size));
}

// The table comes with the first text: a loader makes a pool for each part of its work, and many
// of them are never asked for a text.
TextPool::TextPool() = default;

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
  if (slots_.empty()) slots_.resize(kFirstSlots);
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.hash == 0) {
      Text text(bytes);  // first, so that running out of memory leaves no half-made slot
      slot.hash = hash;
      slot.text = std::move(text);
      Text result = slot.text;
      // Up to three quarters full: a load keeps a pool on each of its threads, so the table's
      // size counts many times over, and probes mostly stay within a line or two.
      if (++count_ * 4 > slots_.size() * 3) Grow();
      return result;
    }
    if (slot.hash == hash && slot.text.view() == bytes) return slot.text;
  }
}

void TextPool::Grow() {
  std::vector<Slot, LargePageAllocator<Slot>> old(slots_.size() * 2);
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
