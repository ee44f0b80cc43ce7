#include "DistinctTexts.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Prefetch.h"

namespace vt {
namespace {

// Sorts the items by bits [from, 64) of their keys, keeping the order of equal ones: a digit of
// 16 bits a pass, a pass left out where every key has the same digit (the high bits of addresses).
// Few items are sorted by comparison: the passes' tables would cost more than the sort.
template <class T, class Key>
void RadixSort(std::vector<T>& items, Key key, unsigned from) {
  auto before = [&](const T& a, const T& b) { return key(a) >> from < key(b) >> from; };
  if (items.size() < 4096) return std::stable_sort(items.begin(), items.end(), before);
  std::vector<T> sorted(items.size());
  std::vector<uint32_t> starts(size_t(1) << 16);
  for (unsigned shift = from; shift < 64; shift += 16) {
    auto digit = [&](const T& t) { return static_cast<size_t>(key(t) >> shift & 0xFFFF); };
    std::fill(starts.begin(), starts.end(), 0);
    for (const T& t : items) ++starts[digit(t)];
    if (starts[digit(items.front())] == items.size()) continue;
    uint32_t sum = 0;
    for (uint32_t& start : starts) sum += std::exchange(start, sum);
    for (const T& t : items) sorted[starts[digit(t)]++] = t;
    items.swap(sorted);
  }
}

// A copy of a text: its bytes (a Text's, which end at a zero byte and hold none before) and their
// hash, and its number in the order of the copies' addresses.
struct Copy {
  uint64_t hash;
  uintptr_t bytes;
  uint32_t size;
  uint32_t ordinal;
  std::string_view Text() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

}  // namespace

std::vector<std::string_view> DistinctTexts::Number() {
  RadixSort(
      seen_, [](const Seen& s) { return uint64_t{s.copy}; }, 0);
  std::vector<Copy> copies;
  for (size_t i = 0; i < seen_.size(); ++i) {
    if (i > 0 && seen_[i].copy == seen_[i - 1].copy) continue;
    const char* bytes = reinterpret_cast<const char*>(seen_[i].copy);
    const std::string_view text(bytes, std::strlen(bytes));
    copies.push_back({HashBytes(text), seen_[i].copy, static_cast<uint32_t>(text.size()),
                      static_cast<uint32_t>(copies.size())});
  }
  // The copies of one text have one hash: by the high half of theirs they meet, and among those
  // the whole hash and then the bytes tell the texts apart.
  RadixSort(
      copies, [](const Copy& c) { return c.hash; }, 32);
  std::vector<int32_t> contentOf(copies.size());
  std::vector<std::string_view> contents;
  std::vector<uint64_t> hashes;  // of the contents
  constexpr size_t kAhead = 8;   // copies whose bytes are asked for ahead of their comparison
  for (size_t group = 0; group < copies.size();) {
    size_t end = group + 1;
    while (end < copies.size() && copies[end].hash >> 32 == copies[group].hash >> 32) ++end;
    const size_t first = contents.size();
    for (size_t c = group; c < end; ++c) {
      if (c + kAhead < copies.size()) {
        const char* ahead = reinterpret_cast<const char*>(copies[c + kAhead].bytes);
        Prefetch(ahead);
        Prefetch(ahead + copies[c + kAhead].size);
      }
      const std::string_view text = copies[c].Text();
      size_t n = first;
      while (n < contents.size() && (hashes[n] != copies[c].hash || contents[n] != text)) ++n;
      if (n == contents.size()) {
        contents.push_back(text);
        hashes.push_back(copies[c].hash);
      }
      contentOf[copies[c].ordinal] = static_cast<int32_t>(n);
    }
    group = end;
  }
  // seen_ is in the order of the copies: the ordinal goes up at each new copy.
  size_t ordinal = 0;
  for (size_t i = 0; i < seen_.size(); ++i) {
    if (i > 0 && seen_[i].copy != seen_[i - 1].copy) ++ordinal;
    seen_[i].content = contentOf[ordinal];
  }
  return contents;
}

std::vector<uint32_t> DistinctTexts::InMemoryOrder(const std::vector<std::string_view>& contents) {
  struct Placed {
    uintptr_t bytes;
    uint32_t number;
  };
  std::vector<Placed> placed(contents.size());
  for (size_t n = 0; n < contents.size(); ++n)
    placed[n] = {reinterpret_cast<uintptr_t>(contents[n].data()), static_cast<uint32_t>(n)};
  RadixSort(
      placed, [](const Placed& p) { return uint64_t{p.bytes}; }, 0);
  std::vector<uint32_t> order(contents.size());
  for (size_t i = 0; i < placed.size(); ++i) order[i] = placed[i].number;
  return order;
}

}  // namespace vt
