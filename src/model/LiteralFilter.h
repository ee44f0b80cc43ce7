// LiteralFilter: which regular expressions of a list can match a text at all, told by literal
// texts they need. For each expression it keeps sets of literals such that every match holds one
// literal of each set (compared without regard to ASCII case); a text that holds none of some set
// cannot match, so the expression need not run on it. One pass over the text finds every literal
// it holds.
//
// An expression whose literals cannot be told for sure (syntax it does not read, or literals
// shorter than three bytes) has no set and may match any text: the filter only ever skips
// expressions that cannot match, so running the rest in order gives what running all gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// Sets of literals (lowercase ASCII) such that every match of the PCRE pattern holds one of each
// set; none when they cannot be told (then any text may match).
std::vector<std::vector<std::string>> NeededLiterals(std::string_view pattern);

class LiteralFilter {
 public:
  // Adds an expression's pattern; expressions are numbered from 0 in the order added.
  void Add(std::string_view pattern);
  size_t Expressions() const { return needs_.size(); }

  // The literals found in one text: which expressions may match it.
  class Found {
   public:
    bool MayMatch(size_t expression) const;

   private:
    friend class LiteralFilter;
    const LiteralFilter* filter_ = nullptr;
    std::vector<uint8_t> has_;  // by literal number
  };
  // Finds the literals the text holds (one pass over it).
  Found Scan(std::string_view text) const;

 private:
  static constexpr size_t kPrefixBits = 1 << 16;
  static uint32_t PrefixOf(const unsigned char* lowered);
  std::vector<uint32_t> Numbers(std::vector<std::string> any);
  static size_t BitOf(uint32_t prefix) { return (prefix * 2654435761u) >> 16; }

  std::vector<std::string> literals_;
  std::vector<std::vector<std::vector<uint32_t>>> needs_;  // by expression: sets of literals
  std::vector<std::pair<uint32_t, uint32_t>> starts_;      // (first three bytes, literal), sorted
  std::array<uint64_t, kPrefixBits / 64> prefixSeen_{};
};

}  // namespace vt
