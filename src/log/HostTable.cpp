#include "HostTable.h"

#include <utility>

namespace vt {
namespace {

// The tag keeps 31 bits of the hash (never 0); a slot is found from the tag alone, so that
// growing the table needs no host's bytes.
uint32_t Tag(uint64_t hash) {
  return static_cast<uint32_t>(hash >> 32) | 1;
}
size_t Home(uint32_t tag, size_t mask) {
  return (tag >> 1) & mask;
}

}  // namespace

HostTable::HostTable() : slots_(256) {}  // 32 KB: a short log needs no more

HostTable::Entry& HostTable::Find(std::string_view host) {
  if (last_ && last_->Holds(host)) return *last_;
  uint64_t hash = HashBytes(host);
  uint32_t tag = Tag(hash);
  size_t mask = slots_.size() - 1;
  size_t i = Home(tag, mask);
  for (;; i = (i + 1) & mask) {
    Entry& slot = slots_[i];
    if (slot.tag == tag && slot.Holds(host)) return *(last_ = &slot);
    if (slot.tag == 0) break;
  }
  Entry& made = slots_[i];
  made.tag = tag;
  made.host = Text(host);
  made.hint = HostHint(host);
  if (made.host.size() <= sizeof made.inlineHost) {
    made.inlineSize = static_cast<uint8_t>(made.host.size());
    std::memcpy(made.inlineHost, made.host.c_str(), made.host.size());
  }
  last_ = &made;
  if (++count_ * 2 > slots_.size()) Grow();
  return *last_;
}

void HostTable::Grow() {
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

}  // namespace vt
static_assert(sizeof(vt::HostTable::Entry) == 128);
