// HostTable: the hosts met while loading a log, each held once, with the place in the visit tree
// where its latest visitor's visits were found.
//
// A busy log interleaves thousands of visitors, so most lines come from a visitor seen a few lines
// before but not on the line before. Searching the visit tree from its root for each of them walks
// a dozen nodes that no cache holds once the tree is large. Above the first node that holds a visit
// of the same host and agent, the texts alone decide every turn of that walk; and all visits with
// those texts lie below that node, so no other insertion can change those turns unless the node
// itself splits. A finger keeps that node and its split count: while the count is unchanged, the
// visitor's next line may start its descent there (see MergeFrom).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "AVisits.h"
#include "B23Node.h"
#include "LargePages.h"
#include "Text.h"
#include "VisitorTrail.h"

namespace vt {

class HostTable {
 public:
  // 128 bytes, aligned: two cache lines. A host of up to 15 bytes (every IPv4 address) is also kept
  // inline, so that finding it reads no other memory; a big log's hosts are read at random, one
  // a line.
  struct alignas(128) Entry {
    uint32_t tag = 0;  // bits of the host's hash; 0: an empty slot
    uint32_t fingerSplits = 0;
    B23Node<AVisits>* fingerNode = nullptr;
    Text fingerAgent;  // the finger is for this host with this agent
    Text host;
    uint64_t hint = 0;  // HostHint of the host, worked out once
    // Where the host's latest line went: its visit and that visit's hit tree. Only fetched ahead,
    // never followed, so they need not be current.
    const void* lastVisit = nullptr;
    const void* lastHits = nullptr;
    uint8_t inlineSize = 0;  // 0: the host is too long to be inline
    char inlineHost[15] = {};
    VisitorTrail trail;  // below the finger

    bool Holds(std::string_view bytes) const {
      if (inlineSize != 0)
        return inlineSize == bytes.size() &&
               std::memcmp(inlineHost, bytes.data(), bytes.size()) == 0;
      return host.view() == bytes;
    }
    // The finger's node, when it is one for this agent and has not split since.
    B23Node<AVisits>* Finger(const Text& agent) const {
      return fingerNode && fingerAgent.SharesWith(agent) && fingerNode->Splits == fingerSplits
                 ? fingerNode
                 : nullptr;
    }
    void PointFinger(const Text& agent, B23Node<AVisits>* node) {
      fingerAgent = agent;
      fingerNode = node;
      fingerSplits = node->Splits;
      trail.Drop();
    }
    void DropFinger() {
      fingerNode = nullptr;
      trail.Drop();
    }
  };

  HostTable();
  // The entry of these host bytes (which hold no zero byte), made when the host is new. The
  // reference holds until the next call.
  Entry& Find(std::string_view host);
  size_t size() const { return count_; }

 private:
  void Grow();

  std::vector<Entry, LargePageAllocator<Entry>> slots_;
  size_t count_ = 0;
  Entry* last_ = nullptr;  // consecutive lines mostly share their host
};

}  // namespace vt
