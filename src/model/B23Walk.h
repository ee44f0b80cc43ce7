// The walks of a 2-3 tree's nodes (B23Tree.h) in the order of its records: to read them, to
// hand them over, to free them.
#pragma once

#include "B23Node.h"
#include "Prefetch.h"

namespace vt {
namespace b23detail {

template <class T, class F>
void WalkInOrder(const B23Node<T>* n, F& action) {
  if (!n) return;
  WalkInOrder(n->LeftChild, action);
  action(*n->Key1);
  WalkInOrder(n->MiddleChild, action);
  if (n->Key2) {
    action(*n->Key2);
    WalkInOrder(n->RightChild, action);
  }
}

// The walk of the records' addresses, in order, each asked for as it is handed out; a node asks
// for its children before the walk goes down into the first.
template <class T, class F>
void WalkAddresses(const B23Node<T>* n, F& take) {
  if (!n) return;
  if (n->LeftChild) {
    Prefetch(n->LeftChild);
    Prefetch(n->MiddleChild);
    if (n->Key2) Prefetch(n->RightChild);
  }
  Prefetch(n->Key1);
  if (n->Key2) Prefetch(n->Key2);
  WalkAddresses(n->LeftChild, take);
  take(static_cast<const T*>(n->Key1));
  WalkAddresses(n->MiddleChild, take);
  if (n->Key2) {
    take(static_cast<const T*>(n->Key2));
    WalkAddresses(n->RightChild, take);
  }
}

template <class T>
void FreeNodes(B23Node<T>* n) {
  if (!n) return;
  FreeNodes(n->LeftChild);
  delete n->Key1;
  FreeNodes(n->MiddleChild);
  if (n->Key2) {
    delete n->Key2;
    FreeNodes(n->RightChild);
  }
  delete n;
}

template <class T, class F>
void DrainNodes(B23Node<T>* n, F& take) {
  if (!n) return;
  DrainNodes(n->LeftChild, take);
  take(n->Key1);
  DrainNodes(n->MiddleChild, take);
  if (n->Key2) {
    take(n->Key2);
    DrainNodes(n->RightChild, take);
  }
  delete n;
}

// Frees the nodes below n, not their records (which the caller still owns).
template <class T>
void FreeNodesOnly(B23Node<T>* n) noexcept {
  if (!n) return;
  FreeNodesOnly(n->LeftChild);
  FreeNodesOnly(n->MiddleChild);
  FreeNodesOnly(n->RightChild);
  delete n;
}

}  // namespace b23detail
}  // namespace vt
