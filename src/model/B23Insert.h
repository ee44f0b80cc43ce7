// The insertion into a 2-3 tree (B23Tree.h): a candidate's descent from the root, placing a new
// record in a leaf and splitting upward, or lending a key to a sibling instead of a split.
#pragma once

#include <cstdint>

#include "B23Node.h"

namespace vt {
namespace b23detail {

// What a descent hands back to its parent: a record to place, its hint, and its right-hand
// subtree.
template <class T>
struct Carry {
  T* record = nullptr;
  uint64_t hint = 0;
  B23Node<T>* subtree = nullptr;
};

// Where a new record goes in the leaf it reached: by comparison with the leaf's keys.
template <class T>
Side LeafSide(const T& r, const B23Node<T>* n) {
  if (!n->Key2) return After(r, *n->Key1) ? Side::kMiddle : Side::kLeft;
  if (Before(r, *n->Key1)) return Side::kLeft;
  return Before(r, *n->Key2) ? Side::kMiddle : Side::kRight;
}

// The new nodes an insertion's splits need, taken before the tree changes: running out of memory
// then leaves the tree as it was.
template <class T>
class SpareNodes {
 public:
  SpareNodes() = default;
  SpareNodes(const SpareNodes&) = delete;
  SpareNodes& operator=(const SpareNodes&) = delete;
  ~SpareNodes() {
    while (count_ > 0) delete nodes_[--count_];
  }
  void Reserve(int count) {
    while (count_ < count) nodes_[count_++] = new B23Node<T>;
  }
  B23Node<T>* Take() { return nodes_[--count_]; }

