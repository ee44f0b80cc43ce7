// HostInterner: the hosts met while loading a log, each held once as a Text and numbered densely
// in the order they were first met, so that what a caller keeps per host can be found by that
// number.
//
// A log of a million one-hit visitors has a million hosts, so a host costs little here: a slot of
// the hash table is 8 bytes (bits of the host's hash and the host's number), and the hosts' texts
// sit in chunks that never move, so that growing the table moves only slots, by their tags, and
// never rereads a host.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "LargePages.h"
#include "Text.h"

namespace vt {

class HostInterner {
 public:
  using Id = uint32_t;

  HostInterner() : slots_(256) {}  // a short log needs no more

  // The number of these host bytes (which hold no zero byte), given to them when they are new.
  Id Find(std::string_view bytes) {
    if (count_ != 0 && (*this)[last_].view() == bytes)
      return last_;  // consecutive lines mostly share their host
    uint32_t tag = Tag(HashBytes(bytes));
    size_t mask = slots_.size() - 1;
    size_t i = Home(tag, mask);
    for (;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.tag == tag && (*this)[slot.id].view() == bytes) return last_ = slot.id;
      if (slot.tag == 0) break;
    }
    Id id = Add(bytes);
    slots_[i] = {tag, id};
    if (size_t(count_) * 2 > slots_.size()) Grow();
    return last_ = id;
  }

  // The host of a number Find gave; the reference holds as long as the interner.
  const Text& operator[](Id id) const { return chunks_[id >> kChunkBits][id & kChunkMask]; }
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint32_t tag = 0;  // bits of the host's hash; 0: an empty slot
    Id id = 0;
  };
  static constexpr unsigned kChunkBits = 12;  // 4096 texts of 8 bytes: 32 KiB a chunk
  static constexpr Id kChunkMask = (Id(1) << kChunkBits) - 1;

  // The tag keeps 31 bits of the hash (never 0); a slot is found from the tag alone.
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }
  static size_t Home(uint32_t tag, size_t mask) { return (tag >> 1) & mask; }

  // The host's text, made before it is counted, so that running out of memory leaves no entry.
  Id Add(std::string_view bytes) {
    Text host(bytes);
    if ((count_ & kChunkMask) == 0) {
      if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 8);
      chunks_.push_back(std::make_unique<Text[]>(size_t(kChunkMask) + 1));
    }
    chunks_.back()[count_ & kChunkMask] = std::move(host);
    return count_++;
  }

  void Grow() {
    std::vector<Slot, LargePageAllocator<Slot>> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.tag == 0) continue;
      size_t i = Home(slot.tag, mask);
      while (slots_[i].tag != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot, LargePageAllocator<Slot>> slots_;
  std::vector<std::unique_ptr<Text[]>> chunks_;
  Id count_ = 0;
  Id last_ = 0;
};

}  // namespace vt
