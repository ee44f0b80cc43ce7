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

// Reps of up to 256 bytes come from pools of size classes. A big log holds hundreds of thousands
// of hosts, and every line reads its host's text; the pools keep those texts together on large
// pages instead of scattered over the general heap. Up to 64 bytes the classes go in steps of 8:
// a dotted address (the 8-byte header, at most 15 characters and the closing zero) takes 24
// bytes, not 32. Longer reps (requests, referrers, agents) are fewer, and each loading thread
// keeps its own copy of them: classes twice as wide above 64 bytes and again above 128 waste
// under a fifth of a rep, and halve the classes, each of which keeps a part-filled chunk on every
// thread.
constexpr size_t kClasses = 16;
constexpr size_t ClassOf(size_t bytes) {
  if (bytes <= 64) return (bytes - 1) / 8;
  if (bytes <= 128) return 8 + (bytes - 65) / 16;
  return 12 + (bytes - 129) / 32;
}
constexpr size_t ClassBytes(size_t c) {
  return c < 8 ? (c + 1) * 8 : c < 12 ? 64 + (c - 7) * 16 : 128 + (c - 11) * 32;
}
static_assert(ClassOf(24) == 2 && ClassBytes(2) == 24 && ClassOf(65) == 8 && ClassBytes(8) == 80);
static_assert(ClassOf(256) == kClasses - 1 && ClassBytes(kClasses - 1) == 256);
static_assert(ClassOf(128) == 11 && ClassBytes(11) == 128 && ClassOf(129) == 12);

template <size_t... I>
void* AllocateClass(size_t c, std::index_sequence<I...>) {
  using Allocator = void* (*)();
  static constexpr Allocator allocators[] = {&FixedPool<ClassBytes(I), 8>::Allocate...};
  return allocators[c]();
}
template <size_t... I>
void ReleaseClass(size_t c, void* p, std::index_sequence<I...>) {
  using Releaser = void (*)(void*) noexcept;
  static constexpr Releaser releasers[] = {&FixedPool<ClassBytes(I), 8>::Release...};
  releasers[c](p);
}

void* AllocateRep(size_t bytes) {
  if (bytes <= ClassBytes(kClasses - 1))
    return AllocateClass(ClassOf(bytes), std::make_index_sequence<kClasses>());
  void* memory = std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
}
void ReleaseRep(void* p, size_t bytes) noexcept {
  if (bytes <= ClassBytes(kClasses - 1))
    return ReleaseClass(ClassOf(bytes), p, std::make_index_sequence<kClasses>());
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
    // An empty view may have no data at all (a line of blanks has no host): copy nothing then.
    if (n > 0) std::memcpy(&w, bytes.data(), n);
    mix(w);
  }
  return h | 1;  // never 0: 0 marks an empty slot
}

namespace {
// The top byte of the hash (never 0) tags a slot; its low bits pick the home slot.
uint8_t TagOf(uint64_t hash) {
  auto tag = static_cast<uint8_t>(hash >> 56);
  return tag != 0 ? tag : 1;
}
}  // namespace

Text TextPool::Intern(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (bytes.empty()) return Text();
  if (tags_.empty()) Grow();
  uint64_t hash = HashBytes(bytes);
  uint8_t tag = TagOf(hash);
  size_t mask = tags_.size() - 1;
  size_t i = hash & mask;
  for (; tags_[i] != 0; i = (i + 1) & mask)
    if (tags_[i] == tag && texts_[i].view() == bytes) return texts_[i];
  // A new text. The table grows first (up to three quarters full: probes mostly stay within a
  // line or two of tags), and the text is made before the slot is taken, so that running out of
  // memory changes nothing.
  if ((count_ + 1) * 4 > tags_.size() * 3) {
    Grow();
    mask = tags_.size() - 1;
    for (i = hash & mask; tags_[i] != 0; i = (i + 1) & mask) {
    }
  }
  texts_[i] = Text(bytes);
  tags_[i] = tag;
  ++count_;
  return texts_[i];
}

// The texts are hashed again from their bytes: the table keeps only a byte of each hash. An empty
// pool makes its first table.
void TextPool::Grow() {
  std::vector<uint8_t, LargePageAllocator<uint8_t>> tags(tags_.empty() ? kFirstSlots
                                                                       : tags_.size() * 2);
  std::vector<Text, LargePageAllocator<Text>> texts(tags.size());
  size_t mask = tags.size() - 1;
  for (size_t from = 0; from < tags_.size(); ++from) {
    if (tags_[from] == 0) continue;
    uint64_t hash = HashBytes(texts_[from].view());
    size_t i = hash & mask;
    while (tags[i] != 0) i = (i + 1) & mask;
    tags[i] = TagOf(hash);
    texts[i] = std::move(texts_[from]);
  }
  tags_.swap(tags);
  texts_.swap(texts);
}

}  // namespace vt
