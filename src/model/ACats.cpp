#include "ACats.h"

namespace vt {

const AEles* EleAt(const B23Node<AEles>* n, int32_t i) {
  while (n) {
    if (i < n->Key1->Index) {
      n = n->LeftChild;
    } else if (i == n->Key1->Index) {
      return n->Key1;
    } else if (!n->Key2 || i < n->Key2->Index) {
      n = n->MiddleChild;
    } else if (i == n->Key2->Index) {
      return n->Key2;
    } else {
      n = n->RightChild;
    }
  }
  return nullptr;
}

AEles* EleAt(B23Node<AEles>* tree, int32_t i) {
  return const_cast<AEles*>(EleAt(static_cast<const B23Node<AEles>*>(tree), i));
}

void CopyElements(const B23Node<AEles>* source, B23Node<AEles>*& target) {
  for (int32_t i = 0;; ++i) {
    const AEles* e = EleAt(source, i);
    if (!e) break;
    Insert(new AEles(*e), target);
  }
}

void ACats::AssignFrom(const ACats& other) {
  if (&other == this) return;
  B23Node<AEles>* copy = nullptr;
  CopyElements(other.Elements, copy);
  Name = other.Name;
  Base = other.Base;
  Others = other.Others;
  FreeAll(Elements);
  Elements = copy;
}

void ACats::Clear() {
  Name.clear();
  Base = 0;
  Others = 0;
  FreeAll(Elements);
}

}  // namespace vt
