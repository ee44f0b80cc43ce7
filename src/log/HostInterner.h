// HostInterner: the hosts met while loading a log, each held once as a Text and numbered densely
// in the order they were first met, so that what a caller keeps per host can be found by that
// number.
//
// A log of a million one-hit visitors has a million hosts, so a host costs little here: a slot of
// the hash table is 5 bytes (a byte of the host's hash, to pass over other hosts without reading
// them, and the host's number), and the hosts' texts sit in chunks that never move. The table
// fills up to three quarters: with the tags a search still reads little more than a cache line of
// them, and a load on many threads, with a table a shard, wastes less in the doubling.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "LargePages.h"
#include "Text.h"

namespace vt {

class HostInterner {
 public:
  using Id = uint32_t;

  HostInterner() : tags_(256), ids_(256) {}  // a short log needs no more
  HostInterner(const HostInterner&) = delete;
  HostInterner& operator=(const HostInterner&) = delete;
  ~HostInterner() {
    for (Id id = 0; id < count_; ++id) std::destroy_at(&HostText(id));
  }

  // The number of these host bytes (which hold no zero byte), given to them when they are new.
  Id Find(std::string_view bytes) {
    if (count_ != 0 && (*this)[last_].view() == bytes)
      return last_;  // consecutive lines mostly share their host
    uint64_t hash = HashBytes(bytes);
    uint8_t tag = Tag(hash);
    size_t mask = tags_.size() - 1;
    size_t i = hash & mask;
    for (; tags_[i] != 0; i = (i + 1) & mask)
      if (tags_[i] == tag && (*this)[ids_[i]].view() == bytes) return last_ = ids_[i];
    Id id = Add(bytes);
    tags_[i] = tag;
    ids_[i] = id;
    if (size_t(count_) * 4 > tags_.size() * 3) Grow();
    return last_ = id;
  }

  // The host of a number Find gave; the reference holds as long as the interner.
  const Text& operator[](Id id) const { return chunks_[id >> kChunkBits].get()[id & kChunkMask]; }
  size_t size() const { return count_; }

 private:
  static constexpr unsigned kChunkBits = 12;  // 4096 texts of 8 bytes: 32 KiB a chunk
  static constexpr Id kChunkMask = (Id(1) << kChunkBits) - 1;

  // A chunk is bare room: a host's text is made in it when the host is added, so that a loader
  // made for a few lines (a followed log, a test's pieces) does not make and destroy a chunk's
  // worth of empty texts.
  struct FreeRoom {
    void operator()(Text* room) const noexcept { ::operator delete(room); }
  };
  using Chunk = std::unique_ptr<Text, FreeRoom>;
  Text& HostText(Id id) { return chunks_[id >> kChunkBits].get()[id & kChunkMask]; }

  // The tag is the top byte of the hash (never 0), the home slot its low bits.
  static uint8_t Tag(uint64_t hash) {
    auto tag = static_cast<uint8_t>(hash >> 56);
    return tag != 0 ? tag : 1;
  }

  // The host's text, made before it is counted, so that running out of memory leaves no entry.
  Id Add(std::string_view bytes) {
    Text host(bytes);
    if ((count_ & kChunkMask) == 0) {
      if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 8);
      chunks_.push_back(Chunk(static_cast<Text*>(::operator new(sizeof(Text) << kChunkBits))));
    }
    std::construct_at(chunks_.back().get() + (count_ & kChunkMask), std::move(host));
    return count_++;
  }

  // The hosts are hashed again in the order they were met, which is the order their texts lie
  // in memory: a pass along the chunks rather than a read of each host at random.
  void Grow() {
    std::vector<uint8_t, LargePageAllocator<uint8_t>> tags(tags_.size() * 2);
    std::vector<Id, LargePageAllocator<Id>> ids(tags.size());
    size_t mask = tags.size() - 1;
    for (Id id = 0; id < count_; ++id) {
      uint64_t hash = HashBytes((*this)[id].view());
      size_t i = hash & mask;
      while (tags[i] != 0) i = (i + 1) & mask;
      tags[i] = Tag(hash);
      ids[i] = id;
    }
    tags_.swap(tags);
    ids_.swap(ids);
  }

  // The hash table: a tag (0: an empty slot) and a host number a slot.
  std::vector<uint8_t, LargePageAllocator<uint8_t>> tags_;
  std::vector<Id, LargePageAllocator<Id>> ids_;
  std::vector<Chunk> chunks_;
  Id count_ = 0;
  Id last_ = 0;
};

}  // namespace vt
