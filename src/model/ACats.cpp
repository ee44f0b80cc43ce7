/*
 * Finds elements by Index and copies them deeply, so no two trees share an element.
 */
#include "ACats.h"

namespace vt {

const AEles* EleAt(const B23Tree<AEles>& tree, int32_t i) {
  return tree.Find([i](const AEles& e) { return i < e.Index ? -1 : (i > e.Index ? 1 : 0); });
}

AEles* EleAt(B23Tree<AEles>& tree, int32_t i) {
  return const_cast<AEles*>(EleAt(static_cast<const B23Tree<AEles>&>(tree), i));
}

void CopyElements(const B23Tree<AEles>& source, B23Tree<AEles>& target) {
  // Indexes 0, 1, 3 copy two elements: the lookup of 2 gives null.
  for (int32_t i = 0;; ++i) {
    const AEles* e = EleAt(source, i);
    if (!e) break;
    target.Insert(new AEles(*e));
  }
}

ACats::ACats(const ACats& other) : Name(other.Name), Base(other.Base), Others(other.Others) {
  WalkInOrder(other.Elements, [this](const AEles& e) { Elements.Insert(new AEles(e)); });
}

ACats& ACats::operator=(const ACats& other) {
  // The copy is complete before the move, so a throw while copying leaves this category unchanged.
  if (&other != this) *this = ACats(other);
  return *this;
}

void ACats::Clear() {
  Name.clear();
  Base = 0;
  Others = 0;
  Elements.Clear();
}

}  // namespace vt
