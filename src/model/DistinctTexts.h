// DistinctTexts: the texts of many visits (their agents, their referrers) numbered by content, so
// that a count by text pays once for each distinct text, not once for each visit.
//
// A tree holds one copy of a text per text pool that made it: a load on several threads has a pool
// a thread, and opened or merged projects bring their own. A memo by copy (TextMemo) is then asked
// for about one copy a visit when a log has hundreds of thousands of distinct agents, and each new
// copy is looked up by its bytes at random. Here the visits' texts are only noted during the walk;
// afterwards they are put in the order of their copies' addresses, so that each copy is read once
// and in the order it lies in memory, and the copies in the order of their hashes, so that the
// copies of one text meet and are compared only with each other. The contract: the same counts as
// classifying each visit's text by its bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Text.h"

namespace vt {

class DistinctTexts {
 public:
  // Notes a visit's text, counted in `bucket`. The text's copy must stay as it is until Resolve
  // (the tree unchanged).
  void Add(const Text& text, int32_t bucket) {
    seen_.push_back({reinterpret_cast<uintptr_t>(text.c_str()), bucket, 0});
  }
  bool empty() const { return seen_.empty(); }

  // Gives each text noted its row: calls expect(n) with the number n of distinct texts, then
  // rowOf(bytes) once for each, in the order their bytes lie in memory.
  template <class Expect, class RowOf>
  void Resolve(Expect&& expect, RowOf&& rowOf) {
    const std::vector<std::string_view> contents = Number();
    expect(contents.size());
    rows_.assign(contents.size(), 0);
    for (const uint32_t n : InMemoryOrder(contents)) rows_[n] = rowOf(contents[n]);
  }
  // Calls count(row, bucket) for each text noted, once Resolve gave the rows, in no particular
  // order.
  template <class Count>
  void ForEach(Count&& count) const {
    for (const Seen& s : seen_) count(rows_[s.content], s.bucket);
  }

 private:
  struct Seen {
    uintptr_t copy;  // the address of the copy's bytes
    int32_t bucket;
    int32_t content;  // the number of its text, once numbered
  };
  // Numbers the texts of seen_ (which it leaves in the order of their copies): each distinct text
  // once, its bytes those of one of its copies.
  std::vector<std::string_view> Number();
  // The numbers of the texts in the order of their bytes' addresses.
  static std::vector<uint32_t> InMemoryOrder(const std::vector<std::string_view>& contents);

  std::vector<Seen> seen_;
  std::vector<int32_t> rows_;  // by the number of the text
};

}  // namespace vt
