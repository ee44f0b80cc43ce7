// B23Node<T>: a node of the 2-3 tree (B23Tree.h), which only the model reads, with the small
// operations on one node that every part of the tree shares: its keys' hints, its version, its
// children by side, and its keys and children as arrays.
#pragma once

#include <cstdint>

#include "B23Policy.h"
#include "FixedPool.h"

namespace vt {

template <class T, bool = B23Uses<T>::kHints>
struct B23NodeHints {};
template <class T>
struct B23NodeHints<T, true> {
  uint64_t Hint1 = 0;
  uint64_t Hint2 = 0;
};

template <class T, bool = B23Uses<T>::kFingers>
struct B23NodeVersion {};
template <class T>
struct B23NodeVersion<T, true> {
  // How often its keys or children have changed: a finger (see B23Finger.h) holds while the
  // version of its node stands. 32 bits a node: coming round takes over four billion changes of
  // one node.
  uint32_t Version = 0;
};

template <class T>
struct B23Node : B23NodeHints<T>, B23NodeVersion<T> {
  B23Node* LeftChild = nullptr;
  B23Node* MiddleChild = nullptr;
  B23Node* RightChild = nullptr;  // meaningful only while Key2 is present
  T* Key1 = nullptr;
  T* Key2 = nullptr;

  VT_POOLED(B23Node)
};

namespace b23detail {

// A record's hint, or 0 for record types without hints.
template <class T>
uint64_t HintOf(const T& record) {
  if constexpr (HasOrderHint<T>) {
    return OrderHint(record);
  } else {
    (void)record;
    return 0;
  }
}
// The node's key hints; 0 where the nodes keep none.
template <class T>
uint64_t Hint1Of(const B23Node<T>* n) {
  if constexpr (B23Uses<T>::kHints) return n->Hint1;
  return 0;
}
template <class T>
uint64_t Hint2Of(const B23Node<T>* n) {
  if constexpr (B23Uses<T>::kHints) return n->Hint2;
  return 0;
}
// The hint of a key, read from the record where the nodes keep none.
template <class T>
uint64_t KeyHint(const B23Node<T>* n, bool second) {
  if constexpr (B23Uses<T>::kHints) return second ? n->Hint2 : n->Hint1;
  return HintOf(second ? *n->Key2 : *n->Key1);
}
// Sets the node's key hints after its keys changed. Hints move with their keys, so that changing
// a node never reads the records it holds.
template <class T>
void SetHints(B23Node<T>* n, uint64_t hint1, uint64_t hint2) {
  if constexpr (B23Uses<T>::kHints) {
    n->Hint1 = hint1;
    n->Hint2 = hint2;
  } else {
    (void)n, (void)hint1, (void)hint2;
  }
}

// What the hint says of the candidate against a key: see QuickOrder in B23Policy.h. 0 when
// nothing can be told.
template <class T, class C>
int Quick(const C& candidate, const B23Node<T>* n, bool second) {
  if constexpr (B23Uses<T>::kHints && requires { QuickOrder(candidate, uint64_t{}); }) {
    return QuickOrder(candidate, second ? n->Hint2 : n->Hint1);
  } else {
    (void)candidate, (void)n, (void)second;
    return 0;
  }
}

// Marks a change of the node's keys or children, for the fingers that point at it.
template <class T>
void Touch(B23Node<T>* n) {
  if constexpr (B23Uses<T>::kFingers) ++n->Version;
}

// Which child of a node a descent went into.
enum class Side : unsigned char { kLeft, kMiddle, kRight };

template <class T>
B23Node<T>* ChildAt(const B23Node<T>* n, Side side) {
  return side == Side::kLeft     ? n->LeftChild
         : side == Side::kMiddle ? n->MiddleChild
                                 : n->RightChild;
}

// A node's keys and children as arrays, for the reshaping of removals and lending.
template <class T>
struct Flat {
  T* key[2] = {};
  uint64_t hint[2] = {};
  B23Node<T>* kid[3] = {};
  int keys = 0;
};
template <class T>
Flat<T> Read(const B23Node<T>* n) {
  Flat<T> f;
  f.keys = n->Key2 ? 2 : (n->Key1 ? 1 : 0);
  f.key[0] = n->Key1, f.key[1] = n->Key2;
  f.hint[0] = Hint1Of(n), f.hint[1] = Hint2Of(n);
  f.kid[0] = n->LeftChild, f.kid[1] = n->MiddleChild, f.kid[2] = n->RightChild;
  return f;
}
template <class T>
void Write(B23Node<T>* n, const Flat<T>& f) {
  n->Key1 = f.keys > 0 ? f.key[0] : nullptr;
  n->Key2 = f.keys > 1 ? f.key[1] : nullptr;
  SetHints(n, f.keys > 0 ? f.hint[0] : 0, f.keys > 1 ? f.hint[1] : 0);
  n->LeftChild = f.kid[0];
  n->MiddleChild = f.keys > 0 ? f.kid[1] : nullptr;
  n->RightChild = f.keys > 1 ? f.kid[2] : nullptr;
  Touch(n);
}
// Takes key i and child c out of the arrays.
template <class T>
void Erase(Flat<T>& f, int i, int c) {
  for (int k = i; k + 1 < f.keys; ++k) f.key[k] = f.key[k + 1], f.hint[k] = f.hint[k + 1];
  for (int k = c; k < f.keys; ++k) f.kid[k] = f.kid[k + 1];
  f.kid[f.keys] = nullptr;
  --f.keys;
}

}  // namespace b23detail
}  // namespace vt
