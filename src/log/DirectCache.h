// DirectCache: a slot of the caller's own for a bounded number of things numbered densely from 0
// (the hosts of a HostInterner): number n has line n modulo the cache's size. The cache grows with
// the numbers it is asked for up to its cap, so that below the cap every number keeps a line of
// its own; past it, a number takes its line over from the one before it, whose slot then starts
// over, default-constructed. Numbers met close together (hosts first seen close together in a log)
// share no line while fewer than the cap lie between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

template <class Slot>
class DirectCache {
 public:
  // Up to `cap` lines (at least 1, rounded up to a power of two).
  explicit DirectCache(size_t cap) : cap_(PowerOfTwoAtLeast(cap)) {}

  // The slot of number `id`: as it was left, or default-constructed when it was never kept or
  // another number has had its line since. The reference holds until the next call.
  Slot& operator[](uint32_t id) {
    if (id >= lines_.size() && lines_.size() < cap_) Grow(id);
    Line& line = lines_[id & (lines_.size() - 1)];
    if (line.owner != id) {
      line.slot = Slot();
      line.owner = id;
    }
    return line.slot;
  }
  size_t lines() const { return lines_.size(); }

 private:
  static constexpr uint32_t kNoOwner = UINT32_MAX;
  struct Line {
    uint32_t owner = kNoOwner;
    Slot slot;
  };

  static size_t PowerOfTwoAtLeast(size_t n) {
    size_t p = 1;
    while (p < n) p *= 2;
    return p;
  }

  // Below the cap every number met so far is below the size and sits in the line of its own
  // number, which the larger size keeps.
  void Grow(uint32_t id) {
    size_t size = lines_.empty() ? 64 : lines_.size();
    while (size <= id && size < cap_) size *= 2;
    lines_.resize(size < cap_ ? size : cap_);
  }

  size_t cap_;
  std::vector<Line> lines_;
};

}  // namespace vt
