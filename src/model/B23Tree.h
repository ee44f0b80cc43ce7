// B23Tree<T>: the balanced 2-3 tree that holds the program's records (visits, hits, elements),
// made of B23Node<T>s that only the model reads. The tree owns the records inserted into it and
// keeps them in the order of the record type's own predicates (see B23Policy.h for what a record
// type provides and which shortcuts its trees take), which need not form a strict order: the
// visit order has a zone of tolerance, so the exact sequence of tests in a descent decides where a
// record lands, and the tree's shape matters. Do not "simplify" the order of the tests.
//
// The parts of the tree: B23Node.h (a node), B23Insert.h (a descent from the root and what it
// changes), B23Build.h (building from records in order, and taking apart), B23Finger.h (searches
// from a finger), B23Remove.h (taking a record out), B23Walk.h (walks of the records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "B23Build.h"
#include "B23Finger.h"
#include "B23Insert.h"
#include "B23Node.h"
#include "B23Policy.h"
#include "B23Remove.h"
#include "B23Walk.h"
#include "Prefetch.h"

namespace vt {

// B23Tree<T>: the owner of a 2-3 tree of records. It owns every record inserted into it (see the
// record type's hooks above) and frees them with itself. Move-only.
//
// With the one-record form (B23Policy::kLoneForm) a tree of exactly one record holds it without a
// node, in the root pointer tagged in its low bit: most visits have a single hit, and a node for it
// would cost more than the hit itself.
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
  // nodes meanwhile (a chain's spent ones, see B23Chain::Pop); they are left in it.
  template <class Next>
  static B23Tree FromInOrder(size_t n, Next&& next, B23NodeStock<T>& stock) noexcept {
    return FromInOrderOf(n, next, [&stock] { return stock.Take(); });
  }
  // The same with its NodesFor(n) nodes from `make`, which hands out one as new at each call.
  template <class Next, class Make>
  static B23Tree FromInOrderOf(size_t n, Next&& next, Make&& make) noexcept {
    B23Tree tree;
    if (n == 0) return tree;
    if (kLoneForm && n == 1) {
      tree.SetLone(next().first);
      return tree;
    }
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

  // Every record in ascending order.
  template <class F>
  void ForEach(F&& action) const {
    if (HoldsLone()) {
      action(*Lone());
      return;
    }
    b23detail::WalkInOrder(static_cast<const B23Node<T>*>(root_), action);
  }
  // Every record's address in ascending order, each asked for (Prefetch) as it is handed out, so
  // that a caller who reads the records a little later finds them arriving.
  template <class F>
  void ForEachAddress(F&& take) const {
    if (HoldsLone()) {
      Prefetch(Lone());
      take(static_cast<const T*>(Lone()));
      return;
    }
    b23detail::WalkAddresses(static_cast<const B23Node<T>*>(root_), take);
  }
  // Every record in ascending order, as ForEach, each asked for kAhead records before it is
  // handed out: a walk that reads every record (a count over a big tree, seldom in the cache)
  // finds each arriving instead of waiting for it, the reads of several overlapping.
  template <class F>
  void ForEachAhead(F&& action) const {
    if (!b23switch::kAskAhead) return ForEach(action);
    constexpr size_t kAhead = 16;
    const T* held[kAhead];
    size_t taken = 0;
    ForEachAddress([&](const T* record) {
      const T*& slot = held[taken++ % kAhead];
      if (taken > kAhead) action(*slot);
      slot = record;
    });
    for (size_t i = taken > kAhead ? taken - kAhead : 0; i < taken; ++i) action(*held[i % kAhead]);
  }
  // Asks for the root (or the one record), for a walk or search that comes soon.
  void PrefetchRoot() const {
    if constexpr (!b23switch::kAskRoot) return;
    Prefetch(HoldsLone() ? static_cast<const void*>(Lone()) : root_);
  }
  // Asks for the root's keys and children; best once PrefetchRoot's read has arrived.
  void PrefetchBelowRoot() const {
    if (!b23switch::kAskRoot || !root_ || HoldsLone()) return;
    Prefetch(root_->Key1);
    Prefetch(root_->LeftChild);
    Prefetch(root_->MiddleChild);
    if (root_->Key2) {
      Prefetch(root_->Key2);
      Prefetch(root_->RightChild);
    }
  }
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
  // The number of records, counted by a walk of the whole tree.
  size_t CountRecords() const {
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

  // --- Fingers (B23Policy::kFingers; see B23Finger.h) ------------------------------------------

  // The first node below the root holding a key for which `order` answers 0, by a descent in
  // which `order(key, hint)` (sign as in strcmp, the sought place against the key; it may settle
  // by the hint without reading the key) decides each turn. Empty when that node is the root or
  // there is none.
  template <class Order>
  B23Finger<T> FingerAt(Order&& order) const requires B23Policy<T>::kFingers {
    return b23detail::FingerWalk<T>::At(root_, epoch_, order);
  }
  // Whether nothing has changed at the finger's node since the finger was taken.
  bool Holds(const B23Finger<T>& finger) const requires B23Policy<T>::kFingers {
    return b23detail::FingerWalk<T>::Holds(finger, epoch_);
  }

  // Goes on with a candidate's descent from `finger`, a node on the path the candidate's own
  // descent from the root would take, where every node above has settled the candidate's
  // direction without Same holding. Merges the candidate where the descent meets its equal and
  // returns that record; returns nullptr, having changed nothing, when the finger no longer holds
  // or the candidate would be placed as new: the caller then inserts it from the root.
  template <class C>
  T* MergeFrom(C& candidate, const B23Finger<T>& finger) requires B23Policy<T>::kFingers {
    using Walk = b23detail::FingerWalk<T>;
    if (!Walk::Holds(finger, epoch_)) return nullptr;
    return Walk::Merge(candidate, finger, [&](T& same) -> T* {
      if constexpr (JoinsSame<T>) {
        return Landing{*this, Walk::NodeOf(finger)}.Land(same, candidate);
      } else {
        Merge(same, candidate);
        return &same;
      }
    });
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
  static constexpr bool kLoneForm = B23Uses<T>::kLoneForm;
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
      // A candidate of one moment meets a record it is Same with on any descent, if there is one:
      // at a key it is not Same with, the order sends it to the side where all of them lie.
      if constexpr (requires { OneMoment(candidate); }) {
        if (b23switch::kOneMoment && OneMoment(candidate)) return nullptr;
      }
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
    for (T* other : others) b23detail::Remove(root_, other);
    for (T* other : others) Join(kept, other);
    Merge(kept, candidate);
    epoch_.Renew();
    return &kept;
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
size_t CountRecords(const B23Tree<T>& tree) {
  return tree.CountRecords();
}

}  // namespace vt
