// Categories and their elements. A category names a base ("Domain", "Referer", "Agent", "File"),
// a treatment of others and an ordered list of elements; views may name one, but no count depends
// on them. Elements live in a B23Tree<AEles> keyed by Index (their position in the list).
#pragma once

#include <cstdint>
#include <string>

#include "B23Tree.h"

namespace vt {

struct AEles {
  AEles() = default;
  AEles(std::string text, int32_t index) : Index(index), Text(std::move(text)) {}
  AEles(const AEles&) = default;
  AEles& operator=(const AEles&) = default;

  int32_t Index = 0;
  std::string Text;
  std::string Where;
  int32_t Bytes = 0;
};

inline bool Before(const AEles& a, const AEles& b) {
  return a.Index < b.Index;
}
inline bool After(const AEles& a, const AEles& b) {
  return a.Index > b.Index;
}
inline bool SameElement(const AEles& a, const AEles& b) {
  return a.Index == b.Index;
}
inline bool Same(const AEles& a, const AEles& b) {
  return SameElement(a, b);
}
// An element whose Index is already present is dropped; the tree keeps the one it had.
inline void Merge(AEles&, AEles* incoming) {
  delete incoming;
}

// The element at position i, or null; the tree keeps ownership.
AEles* EleAt(B23Tree<AEles>& tree, int32_t i);
const AEles* EleAt(const B23Tree<AEles>& tree, int32_t i);

// Inserts a copy of every element of `source` at positions 0, 1, 2, ... up to the first gap.
void CopyElements(const B23Tree<AEles>& source, B23Tree<AEles>& target);

// A category is a value: a copy holds copies of every element, so the copy and the original can
// change apart.
struct ACats {
  ACats() = default;
  ACats(const ACats& other);
  ACats& operator=(const ACats& other);
  ACats(ACats&&) noexcept = default;
  ACats& operator=(ACats&&) noexcept = default;
  ~ACats() = default;

  // Copies name, base, others and every element, replacing what this category held.
  void AssignFrom(const ACats& other) { *this = other; }
  // Back to a never-used slot: empty name, Base 0, Others 0, no elements.
  void Clear();

  std::string Name;
  int32_t Base = 0;
  int32_t Others = 0;
  B23Tree<AEles> Elements;
};

}  // namespace vt
