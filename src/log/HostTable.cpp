#include "HostTable.h"

#include <utility>

namespace vt {

HostTable::HostTable() : slots_(1024) {}

HostTable::Entry& HostTable::Find(std::string_view host) {
  if (last_ && last_->host.view() == host) return *last_;
  uint64_t hash = HashBytes(host);
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    Entry& slot = slots_[i];
    if (slot.hash == hash && slot.host.view() == host) return *(last_ = &slot);
    if (slot.hash == 0) break;
  }
  slots_[i].hash = hash;
  slots_[i].host = Text(host);
  last_ = &slots_[i];
  if (++count_ * 2 > slots_.size()) Grow();
  return *last_;
}

void HostTable::Grow() {
  std::vector<Entry> old(slots_.size() * 2);
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  Entry* last = nullptr;
  for (Entry& slot : old) {
    if (slot.hash == 0) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    if (&slot == last_) last = &slots_[i];
    slots_[i] = std::move(slot);
  }
  last_ = last;
}

}  // namespace vt
