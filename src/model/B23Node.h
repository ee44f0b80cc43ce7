// B23Node<T>: the insert-only, balanced 2-3 tree that holds the program's records (visits, hits,
// elements). The tree owns the records inserted into it and keeps them in the order of the record
// type's own predicates, which need not form a strict order: the visit order has a zone of
// tolerance, so the exact sequence of tests below decides where a record lands, and the tree's
// shape matters. Do not "simplify" the order of the tests.
//
// A record type T provides, found by argument-dependent lookup:
//   bool Before(const T& a, const T& b), bool After(const T& a, const T& b), bool Same(a, b),
//   void Merge(T& existing, T* incoming)   -- the equality hook; owns and disposes of incoming.
// InsertWith() lets a caller insert a lightweight candidate C that only becomes a T when it has to
// be placed; C provides Before(const C&, const T&), Same(const C&, const T&),
// Merge(T& existing, C&) and T* C::Materialize(). Insert() is InsertWith() on an owned T.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "FixedPool.h"

namespace vt {

// A record type may give each record a 64-bit hint of its place in the order, by
// `uint64_t OrderHint(const T&)`; nodes then keep their keys' hints beside the key pointers, and a
// candidate with `int QuickOrder(const C&, uint64_t hint)` can often settle a step of the descent
// without reading the record. QuickOrder's contract: a result below 0 means Before holds (and Same
// does not), above 0 that neither Before nor Same holds, 0 that the hint does not tell.
// A hint must never change while its record is in a tree.
template <class T>
concept HasOrderHint = requires(const T& t) {
  { OrderHint(t) } -> std::same_as<uint64_t>;
};

template <class T, bool = HasOrderHint<T>>
struct B23KeyHints {};
template <class T>
struct B23KeyHints<T, true> {
  uint64_t Hint1 = 0;
  uint64_t Hint2 = 0;
  // How often the node has split. Hinted trees are the big ones a loader searches again and
  // again; it may keep a node as a place to resume from as long as the node has not split.
  uint32_t Splits = 0;
  // How often its keys or children have changed: a descent that went through a node takes the
  // same step there again while the count stands and its tests come out the same.
  uint32_t Changes = 0;
};

template <class T>
struct B23Node : B23KeyHints<T> {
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
// The node's key hints; 0 where there are none.
template <class T>
uint64_t Hint1Of(const B23Node<T>* n) {
  if constexpr (HasOrderHint<T>) return n->Hint1;
  return 0;
}
template <class T>
uint64_t Hint2Of(const B23Node<T>* n) {
  if constexpr (HasOrderHint<T>) return n->Hint2;
  return 0;
}
// Sets the node's key hints after its keys changed. Hints move with their keys, so that changing
// a node never reads the records it holds.
template <class T>
void SetHints(B23Node<T>* n, uint64_t hint1, uint64_t hint2) {
  if constexpr (HasOrderHint<T>) {
    n->Hint1 = hint1;
    n->Hint2 = hint2;
  } else {
    (void)n, (void)hint1, (void)hint2;
  }
}

// What the hint says of the candidate against a key: see HasOrderHint. 0 when nothing can be told.
template <class T, class C>
int Quick(const C& candidate, const B23Node<T>* n, bool second) {
  if constexpr (HasOrderHint<T> && requires { QuickOrder(candidate, uint64_t{}); }) {
    return QuickOrder(candidate, second ? n->Hint2 : n->Hint1);
  } else {
    (void)candidate, (void)n, (void)second;
    return 0;
  }
}

// What a descent hands back to its parent: a record to place, its hint, and its right-hand
// subtree.
template <class T>
struct Carry {
  T* record = nullptr;
  uint64_t hint = 0;
  B23Node<T>* subtree = nullptr;
};

// Which child of a node a descent went into.
enum class Side : unsigned char { kLeft, kMiddle, kRight };

// Where a new record goes in the leaf it reached: by comparison with the leaf's keys.
template <class T>
Side LeafSide(const T& r, const B23Node<T>* n) {
  if (!n->Key2) return After(r, *n->Key1) ? Side::kMiddle : Side::kLeft;
  if (Before(r, *n->Key1)) return Side::kLeft;
  return Before(r, *n->Key2) ? Side::kMiddle : Side::kRight;
}

// Places the record r, with its right-hand subtree, that comes up from the child on `side`. For a
// record carried up a split the side it came from decides, not a comparison with the node's keys:
// Absorb can move a visit's first time so that a visit carried up lies in the tolerance zone of a
// key, and a comparison would then put it and its subtree on the wrong side of that key, leaving
// visits where their searches never look. Where the order is strict, side and comparison agree.
template <class T>
Carry<T> Place(B23Node<T>* n, Carry<T> c, Side side) {
  if constexpr (HasOrderHint<T>) ++n->Changes;
  T* r = c.record;
  uint64_t h1 = Hint1Of(n), h2 = Hint2Of(n);
  if (!n->Key2) {
    if (side != Side::kLeft) {
      n->Key2 = r;
      n->RightChild = c.subtree;
      SetHints(n, h1, c.hint);
    } else {
      n->Key2 = n->Key1;
      n->Key1 = r;
      n->RightChild = n->MiddleChild;
      n->MiddleChild = c.subtree;
      SetHints(n, c.hint, h1);
    }
    return {};
  }
  auto* x = new B23Node<T>;
  Carry<T> up{nullptr, 0, x};
  if (side == Side::kLeft) {
    up.record = n->Key1;
    up.hint = h1;
    n->Key1 = r;
    x->LeftChild = n->MiddleChild;
    x->Key1 = n->Key2;
    x->MiddleChild = n->RightChild;
    n->MiddleChild = c.subtree;
    SetHints(n, c.hint, 0);
    SetHints(x, h2, 0);
  } else if (side == Side::kMiddle) {
    up.record = r;
    up.hint = c.hint;
    x->LeftChild = c.subtree;
    x->Key1 = n->Key2;
    x->MiddleChild = n->RightChild;
    SetHints(n, h1, 0);
    SetHints(x, h2, 0);
  } else {
    up.record = n->Key2;
    up.hint = h2;
    x->LeftChild = n->RightChild;
    x->Key1 = r;
    x->MiddleChild = c.subtree;
    SetHints(n, h1, 0);
    SetHints(x, c.hint, 0);
  }
  n->Key2 = nullptr;
  n->RightChild = nullptr;
  if constexpr (HasOrderHint<T>) ++n->Splits;
  return up;
}

// One step of a descent at a node below the root, where Before is tested first: either the key
// the candidate is Same as, or the child to go on with.
template <class T>
struct Step {
  T* same;
  Side side;
};
template <class T, class C>
Step<T> StepAt(const C& candidate, B23Node<T>* n) {
  int q1 = Quick(candidate, n, false);
  // The records decide this step (no hint could tell): have the second record and the children
  // fetched while the first is compared.
  if (q1 == 0) {
    __builtin_prefetch(n->Key2);
    __builtin_prefetch(n->LeftChild);
    __builtin_prefetch(n->MiddleChild);
    __builtin_prefetch(n->RightChild);
  }
  if (q1 < 0 || (q1 == 0 && Before(candidate, *n->Key1))) return {nullptr, Side::kLeft};
  if (q1 == 0 && Same(candidate, *n->Key1)) return {n->Key1, Side::kLeft};
  int q2 = 0;
  if (!n->Key2 || (q2 = Quick(candidate, n, true)) < 0 ||
      (q2 == 0 && Before(candidate, *n->Key2))) {
    return {nullptr, Side::kMiddle};
  }
  if (q2 == 0 && Same(candidate, *n->Key2)) return {n->Key2, Side::kLeft};
  return {nullptr, Side::kRight};
}

template <class T>
B23Node<T>* ChildAt(const B23Node<T>* n, Side side) {
  return side == Side::kLeft     ? n->LeftChild
         : side == Side::kMiddle ? n->MiddleChild
                                 : n->RightChild;
}

// The candidate form of an owned record: placing it places the record itself.
template <class T>
struct Owned {
  T* record;
  T* Materialize() { return record; }
};
template <class T>
bool Before(const Owned<T>& c, const T& b) {
  return Before(*c.record, b);
}
template <class T>
bool Same(const Owned<T>& c, const T& b) {
  return Same(*c.record, b);
}
template <class T>
void Merge(T& existing, Owned<T>& c) {
  Merge(existing, c.record);
}
template <class T>
requires requires(const T& t) {
  QuickOrder(t, uint64_t{});
}
int QuickOrder(const Owned<T>& c, uint64_t hint) {
  return QuickOrder(*c.record, hint);
}

}  // namespace b23detail

// Inserts the candidate. Returns the record that now stands for it: the newly placed record, or
// the existing record it merged into.
template <class T, class C>
T* InsertWith(C& candidate, B23Node<T>*& tree) {
  using namespace b23detail;
  if (!tree) {
    tree = new B23Node<T>;
    tree->Key1 = candidate.Materialize();
    SetHints(tree, HintOf(*tree->Key1), 0);
    return tree->Key1;
  }
  // The nodes the descent went through, root first, and the child it took at each.
  constexpr int kMaxDepth = 64;  // a 2-3 tree of 64 levels holds over 2^63 records
  B23Node<T>* nodes[kMaxDepth];
  Side sides[kMaxDepth];
  nodes[0] = tree;
  // The root tests Same before Before; every node below tests Before first.
  if (Quick(candidate, tree, false) == 0 && Same(candidate, *tree->Key1)) {
    Merge(*tree->Key1, candidate);
    return tree->Key1;
  }
  if (tree->Key2 && Quick(candidate, tree, true) == 0 && Same(candidate, *tree->Key2)) {
    Merge(*tree->Key2, candidate);
    return tree->Key2;
  }
  // Walk down; at the root this re-tests Same, which is harmless: the predicates are pure.
  int d = 0;
  for (B23Node<T>* n = tree;;) {
    Step<T> step = StepAt(candidate, n);
    if (step.same) {
      Merge(*step.same, candidate);
      return step.same;
    }
    sides[d] = step.side;
    B23Node<T>* child = ChildAt(n, step.side);
    if (!child) break;
    nodes[++d] = n = child;
  }
  // A leaf was reached: place the new record there, splitting upward as far as needed.
  T* placed = candidate.Materialize();
  Carry<T> c{placed, HintOf(*placed), nullptr};
  c = Place(nodes[d], c, LeafSide(*placed, nodes[d]));
  for (--d; d >= 0 && c.record; --d) c = Place(nodes[d], c, sides[d]);
  if (c.record) {
    auto* root = new B23Node<T>;
    root->LeftChild = tree;
    root->Key1 = c.record;
    root->MiddleChild = c.subtree;
    SetHints(root, c.hint, 0);
    tree = root;
  }
  return placed;
}

// Goes on with a candidate's descent from `start`, a node below the root on the path the
// candidate's own descent from the root would take, where every node above has settled the
// candidate's direction without Same holding. Merges the candidate where the descent meets its
// equal and returns that record; returns nullptr, having changed nothing, when the candidate
// would be placed as new: the caller then inserts it from the root.
//
// The trail is told of every node the descent leaves and the side it leaves by, before it goes
// on; the default one keeps nothing.
struct NoTrail {
  template <class T>
  void Went(const B23Node<T>*, b23detail::Side) {}
};
template <class T, class C, class Trail = NoTrail>
T* MergeFrom(C& candidate, B23Node<T>* start, Trail&& trail = {}) {
  for (B23Node<T>* n = start; n;) {
    b23detail::Step<T> step = b23detail::StepAt(candidate, n);
    if (step.same) {
      Merge(*step.same, candidate);
      return step.same;
    }
    trail.Went(n, step.side);
    n = b23detail::ChildAt(n, step.side);
  }
  return nullptr;
}

// Owns `record`; may destroy it through the type's equality hook.
template <class T>
T* Insert(T* record, B23Node<T>*& tree) {
  b23detail::Owned<T> owned{record};
  return InsertWith(owned, tree);
}

template <class T, class F>
void WalkInOrder(const B23Node<T>* n, F&& action) {
  if (!n) return;
  WalkInOrder(n->LeftChild, action);
  action(*n->Key1);
  WalkInOrder(n->MiddleChild, action);
  if (n->Key2) {
    action(*n->Key2);
    WalkInOrder(n->RightChild, action);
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

// Destroys every record and node; the tree is empty afterwards.
template <class T>
void FreeAll(B23Node<T>*& tree) {
  FreeNodes(tree);
  tree = nullptr;
}

// Hands every record, in ascending order, to `take` (which owns it from then on) and releases the
// nodes; the tree is empty afterwards.
template <class T, class F>
void DrainInOrder(B23Node<T>*& tree, F&& take) {
  struct Walk {
    F& take;
    void operator()(B23Node<T>* n) {
      if (!n) return;
      (*this)(n->LeftChild);
      take(n->Key1);
      (*this)(n->MiddleChild);
      if (n->Key2) {
        take(n->Key2);
        (*this)(n->RightChild);
      }
      delete n;
    }
  };
  B23Node<T>* root = tree;
  tree = nullptr;
  Walk{take}(root);
}

template <class T>
size_t RecordCount(const B23Node<T>* tree) {
  size_t n = 0;
  WalkInOrder(tree, [&n](const T&) { ++n; });
  return n;
}

}  // namespace vt
