// B23Tree<T>: the balanced 2-3 tree that holds the program's records (visits, hits,
// elements), made of B23Node<T>s that only the model reads. The tree owns the records inserted
// into it and keeps them in the order of the record
// type's own predicates, which need not form a strict order: the visit order has a zone of
// tolerance, so the exact sequence of tests below decides where a record lands, and the tree's
// shape matters. Do not "simplify" the order of the tests.
//
// A record type T provides, found by argument-dependent lookup:
//   bool Before(const T& a, const T& b), bool After(const T& a, const T& b), bool Same(a, b),
//   void Merge(T& existing, T* incoming)   -- the equality hook; owns and disposes of incoming.
// B23Tree::InsertWith() lets a caller insert a lightweight candidate C that only becomes a T when
// it has to be placed; C provides Before(const C&, const T&), Same(const C&, const T&), Merge(T&
// existing, C&) and T* C::Materialize(). Insert() is InsertWith() on an owned T.
//
// A record type may also ask the tree to keep no two records for which Same holds, however the
// records arrive: it then provides Join(T& kept, T* other) (owns and disposes of other), and its
// candidates int Nearness(const C&, const T& key), which sorts a key against the records the
// candidate is Same with (below 0: the key goes before all of them, above 0: after, 0: the
// candidate is Same with it), and bool Widens(const T& existing, const C&): whether merging the
// candidate changes what existing is Same with. Records are then only ever Same with neighbours in
// the walk (see B23Tree::Land).
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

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

// Record types whose trees join records that become Same (see the top of this file).
template <class T>
concept JoinsSame = requires(T& kept, T* other) {
  Join(kept, other);
};

template <class T, bool = HasOrderHint<T>>
struct B23KeyHints {};
template <class T>
struct B23KeyHints<T, true> {
  uint64_t Hint1 = 0;
  uint64_t Hint2 = 0;
  // How often its keys or children have changed. Hinted trees are the big ones a loader searches
  // again and again; a finger or a path (see B23Tree) into one holds while the versions of its
  // nodes stand. 32 bits a node: coming round takes over four billion changes of one node.
  uint32_t Version = 0;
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

// Nodes kept for building a tree (see B23Tree::FromInOrder), linked through LeftChild; what is
// left is freed with the stock.
template <class T>
class B23NodeStock {
 public:
  B23NodeStock() = default;
  B23NodeStock(const B23NodeStock&) = delete;
  B23NodeStock& operator=(const B23NodeStock&) = delete;
  ~B23NodeStock() { Release(); }

  size_t size() const { return count_; }
  void Give(B23Node<T>* n) noexcept {
    n->LeftChild = top_;
    top_ = n;
    if (count_++ == 0) bottom_ = n;
  }
  // A node as new; the stock must not be empty.
  B23Node<T>* Take() noexcept {
    B23Node<T>* n = top_;
    top_ = n->LeftChild;
    if (--count_ == 0) bottom_ = nullptr;
    *n = B23Node<T>();
    return n;
  }
  // Makes new nodes until the stock holds `count`; throws std::bad_alloc.
  void Reserve(size_t count) {
    while (count_ < count) Give(new B23Node<T>);
  }
  // Takes over the nodes of `other`.
  void Splice(B23NodeStock& other) noexcept {
    if (other.count_ == 0) return;
    other.bottom_->LeftChild = top_;
    if (count_ == 0) bottom_ = other.bottom_;
    top_ = other.top_;
    count_ += other.count_;
    other.top_ = other.bottom_ = nullptr;
    other.count_ = 0;
  }
  void Release() noexcept {
    while (count_ > 0) delete Take();
  }

 private:
  B23Node<T>* top_ = nullptr;
  B23Node<T>* bottom_ = nullptr;
  size_t count_ = 0;
};

// Records in ascending order with their hints, as a dismantled tree leaves them (see
// B23Tree::Unbuild): two a node, in Key1 and Key2 with their hints, linked through LeftChild. It
// owns the records it holds.
template <class T>
class B23Chain {
 public:
  B23Chain() = default;
  B23Chain(const B23Chain&) = delete;
  B23Chain& operator=(const B23Chain&) = delete;
  ~B23Chain() {
    B23NodeStock<T> spent;
    while (!empty()) delete Pop(spent);
  }

  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  T* Front() const { return second_ ? head_->Key2 : head_->Key1; }
  uint64_t FrontHint() const {
    if constexpr (HasOrderHint<T>) return second_ ? head_->Hint2 : head_->Hint1;
    return 0;
  }
  // Hands the first record over to the caller; a node whose records are all taken goes to
  // `spent`.
  T* Pop(B23NodeStock<T>& spent) noexcept {
    T* record = Front();
    --count_;
    if (second_ || !head_->Key2) {
      B23Node<T>* done = head_;
      head_ = done->LeftChild;
      if (!head_) tail_ = nullptr;
      // The chain's nodes lie where the tree's were: the one after the next is asked for now.
      if (head_) __builtin_prefetch(head_->LeftChild);
      spent.Give(done);
      second_ = false;
    } else {
      second_ = true;
    }
    return record;
  }
  // Adds a record after the last, in a node of `spare` when the last node is full.
  void Append(T* record, uint64_t hint, B23NodeStock<T>& spare) noexcept {
    ++count_;
    if (tail_ && !tail_->Key2) {
      tail_->Key2 = record;
      if constexpr (HasOrderHint<T>) tail_->Hint2 = hint;
      return;
    }
    B23Node<T>* n = spare.Take();
    n->Key1 = record;
    if constexpr (HasOrderHint<T>) n->Hint1 = hint;
    (tail_ ? tail_->LeftChild : head_) = n;
    tail_ = n;
  }

