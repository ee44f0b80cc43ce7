// HostInterner: the hosts met while loading a log, each held once as a Text with its order hint
// worked out once, and beside it a slot of the caller's own (Slot, default-constructed when the
// host is new) for what the caller keeps per host.
//
// A big log's hosts are read at random, one a line, so an entry is laid out to be found by reading
// it alone: the tag holds bits of the host's hash, and a host of up to 15 bytes (every IPv4
// address) is also kept inline, so that telling it from another reads no other memory. Growing the
// table moves entries by their tags and never rereads a host.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "AVisits.h"
#include "LargePages.h"
#include "Text.h"

namespace vt {

template <class Slot>
class HostInterner {
 public:
  struct alignas(64) Entry {
    uint32_t tag = 0;        // bits of the host's hash; 0: an empty slot
    uint8_t inlineSize = 0;  // 0: the host is too long to be inline
    char inlineHost[15] = {};
    Text host;
    uint64_t hint = 0;  // HostHint of the host
    Slot slot;

    bool Holds(std::string_view bytes) const {
      if (inlineSize != 0)
        return inlineSize == bytes.size() &&
               std::memcmp(inlineHost, bytes.data(), bytes.size()) == 0;
      return host.view() == bytes;
    }
  };

  HostInterner() : slots_(256) {}  // a short log needs no more

  // The entry of these host bytes (which hold no zero byte), made when the host is new. The
  // reference holds until the next call.
  Entry& Find(std::string_view host) {
    if (last_ && last_->Holds(host)) return *last_;  // consecutive lines mostly share their host
    uint32_t tag = Tag(HashBytes(host));
    size_t mask = slots_.size() - 1;
    size_t i = Home(tag, mask);
    for (;; i = (i + 1) & mask) {
      Entry& slot = slots_[i];
      if (slot.tag == tag && slot.Holds(host)) return *(last_ = &slot);
      if (slot.tag == 0) break;
    }
    Text text(host);  // first, so that running out of memory leaves no half-made entry
    Entry& made = slots_[i];
    made.tag = tag;
    made.host = std::move(text);
    made.hint = HostHint(host);
    if (made.host.size() <= sizeof made.inlineHost) {
      made.inlineSize = static_cast<uint8_t>(made.host.size());
      std::memcpy(made.inlineHost, made.host.c_str(), made.host.size());
    }
    last_ = &made;
    if (++count_ * 2 > slots_.size()) Grow();
    return *last_;
  }
  size_t size() const { return count_; }

 private:
  // The tag keeps 31 bits of the hash (never 0); a slot is found from the tag alone.
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }
  static size_t Home(uint32_t tag, size_t mask) { return (tag >> 1) & mask; }

  void Grow() {
    std::vector<Entry, LargePageAllocator<Entry>> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    Entry* last = nullptr;
    for (Entry& slot : old) {
      if (slot.tag == 0) continue;
      size_t i = Home(slot.tag, mask);
      while (slots_[i].tag != 0) i = (i + 1) & mask;
      if (&slot == last_) last = &slots_[i];
      slots_[i] = std::move(slot);
    }
    last_ = last;
  }

  std::vector<Entry, LargePageAllocator<Entry>> slots_;
  size_t count_ = 0;
  Entry* last_ = nullptr;
};

}  // namespace vt
