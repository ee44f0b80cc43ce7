// Building a 2-3 tree (B23Tree.h) from records in ascending order in time linear in their
// number, and taking one apart into such a chain of records, without allocating: the stock of
// nodes a build takes from, the chain a dismantled tree leaves, and the shape of a built tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

#include "B23Node.h"
#include "B23Walk.h"

namespace vt {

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
  uint64_t FrontHint() const { return b23detail::KeyHint(head_, second_); }
  // Hands the first record over to the caller; a node whose records are all taken goes to
  // `spent`.
  T* Pop(B23NodeStock<T>& spent) noexcept {
    T* record = Front();
    --count_;
    if (second_ || !head_->Key2) {
      B23Node<T>* done = head_;
      head_ = done->LeftChild;
      if (!head_) tail_ = nullptr;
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
      b23detail::SetHints(tail_, b23detail::Hint1Of(tail_), hint);
      return;
    }
    B23Node<T>* n = spare.Take();
    n->Key1 = record;
    b23detail::SetHints(n, hint, 0);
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

}  // namespace b23detail
}  // namespace vt