 private:
  B23Node<T>* head_ = nullptr;
  B23Node<T>* tail_ = nullptr;
  bool second_ = false;  // the head's first record is taken
  size_t count_ = 0;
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

template <class T>
Carry<T> Place(B23Node<T>* n, Carry<T> c, Side side, SpareNodes<T>& spare) {
  if constexpr (HasOrderHint<T>) ++n->Version;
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
template <class T, class C>
Step<T> StepAt(const C& candidate, B23Node<T>* n) {
  int q1 = Quick(candidate, n, false);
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

template <class T>
void Touch(B23Node<T>* n) {
  if constexpr (HasOrderHint<T>) ++n->Version;
}

// A node's keys and children as arrays, for the reshaping of removals.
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

// A full node that a record comes to, with its children, may hand a key through its parent to a
// sibling that holds one key, instead of splitting: the walk stays as it was, and the tree keeps
// fewer nodes. Records that arrive in order (hosts in ascending order, times of one visitor) would
// otherwise leave nearly every node with one key. Only hinted trees lend: they are the big ones,
// and the small trees keep the plain shape their walks and tests know.
//
// Whether the child of `parent` on `side` has a sibling with one key, and which (preferring the
// left one, where records that arrive in ascending order leave room).
template <class T>
bool SiblingWithRoom(const B23Node<T>* parent, Side side, Side& sibling) {
  if constexpr (!HasOrderHint<T>) {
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
  // node from the leaf up splits, until one whose sibling has room takes a key from it (hinted
  // trees), and a new root comes when all of them are full.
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

// Asks for a record. One whose size is not a whole number of cache lines (a visit's 56 bytes)
// often spans two lines: both are asked for.
template <class T>
void PrefetchRecord(const T* record) {
  __builtin_prefetch(record);
  __builtin_prefetch(reinterpret_cast<const char*>(record) + sizeof(T) - 1);
}

// The same walk, asking for a node's keys and lower children as soon as the node is reached, so
// that their reads overlap with the walk of its left subtree.
template <class T, class F>
void WalkInOrderAhead(const B23Node<T>* n, F& action) {
  if (!n) return;
  PrefetchRecord(n->Key1);
  __builtin_prefetch(n->MiddleChild);
  if (n->Key2) {
    PrefetchRecord(n->Key2);
    __builtin_prefetch(n->RightChild);
  }
  WalkInOrderAhead(n->LeftChild, action);
  action(*n->Key1);
  WalkInOrderAhead(n->MiddleChild, action);
  if (n->Key2) {
    action(*n->Key2);
    WalkInOrderAhead(n->RightChild, action);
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

// The least and most records a 2-3 tree of `height` levels holds: 2^h - 1 and 3^h - 1.
inline size_t FewestRecords(int height) {
  return (size_t(1) << height) - 1;
}
inline size_t MostRecords(int height) {
  size_t n = 1;
  for (int i = 0; i < height; ++i) n *= 3;
  return n - 1;
}

// How a node of `height` levels (above the leaves) splits n records: as evenly as it can between
// two children, or three when two would be too few for all of them, so every leaf lies at the
// same depth. `right` is meaningful only with two keys.
struct InOrderSplit {
  bool twoKeys;
  size_t left, middle, right;
};
inline InOrderSplit SplitForBuild(size_t n, int height) {
  if (n <= 2 * MostRecords(height - 1) + 1) {
    size_t left = (n - 1) / 2;
    return {false, left, n - left - 1, 0};
  }
  size_t each = (n - 2) / 3, rest = (n - 2) % 3;
  size_t left = each + (rest > 0), middle = each + (rest > 1);
  return {true, left, middle, n - left - middle - 2};
}

// A tree of `height` levels over the n records that `next` gives in ascending order (each call
// the next record and its hint), with n within what that height holds; its nodes come from `make`
// and split as SplitForBuild says. The records are taken in the order of a walk: a node's left
// subtree, its key, its middle subtree... If `make` throws, the nodes made so far are freed; the
// records taken are still the caller's.
template <class T, class Next, class Make>
B23Node<T>* BuildInOrder(Next& next, Make& make, size_t n, int height) {
  B23Node<T>* node = make();
  if (height == 1) {
    auto [first, hint1] = next();
    node->Key1 = first;
    uint64_t hint2 = 0;
    if (n == 2) std::tie(node->Key2, hint2) = next();
    SetHints(node, hint1, hint2);
    return node;
  }
  try {
    InOrderSplit split = SplitForBuild(n, height);
    uint64_t hint1 = 0, hint2 = 0;
    node->LeftChild = BuildInOrder<T>(next, make, split.left, height - 1);
    std::tie(node->Key1, hint1) = next();
    node->MiddleChild = BuildInOrder<T>(next, make, split.middle, height - 1);
    if (split.twoKeys) {
      std::tie(node->Key2, hint2) = next();
      node->RightChild = BuildInOrder<T>(next, make, split.right, height - 1);
    }
    SetHints(node, hint1, hint2);
  } catch (...) {
    FreeNodesOnly(node);
    throw;
  }
  return node;
}

// The nodes BuildInOrder makes for n records in `height` levels. Subtrees of one level differ in
// size by little, so few sizes recur: `known` keeps their counts.
inline size_t NodesInOrder(size_t n, int height, std::map<std::pair<size_t, int>, size_t>& known) {
  if (height == 1) return 1;
  auto found = known.find({n, height});
  if (found != known.end()) return found->second;
  InOrderSplit split = SplitForBuild(n, height);
  size_t count = 1 + NodesInOrder(split.left, height - 1, known) +
                 NodesInOrder(split.middle, height - 1, known);
  if (split.twoKeys) count += NodesInOrder(split.right, height - 1, known);
  known.emplace(std::make_pair(n, height), count);
  return count;
}

// The walk of BuildInOrder's takes and records, counting the most nodes ever taken beyond those
// that chains giving back a node for every two records have given.
struct StockCount {
  size_t chains;
  size_t taken = 0, records = 0, most = 0;
  void Take() {
    ++taken;
    size_t given = records > chains ? (records - chains + 1) / 2 : 0;
    if (taken > given && taken - given > most) most = taken - given;
  }
};
inline void CountInOrder(size_t n, int height, StockCount& count) {
  count.Take();
  if (height == 1) {
    count.records += n;
    return;
  }
  InOrderSplit split = SplitForBuild(n, height);
  CountInOrder(split.left, height - 1, count);
  ++count.records;
  CountInOrder(split.middle, height - 1, count);
  if (split.twoKeys) {
    ++count.records;
    CountInOrder(split.right, height - 1, count);
  }
}

// Takes the subtree at n apart in the order of a walk without allocating: each node is read and
// handed to `spare` as soon as it is reached, before any of its keys is placed, and every record
// goes to the end of `chain`, which takes its nodes from `spare`. A node holds two records of the
// chain and at least one key was read from every node handed over, so `spare` never runs dry.
template <class T>
void UnbuildNodes(B23Node<T>* n, B23Chain<T>& chain, B23NodeStock<T>& spare) noexcept {
  if (!n) return;
  B23Node<T> copy = *n;
  spare.Give(n);
  UnbuildNodes(copy.LeftChild, chain, spare);
  chain.Append(copy.Key1, Hint1Of(&copy), spare);
  UnbuildNodes(copy.MiddleChild, chain, spare);
  if (copy.Key2) {
    chain.Append(copy.Key2, Hint2Of(&copy), spare);
    UnbuildNodes(copy.RightChild, chain, spare);
  }
}

// Each tree's fingers carry the tree's epoch, which changes whenever nodes may have gone (a
// removal, a clear, a move), so that no finger outlives its node.
inline std::atomic<uint32_t> nextEpoch{1};
inline uint32_t NewEpoch() {
  return nextEpoch.fetch_add(1, std::memory_order_relaxed);
}
// Only hinted trees hand out fingers, so only they keep an epoch; other trees (a visit's hits, by
// the million) spend no bytes on it.
template <class T, bool = HasOrderHint<T>>
struct Epoch {
  void Renew() {}
};
template <class T>
struct Epoch<T, true> {
  uint32_t value = NewEpoch();
  void Renew() { value = NewEpoch(); }
};

}  // namespace b23detail

template <class T>
class B23Tree;

// A place in a hinted tree to resume searches from: a node and its version when the place was
// taken. Only the tree that handed it out may be asked about it; it then tells whether the place
// still holds. An empty finger holds nowhere.
template <class T>
class B23Finger {
 public:
  B23Finger() = default;
  bool empty() const { return node_ == nullptr; }

 private:
  friend class B23Tree<T>;
  B23Finger(B23Node<T>* node, uint32_t version, uint32_t epoch)
      : node_(node), version_(version), epoch_(epoch) {}
  B23Node<T>* node_ = nullptr;
  uint32_t version_ = 0;
  uint32_t epoch_ = 0;
};

// The way a descent went below a finger, so that a later descent that would take the same steps
// can start where it ended. It holds while no node on it has changed; the tree checks that.
template <class T>
class B23Path {
 public:
  void Drop() { steps_ = kUnusable; }

 private:
  friend class B23Tree<T>;
  static constexpr uint8_t kMaxSteps = 16;  // two bits a step in sides_
  static constexpr uint8_t kUnusable = 255;
  uint32_t sides_ = 0;
  uint8_t steps_ = kUnusable;
  uint64_t versions_ = 0;  // the sum of the versions of the nodes it leaves
};

// Told nothing of a descent's steps.
struct B23NoWatch {
  void Restarted() {}
  template <class T>
  void Passed(const T*, uint64_t, bool) {}
};

// B23Tree<T>: the owner of a 2-3 tree of records. It owns every record inserted into it (see the
// record type's hooks above) and frees them with itself. Move-only.
//
// A tree of exactly one record holds it without a node, in the root pointer tagged in its low bit:
// most visits have a single hit, and a node for it would cost more than the hit itself. Hinted
// trees (whose fingers point at nodes) and joining trees always keep their records in nodes.
template <class T>
class B23Tree {
 public:
  B23Tree() = default;
  B23Tree(const B23Tree&) = delete;
  B23Tree& operator=(const B23Tree&) = delete;
  B23Tree(B23Tree&& other) noexcept : root_(other.root_) {
    other.root_ = nullptr;
    other.epoch_.Renew();
  }
  B23Tree& operator=(B23Tree&& other) noexcept {
    if (this != &other) {
      Clear();
      root_ = other.root_;
      other.root_ = nullptr;
      other.epoch_.Renew();
    }
    return *this;
  }
  ~B23Tree() { Clear(); }

  bool empty() const { return root_ == nullptr; }
  void swap(B23Tree& other) noexcept {
    std::swap(root_, other.root_);
    epoch_.Renew();
    other.epoch_.Renew();
  }
  // Destroys every record and node.
  void Clear() {
    if (HoldsLone()) {
      delete Lone();
    } else {
      b23detail::FreeNodes(root_);
    }
    root_ = nullptr;
    epoch_.Renew();
  }

  // Owns `record`; may destroy it through the type's equality hook. Returns the record that now
  // stands for it.
  T* Insert(T* record) {
    b23detail::Owned<T> owned{record};
    return InsertWith(owned);
  }
  // Inserts a candidate (see the top of this file).
  template <class C>
  T* InsertWith(C& candidate) {
    if constexpr (JoinsSame<T>) {
      return b23detail::InsertWith(candidate, root_, Landing{*this, root_});
    } else if constexpr (kLoneForm) {
      if (!root_) {
        T* placed = candidate.Materialize();
        SetLone(placed);
        return placed;
      }
      if (HoldsLone()) return GrowFromLone(candidate);
      return b23detail::InsertWith(candidate, root_);
    } else {
      return b23detail::InsertWith(candidate, root_);
    }
  }

  // A tree of the records, which must be in ascending order with no two the same (the order of
  // a walk of a tree, or runs of such walks that the order keeps apart), built in time linear in
  // their number with every node as full as an even split makes it. Takes them over on success;
  // on bad_alloc the caller still owns them. `hints`, where given, holds the records' hints
  // (OrderHint of each), which the build then need not read from them.
  static B23Tree FromSorted(T* const* records, size_t n, const uint64_t* hints = nullptr) {
    B23Tree tree;
    if (n == 0) return tree;
    if (kLoneForm && n == 1) {
      tree.SetLone(records[0]);
      return tree;
    }
    size_t i = 0;
    auto next = [&] {
      T* record = records[i];
      uint64_t hint = hints ? hints[i] : b23detail::HintOf(*record);
      ++i;
      return std::pair<T*, uint64_t>(record, hint);
    };
    auto make = [] { return new B23Node<T>; };
    tree.root_ = b23detail::BuildInOrder<T>(next, make, n, HeightFor(n));
    return tree;
  }
  // The same tree as FromSorted's, of the n records that `next` gives in ascending order (each
  // call a pair of the next record and its hint), built of nodes from `stock`, which must hold
  // NodesFor(n) of them: nothing is allocated, so nothing fails halfway. `next` may give the stock
  // nodes meanwhile.
  template <class Next>
  static B23Tree FromInOrder(size_t n, Next&& next, B23NodeStock<T>& stock) noexcept {
    B23Tree tree;
    if (n == 0) return tree;
    if (kLoneForm && n == 1) {
      tree.SetLone(next().first);
      return tree;
    }
    auto make = [&stock] { return stock.Take(); };
    tree.root_ = b23detail::BuildInOrder<T>(next, make, n, HeightFor(n));
    return tree;
  }
  // The nodes of a tree that FromSorted or FromInOrder builds of n records; throws
  // std::bad_alloc.
  static size_t NodesFor(size_t n) {
    if (n == 0 || (kLoneForm && n == 1)) return 0;
    std::map<std::pair<size_t, int>, size_t> known;
    return b23detail::NodesInOrder(n, HeightFor(n), known);
  }
  // The nodes a stock must hold for FromInOrder of n records when `next` takes them from
  // `chains` chains and gives each chain's spent nodes to the stock as it goes (see B23Chain::Pop):
  // fewer than NodesFor(n), since the build takes most of its nodes after the chains have given
  // them back. The build's order of takes and records depends on n alone, so it is counted here
  // step for step, with every chain leaving a half-spent node.
  static size_t StockFor(size_t n, size_t chains) {
    if (n == 0 || (kLoneForm && n == 1)) return 0;
    b23detail::StockCount count{chains};
    b23detail::CountInOrder(n, HeightFor(n), count);
    return count.most;
  }
  // Takes the tree apart without allocating: its records, in ascending order, go to the end of
  // `chain` in nodes of the tree's own, and the nodes not needed for that to `spare`. The tree is
  // left empty.
  void Unbuild(B23Chain<T>& chain, B23NodeStock<T>& spare) noexcept {
    static_assert(!kLoneForm, "a tree of one record holds no node to chain it in");
    B23Node<T>* root = root_;
    root_ = nullptr;
    epoch_.Renew();
    b23detail::UnbuildNodes(root, chain, spare);
  }

  // Every record in ascending order. Hinted trees are the big ones, seldom in the cache: their
  // walks are ForEachAhead's.
  template <class F>
  void ForEach(F&& action) const {
    if (HoldsLone()) {
      action(*Lone());
      return;
    }
    if constexpr (HasOrderHint<T>) {
      b23detail::WalkInOrderAhead(static_cast<const B23Node<T>*>(root_), action);
    } else {
      b23detail::WalkInOrder(static_cast<const B23Node<T>*>(root_), action);
    }
  }
  // The same as ForEach, quicker on a tree that is not in the cache: each node's keys and
  // children are asked for before they are read.
  template <class F>
  void ForEachAhead(F&& action) const {
    if (HoldsLone()) {
      action(*Lone());
      return;
    }
    b23detail::WalkInOrderAhead(static_cast<const B23Node<T>*>(root_), action);
  }
  // Asks for the root (or the one record), for a walk or search that comes soon.
  void PrefetchRoot() const {
    if (HoldsLone()) {
      __builtin_prefetch(Lone());
      return;
    }
    __builtin_prefetch(root_);
  }
  // Asks for the root's keys and children; best once PrefetchRoot's read has arrived.
  void PrefetchBelowRoot() const {
    if (!root_ || HoldsLone()) return;
    __builtin_prefetch(root_->Key1);
    __builtin_prefetch(root_->LeftChild);
    __builtin_prefetch(root_->MiddleChild);
    if (root_->Key2) {
      __builtin_prefetch(root_->Key2);
      __builtin_prefetch(root_->RightChild);
    }
  }
  // Asks for the nodes and records of several small trees that are walked soon after, a level of
  // all of them at a step: the reads of one level overlap across the trees, where a walk of one
  // tree waits for each node in turn. A step reads the level asked for by the one before, so
  // steps spread over other work find it come. Past kNodes nodes a level the rest is left to
  // the walk. The trees must stay as they are until the last step.
  class LevelAsk {
   public:
    static constexpr size_t kNodes = 256;
    // Asks for the trees' roots (a lone record: the record).
    void Start(const B23Tree* const* trees, size_t count) {
      level_ = first_;
      below_ = second_;
      had_ = 0;
      for (size_t i = 0; i < count; ++i) {
        const B23Tree& tree = *trees[i];
        if (tree.HoldsLone()) {
          b23detail::PrefetchRecord(tree.Lone());
        } else if (tree.root_ && had_ < kNodes) {
          __builtin_prefetch(tree.root_);
          level_[had_++] = tree.root_;
        }
      }
    }
    // Asks for the records of the level asked for last and for the level below it; false once
    // nothing is left to ask for.
    bool Step() {
      size_t next = 0;
      for (size_t i = 0; i < had_; ++i) {
        const B23Node<T>* n = level_[i];
        b23detail::PrefetchRecord(n->Key1);
        next = Below(n->LeftChild, next);
        next = Below(n->MiddleChild, next);
        if (n->Key2) {
          b23detail::PrefetchRecord(n->Key2);
          next = Below(n->RightChild, next);
        }
      }
      std::swap(level_, below_);
      had_ = next;
      // The compiler may drop steps that only ask for lines (asking is no effect to it); an
      // empty volatile statement keeps them.
      asm volatile("");
      return had_ > 0;
    }
    // Start and every step.
    void All(const B23Tree* const* trees, size_t count) {
      Start(trees, count);
      while (Step()) {
      }
    }

   private:
    size_t Below(const B23Node<T>* child, size_t next) {
      if (!child || next == kNodes) return next;
      __builtin_prefetch(child);
      below_[next] = child;
      return next + 1;
    }

    const B23Node<T>* first_[kNodes];
    const B23Node<T>* second_[kNodes];
    const B23Node<T>** level_ = first_;
    const B23Node<T>** below_ = second_;
    size_t had_ = 0;
  };
  // Hands every record, in ascending order, to `take` (which owns it from then on) and releases
  // the nodes; the tree is empty afterwards.
  template <class F>
  void Drain(F&& take) {
    bool lone = HoldsLone();
    T* record = Lone();
    B23Node<T>* root = root_;
    root_ = nullptr;
    epoch_.Renew();
    if (lone) {
      take(record);
      return;
    }
    b23detail::DrainNodes(root, take);
  }
  size_t size() const {
    size_t n = 0;
    ForEach([&n](const T&) { ++n; });
    return n;
  }

  // The record for which `where` answers 0, found by a descent in which `where` (a three-way
  // comparison of the sought record with a key, sign as in strcmp) settles each step; nullptr
  // when there is none. For orders without a zone of tolerance.
  template <class Where>
  T* Find(Where&& where) const {
    if (HoldsLone()) return where(*Lone()) == 0 ? Lone() : nullptr;
    for (B23Node<T>* n = root_; n;) {
      int c = where(*n->Key1);
      if (c == 0) return n->Key1;
      if (c < 0) {
        n = n->LeftChild;
        continue;
      }
      if (!n->Key2) {
        n = n->MiddleChild;
        continue;
      }
      c = where(*n->Key2);
      if (c == 0) return n->Key2;
      n = c < 0 ? n->MiddleChild : n->RightChild;
    }
    return nullptr;
  }

  // --- Fingers (hinted trees) ------------------------------------------------------------------

  // The first node below the root holding a key for which `order` answers 0, by a descent in
  // which `order(key, hint)` (sign as in strcmp, the sought place against the key; it may settle
  // by the hint without reading the key) decides each turn. Empty when that node is the root or
  // there is none.
  template <class Order>
  B23Finger<T> FingerAt(Order&& order) const requires HasOrderHint<T> {
    B23Node<T>* n = root_;
    for (bool root = true; n; root = false) {
      int c = order(n->Key1, n->Hint1);
      if (c > 0 && n->Key2) {
        c = order(n->Key2, n->Hint2);
        if (c < 0) {
          n = n->MiddleChild;
          continue;
        }
      }
      if (c == 0) return root ? B23Finger<T>() : B23Finger<T>(n, n->Version, epoch_.value);
      n = c < 0 ? n->LeftChild : (n->Key2 ? n->RightChild : n->MiddleChild);
    }
    return {};
  }
  // Whether nothing has changed at the finger's node since the finger was taken.
  bool Holds(const B23Finger<T>& finger) const requires HasOrderHint<T> {
    return finger.node_ && finger.epoch_ == epoch_.value &&
           finger.node_->Version == finger.version_;
  }

  // Goes on with a candidate's descent from `finger`, a node on the path the candidate's own
  // descent from the root would take, where every node above has settled the candidate's
  // direction without Same holding; or, when `resume` is true and `path` (a path below this
  // finger) still holds, from the end of the path. Merges the candidate where the descent meets its
  // equal and returns that record; returns nullptr, having changed nothing, when the finger no
  // longer holds or the candidate would be placed as new: the caller then inserts it from the
  // root.
  //
  // The steps taken are added to `path`; a descent from the finger itself starts it anew and
  // first tells `watch.Restarted()`. `watch.Passed(key, hint, before)` hears of every key that
  // settled a step of the descent and whether the candidate went before it (true) or after it.
  template <class C, class Watch = B23NoWatch>
  T* MergeFrom(C& candidate, const B23Finger<T>& finger, B23Path<T>& path, bool resume,
               Watch&& watch = {}) requires HasOrderHint<T> {
    if (!Holds(finger)) return nullptr;
    B23Node<T>* n = resume ? EndOf(finger, path) : nullptr;
    if (!n) {
      n = finger.node_;
      path.sides_ = 0, path.steps_ = 0, path.versions_ = 0;
      watch.Restarted();
    }
    while (n) {
      b23detail::Step<T> step = b23detail::StepAt(candidate, n);
      if (step.same) {
        if constexpr (JoinsSame<T>) {
          return Landing{*this, finger.node_}.Land(*step.same, candidate);
        } else {
          Merge(*step.same, candidate);
          return step.same;
        }
      }
      Note(path, n, step.side);
      Tell(watch, n, step.side);
      n = b23detail::ChildAt(n, step.side);
    }
    return nullptr;
  }

  // The first record in the order; nullptr for the empty tree.
  const T* First() const {
    if (HoldsLone()) return Lone();
    const B23Node<T>* n = root_;
    if (!n) return nullptr;
    while (n->LeftChild) n = n->LeftChild;
    return n->Key1;
  }

  // For the model's own checks and layouts (B23Verify.h, tests of the tree itself): the root node;
  // nullptr for the empty tree and for a tree of one record held without a node.
  const B23Node<T>* Root() const { return HoldsLone() ? nullptr : root_; }

 private:
  // Whether this tree may hold a single record without a node (see the top of the class).
  static constexpr bool kLoneForm = !HasOrderHint<T> && !JoinsSame<T>;
  static constexpr uintptr_t kLoneTag = 1;

  static int HeightFor(size_t n) {
    int height = 1;
    while (b23detail::MostRecords(height) < n) ++height;
    return height;
  }

  bool HoldsLone() const noexcept {
    if constexpr (kLoneForm) {
      static_assert(alignof(T) > kLoneTag, "the tag needs the low bit of a record's address");
      return (reinterpret_cast<uintptr_t>(root_) & kLoneTag) != 0;
    } else {
      return false;
    }
  }
  // The one record while HoldsLone().
  T* Lone() const noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(root_) & ~kLoneTag);
  }
  void SetLone(T* record) noexcept {
    root_ = reinterpret_cast<B23Node<T>*>(reinterpret_cast<uintptr_t>(record) | kLoneTag);
  }
  // The second record makes the first a node's key. The node is taken before anything changes,
  // and running out of memory while the candidate is placed puts the single record back.
  template <class C>
  T* GrowFromLone(C& candidate) {
    T* lone = Lone();
    if (Same(candidate, *lone)) {
      Merge(*lone, candidate);
      return lone;
    }
    auto* node = new B23Node<T>;
    node->Key1 = lone;
    root_ = node;
    try {
      return b23detail::InsertWith(candidate, root_);
    } catch (...) {
      delete node;
      SetLone(lone);
      throw;
    }
  }

  // The node a path below the finger ends at, while no node on it has changed; else nullptr.
  B23Node<T>* EndOf(const B23Finger<T>& finger, const B23Path<T>& path) const {
    if (path.steps_ == 0 || path.steps_ == B23Path<T>::kUnusable) return nullptr;
    B23Node<T>* n = finger.node_;
    uint64_t versions = 0;
    for (unsigned i = 0; i < path.steps_ && n; ++i) {
      versions += n->Version;
      n = b23detail::ChildAt(n, static_cast<b23detail::Side>((path.sides_ >> (2 * i)) & 3));
    }
    return n && versions == path.versions_ ? n : nullptr;
  }
  static void Note(B23Path<T>& path, const B23Node<T>* n, b23detail::Side side) {
    if (path.steps_ >= B23Path<T>::kMaxSteps) {
      path.steps_ = B23Path<T>::kUnusable;
      return;
    }
    path.sides_ |= static_cast<uint32_t>(side) << (2 * path.steps_);
    ++path.steps_;
    path.versions_ += n->Version;
  }
  // The keys a step tested, and on which side of each the candidate went.
  template <class Watch>
  static void Tell(Watch& watch, const B23Node<T>* n, b23detail::Side side) {
    using b23detail::Side;
    if (side == Side::kLeft) {
      watch.Passed(n->Key1, n->Hint1, true);
      return;
    }
    watch.Passed(n->Key1, n->Hint1, false);
    if (n->Key2) watch.Passed(n->Key2, n->Hint2, side == Side::kMiddle);
  }

  // --- Joining (record types with a Join hook) --------------------------------------------------
  //
  // While no two records are Same, the records a candidate is Same with lie side by side in the
  // walk, and a descent meets one of them if there is one (or, for a candidate that spans more
  // than its first moment, may pass them by and reach a leaf). Either way the tree looks for all
  // of them before anything changes; when there are two or more, the candidate joins them into
  // one: the one it met, or the first, stays in place and takes in the others, which leave the
  // tree, and then the candidate. Searching from the node where the candidate's texts first
  // appear (a finger) finds them as well as from the root.

  struct Landing {
    B23Tree& tree;
    B23Node<T>* from;  // the search for the candidate's Same records starts here
    template <class C>
    T* Land(T& same, C& candidate) {
      if (Widens(same, candidate) && tree.CountNear(from, candidate, &same, 1) > 0)
        return tree.JoinInto(same, candidate, from);
      Merge(same, candidate);
      return &same;
    }
    template <class C>
    T* BeforePlacing(C& candidate) {
      T* first = nullptr;
      tree.ForEachNear(from, candidate, nullptr, [&first](T* r) {
        first = r;
        return false;
      });
      return first ? tree.JoinInto(*first, candidate, from) : nullptr;
    }
  };

  // Calls `each(record)` for every record below `n` other than `except` that the candidate is Same
  // with, in walk order, while `each` returns true. Returns false when `each` stopped it.
  template <class C, class Each>
  bool ForEachNear(const B23Node<T>* n, const C& c, const T* except, Each&& each) const {
    if (!n) return true;
    int c1 = b23detail::NearnessAt(c, n, false);
    if (c1 >= 0 && !ForEachNear(n->LeftChild, c, except, each)) return false;
    if (c1 > 0) return true;
    if (c1 == 0 && n->Key1 != except && !each(n->Key1)) return false;
    if (!n->Key2) return ForEachNear(n->MiddleChild, c, except, each);
    int c2 = b23detail::NearnessAt(c, n, true);
    if (c2 >= 0 && !ForEachNear(n->MiddleChild, c, except, each)) return false;
    if (c2 == 0 && n->Key2 != except && !each(n->Key2)) return false;
    return c2 > 0 || ForEachNear(n->RightChild, c, except, each);
  }
  template <class C>
  size_t CountNear(const B23Node<T>* n, const C& c, const T* except, size_t enough) const {
    size_t count = 0;
    ForEachNear(n, c, except, [&](T*) { return ++count < enough; });
    return count;
  }

  template <class C>
  T* JoinInto(T& kept, C& candidate, const B23Node<T>* from) {
    std::vector<T*> others;
    ForEachNear(from, candidate, &kept, [&others](T* r) {
      others.push_back(r);
      return true;
    });
    // Every removal finds its record by the order, which the kept record keeps until all are out.
    for (T* other : others) Remove(other);
    for (T* other : others) Join(kept, other);
    Merge(kept, candidate);
    epoch_.Renew();
    return &kept;
  }

  // The way from the root to a record: the nodes, and the child taken at each (0 left, 1 middle,
  // 2 right); the last node holds the record.
  static constexpr int kMaxDepth = 64;
  struct Way {
    B23Node<T>* node[kMaxDepth];
    int child[kMaxDepth];
    int depth = -1;  // the index of the node holding the record
    int key = 0;     // 0: Key1, 1: Key2
  };
  // Finds the way by the order; a record the order does not lead to (a damaged record of a
  // project file) is looked for everywhere.
  bool WayTo(const T* r, Way& w) const {
    int d = 0;
    for (B23Node<T>* n = root_; n && d < kMaxDepth; ++d) {
      w.node[d] = n;
      if (n->Key1 == r || n->Key2 == r) {
        w.depth = d, w.key = n->Key1 == r ? 0 : 1;
        return true;
      }
      int c = Before(*r, *n->Key1) ? 0 : (!n->Key2 || Before(*r, *n->Key2)) ? 1 : 2;
      w.child[d] = c;
      n = b23detail::Read(n).kid[c];
    }
    return Search(root_, r, w, 0);
  }
  static bool Search(B23Node<T>* n, const T* r, Way& w, int d) {
    if (!n || d >= kMaxDepth) return false;
    w.node[d] = n;
    if (n->Key1 == r || n->Key2 == r) {
      w.depth = d, w.key = n->Key1 == r ? 0 : 1;
      return true;
    }
    b23detail::Flat<T> f = b23detail::Read(n);
    for (int c = 0; c <= f.keys; ++c) {
      w.child[d] = c;
      if (Search(f.kid[c], r, w, d + 1)) return true;
    }
    return false;
  }

  // Takes the record out of the tree (it stays alive: the caller owns it from then on).
  void Remove(const T* r) {
    Way w;
    if (!WayTo(r, w)) return;
    int d = w.depth, k = w.key;
    B23Node<T>* n = w.node[d];
    if (n->LeftChild) {
      // An inner record changes places with the last record of the subtree before it, a leaf's.
      b23detail::Flat<T> at = b23detail::Read(n);
      w.child[d] = k;
      for (B23Node<T>* m = at.kid[k]; m; m = b23detail::Read(m).kid[m->Key2 ? 2 : 1]) {
        w.node[++d] = m;
        w.child[d] = m->Key2 ? 2 : 1;
      }
      b23detail::Flat<T> leaf = b23detail::Read(w.node[d]);
      at.key[k] = leaf.key[leaf.keys - 1], at.hint[k] = leaf.hint[leaf.keys - 1];
      b23detail::Write(n, at);
      n = w.node[d];
      k = leaf.keys - 1;
    }
    b23detail::Flat<T> leaf = b23detail::Read(n);
    b23detail::Erase(leaf, k, k + 1);
    b23detail::Write(n, leaf);
    if (leaf.keys == 0) Refill(w, d);
  }
  // Mends the node at w.node[d], left without keys (and with at most its LeftChild), by borrowing
  // from a sibling or by merging with one, upward as far as needed.
  void Refill(Way& w, int d) {
    using b23detail::Flat, b23detail::Read, b23detail::Write;
    for (; d > 0; --d) {
      B23Node<T>* hole = w.node[d];
      B23Node<T>* parent = w.node[d - 1];
      int j = w.child[d - 1];
      Flat<T> p = Read(parent);
      B23Node<T>* orphan = hole->LeftChild;
      bool left = j > 0;
      int sep = left ? j - 1 : 0;
      B23Node<T>* sibling = p.kid[left ? j - 1 : 1];
      Flat<T> s = Read(sibling);
      Flat<T> h;
      if (s.keys == 2) {  // borrow through the parent
        h.keys = 1;
        h.key[0] = p.key[sep], h.hint[0] = p.hint[sep];
        if (left) {
          h.kid[0] = s.kid[2], h.kid[1] = orphan;
          p.key[sep] = s.key[1], p.hint[sep] = s.hint[1];
          s.keys = 1, s.kid[2] = nullptr;
        } else {
          h.kid[0] = orphan, h.kid[1] = s.kid[0];
          p.key[sep] = s.key[0], p.hint[sep] = s.hint[0];
          s.key[0] = s.key[1], s.hint[0] = s.hint[1];
          s.kid[0] = s.kid[1], s.kid[1] = s.kid[2], s.kid[2] = nullptr;
          s.keys = 1;
        }
        Write(hole, h);
        Write(sibling, s);
        Write(parent, p);
        return;
      }
      // The sibling takes the parent's separating key and the orphan.
      if (left) {
        s.key[1] = p.key[sep], s.hint[1] = p.hint[sep], s.kid[2] = orphan;
      } else {
        s.key[1] = s.key[0], s.hint[1] = s.hint[0];
        s.key[0] = p.key[sep], s.hint[0] = p.hint[sep];
        s.kid[2] = s.kid[1], s.kid[1] = s.kid[0], s.kid[0] = orphan;
      }
      s.keys = 2;
      Write(sibling, s);
      delete hole;
      b23detail::Erase(p, sep, j);
      if (p.keys == 0) {  // the parent is the hole now, its one child the sibling
        p.kid[0] = sibling;
        p.kid[1] = p.kid[2] = nullptr;
      }
      Write(parent, p);
      if (p.keys > 0) return;
    }
    B23Node<T>* old = w.node[0];
    root_ = old->LeftChild;
    delete old;
  }

  B23Node<T>* root_ = nullptr;  // or, tagged, the one record of a tree without nodes
  [[no_unique_address]] b23detail::Epoch<T> epoch_;
};

// The free forms, for call sites that read better that way.
template <class T>
T* Insert(T* record, B23Tree<T>& tree) {
  return tree.Insert(record);
}
template <class T, class F>
void WalkInOrder(const B23Tree<T>& tree, F&& action) {
  tree.ForEach(action);
}
template <class T>
void FreeAll(B23Tree<T>& tree) {
  tree.Clear();
}
template <class T, class F>
void DrainInOrder(B23Tree<T>& tree, F&& take) {
  tree.Drain(take);
}
template <class T>
size_t RecordCount(const B23Tree<T>& tree) {
  return tree.size();
}

}  // namespace vt