 private:
  B23Node<T>* nodes_[66];
  int count_ = 0;
};

// Places the record r, with its right-hand subtree, that comes up from the child on `side`. For a
// record carried up a split the side it came from decides, not a comparison with the node's keys:
// Absorb can move a visit's first time so that a visit carried up lies in the tolerance zone of a
// key, and a comparison would then put it and its subtree on the wrong side of that key, leaving
// visits where their searches never look. Where the order is strict, side and comparison agree.
template <class T>
Carry<T> Place(B23Node<T>* n, Carry<T> c, Side side, SpareNodes<T>& spare) {
  Touch(n);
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
  B23Node<T>* x = spare.Take();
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
  return up;
}

// One step of a descent at a node below the root, where Before is tested first: either the key
// the candidate is Same as, or the child to go on with.
template <class T>
struct Step {
  T* same;
  Side side;
};
// Where the candidate stands to a key: below 0 Before it, 0 Same as it, above 0 neither. A
// candidate whose order tells all three in one comparison (a function Placement) saves the second.
template <class C, class T>
int PlaceAt(const C& candidate, const T& key) {
  if constexpr (b23switch::kPlacement && requires { Placement(candidate, key); }) {
    return Placement(candidate, key);
  } else {
    if (Before(candidate, key)) return -1;
    return Same(candidate, key) ? 0 : 1;
  }
}

template <class T, class C>
Step<T> StepAt(const C& candidate, B23Node<T>* n) {
  const int q1 = Quick(candidate, n, false);
  if (q1 < 0) return {nullptr, Side::kLeft};
  if (q1 == 0) {
    const int p = PlaceAt(candidate, *n->Key1);
    if (p < 0) return {nullptr, Side::kLeft};
    if (p == 0) return {n->Key1, Side::kLeft};
  }
  if (!n->Key2) return {nullptr, Side::kMiddle};
  const int q2 = Quick(candidate, n, true);
  if (q2 < 0) return {nullptr, Side::kMiddle};
  if (q2 == 0) {
    const int p = PlaceAt(candidate, *n->Key2);
    if (p < 0) return {nullptr, Side::kMiddle};
    if (p == 0) return {n->Key2, Side::kLeft};
  }
  return {nullptr, Side::kRight};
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
template <JoinsSame T>
int Nearness(const Owned<T>& c, const T& key) {
  return Nearness(*c.record, key);
}
template <JoinsSame T>
bool Widens(const T& existing, const Owned<T>& c) {
  return Widens(existing, *c.record);
}

// Where the candidate stands to a key, for the search of the records it is Same with: the hint
// settles it where it can, as in a descent.
template <class T, class C>
int NearnessAt(const C& candidate, const B23Node<T>* n, bool second) {
  int q = Quick(candidate, n, second);
  if (q != 0) return q < 0 ? 1 : -1;
  return Nearness(candidate, second ? *n->Key2 : *n->Key1);
}

// A full node that a record comes to, with its children, may hand a key through its parent to a
// sibling that holds one key, instead of splitting: the walk stays as it was, and the tree keeps
// fewer nodes. Records that arrive in order (hosts in ascending order, times of one visitor) would
// otherwise leave nearly every node with one key. Only trees whose policy says so lend (the
// visit tree and the hit trees, which hold nearly all of a log's nodes).
//
// Whether the child of `parent` on `side` has a sibling with one key, and which (preferring the
// left one, where records that arrive in ascending order leave room).
template <class T>
bool SiblingWithRoom(const B23Node<T>* parent, Side side, Side& sibling) {
  if constexpr (!B23Uses<T>::kLending) {
    (void)parent, (void)side, (void)sibling;
    return false;
  } else {
    if (side == Side::kMiddle || side == Side::kRight) {
      Side left = side == Side::kMiddle ? Side::kLeft : Side::kMiddle;
      if (!ChildAt(parent, left)->Key2) {
        sibling = left;
        return true;
      }
    }
    if (side == Side::kLeft || (side == Side::kMiddle && parent->Key2)) {
      Side right = side == Side::kLeft ? Side::kMiddle : Side::kRight;
      if (!ChildAt(parent, right)->Key2) {
        sibling = right;
        return true;
      }
    }
    return false;
  }
}

// The three keys and four children of the full node n once the record c, coming up from the child
// on `side` (or, at a leaf, going there), is in.
template <class T>
struct Overfull {
  T* key[3];
  uint64_t hint[3];
  B23Node<T>* kid[4];
};
template <class T>
Overfull<T> WithCarry(const B23Node<T>* n, const Carry<T>& c, Side side) {
  Overfull<T> o{{n->Key1, n->Key2, nullptr},
                {Hint1Of(n), Hint2Of(n), 0},
                {n->LeftChild, n->MiddleChild, n->RightChild, nullptr}};
  const int at = static_cast<int>(side);
  for (int i = 2; i > at; --i) o.key[i] = o.key[i - 1], o.hint[i] = o.hint[i - 1];
  for (int i = 3; i > at + 1; --i) o.kid[i] = o.kid[i - 1];
  o.key[at] = c.record, o.hint[at] = c.hint, o.kid[at + 1] = c.subtree;
  return o;
}

// Places c in the full node n, the child of `parent` on `side`, by moving n's first key (with its
// left child) to the sibling on the left or its last key (with its right child) to the sibling on
// the right, through the parent's key between them.
template <class T>
void Lend(B23Node<T>* parent, Side side, B23Node<T>* n, const Carry<T>& c, Side carrySide,
          Side siblingSide) {
  Overfull<T> o = WithCarry(n, c, carrySide);
  B23Node<T>* sibling = ChildAt(parent, siblingSide);
  Flat<T> p = Read(parent), s = Read(sibling), m;
  m.keys = 2;
  if (siblingSide < side) {
    const int sep = static_cast<int>(siblingSide);
    s.key[1] = p.key[sep], s.hint[1] = p.hint[sep], s.kid[2] = o.kid[0];
    p.key[sep] = o.key[0], p.hint[sep] = o.hint[0];
    for (int i = 0; i < 2; ++i) m.key[i] = o.key[i + 1], m.hint[i] = o.hint[i + 1];
    for (int i = 0; i < 3; ++i) m.kid[i] = o.kid[i + 1];
  } else {
    const int sep = static_cast<int>(side);
    s.key[1] = s.key[0], s.hint[1] = s.hint[0];
    s.key[0] = p.key[sep], s.hint[0] = p.hint[sep];
    s.kid[2] = s.kid[1], s.kid[1] = s.kid[0], s.kid[0] = o.kid[3];
    p.key[sep] = o.key[2], p.hint[sep] = o.hint[2];
    for (int i = 0; i < 2; ++i) m.key[i] = o.key[i], m.hint[i] = o.hint[i];
    for (int i = 0; i < 3; ++i) m.kid[i] = o.kid[i];
  }
  s.keys = 2;
  Write(sibling, s);
  Write(parent, p);
  Write(n, m);
}

// Merges a candidate where its descent met its equal, or lets a candidate be placed.
template <class T>
struct PlainLanding {
  template <class C>
  T* Land(T& same, C& candidate) {
    Merge(same, candidate);
    return &same;
  }
  template <class C>
  T* BeforePlacing(C&) {
    return nullptr;
  }
};

// Inserts the candidate below `root`. Returns the record that now stands for it: the newly
// placed record, or the existing record it merged into. `landing` merges where the descent meets
// an equal, and may take the candidate in before it is placed (a non-null record). When memory
// runs out (std::bad_alloc from Materialize or from a new node) the tree is left as it was; a
// Merge that throws must leave its record whole.
template <class T, class C, class Landing = PlainLanding<T>>
T* InsertWith(C& candidate, B23Node<T>*& root, Landing&& landing = {}) {
  if (!root) {
    SpareNodes<T> spare;
    spare.Reserve(1);
    T* placed = candidate.Materialize();
    root = spare.Take();
    root->Key1 = placed;
    SetHints(root, HintOf(*placed), 0);
    return placed;
  }
  // The nodes the descent went through, root first, and the child it took at each.
  constexpr int kMaxDepth = 64;  // a 2-3 tree of 64 levels holds over 2^63 records
  B23Node<T>* nodes[kMaxDepth];
  Side sides[kMaxDepth];
  nodes[0] = root;
  // The root tests Same before Before; every node below tests Before first.
  if (Quick(candidate, root, false) == 0 && Same(candidate, *root->Key1))
    return landing.Land(*root->Key1, candidate);
  if (root->Key2 && Quick(candidate, root, true) == 0 && Same(candidate, *root->Key2))
    return landing.Land(*root->Key2, candidate);
  // Walk down; at the root this re-tests Same, which is harmless: the predicates are pure.
  int d = 0;
  for (B23Node<T>* n = root;;) {
    Step<T> step = StepAt(candidate, n);
    if (step.same) return landing.Land(*step.same, candidate);
    sides[d] = step.side;
    B23Node<T>* child = ChildAt(n, step.side);
    if (!child) break;
    nodes[++d] = n = child;
  }
  if (T* taken = landing.BeforePlacing(candidate)) return taken;
  // A leaf was reached: place the new record there, splitting upward as far as needed. Every full
  // node from the leaf up splits, until one whose sibling has room takes a key from it (where the
  // tree lends), and a new root comes when all of them are full.
  int splits = 0, lendAt = -1;
  Side lendTo = Side::kLeft;
  for (int k = d; k >= 0 && nodes[k]->Key2; --k, ++splits) {
    if (k > 0 && SiblingWithRoom(nodes[k - 1], sides[k - 1], lendTo)) {
      lendAt = k;
      break;
    }
  }
  SpareNodes<T> spare;
  spare.Reserve(lendAt < 0 && splits > d ? splits + 1 : splits);
  T* placed = candidate.Materialize();
  Carry<T> c{placed, HintOf(*placed), nullptr};
  Side side = LeafSide(*placed, nodes[d]);
  for (; d >= 0 && c.record; --d) {
    if (d == lendAt) {
      Lend(nodes[d - 1], sides[d - 1], nodes[d], c, side, lendTo);
      return placed;
    }
    c = Place(nodes[d], c, side, spare);
    if (d > 0) side = sides[d - 1];
  }
  if (c.record) {
    B23Node<T>* top = spare.Take();
    top->LeftChild = root;
    top->Key1 = c.record;
    top->MiddleChild = c.subtree;
    SetHints(top, c.hint, 0);
    root = top;
  }
  return placed;
}

}  // namespace b23detail
}  // namespace vt
