// verify(): the invariant check of a B23Tree, for tests and fuzz targets. It walks the whole
// tree once and describes the first broken rule, so that a failing test says what is wrong:
//   - every node holds Key1; Key1 and Key2 are different records;
//   - a leaf has no children; an inner node has LeftChild and MiddleChild, and RightChild when it
//     holds Key2; all leaves lie at one depth;
//   - Key2 never goes before Key1;
//   - the in-order walk never steps back: no record goes before the record walked just ahead of
//     it. With B23Order::kStrict each record must go strictly after the one ahead (types whose
//     equal records always merge: hits, elements);
//   - the number of records, when the caller passes the expected one.
// "Goes before" is the type's Before unless the caller passes another order. Visits need one:
// Absorb moves a visit's first time earlier without moving the visit (the tree never moves a
// record its hook changed), so a visit can come to lie before a neighbour in time; only the
// texts, which no hook changes, keep the walk order. verifyVisits() checks a visit tree that way,
// with every visit's own hit tree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "AVisits.h"
#include "B23Tree.h"
#include "Text.h"

namespace vt {

enum class B23Order {
  kTolerant,  // neighbours in the walk may be neither before nor after each other
  kStrict,    // each record goes strictly before the next one in the walk
};

// No expectation of the number of records.
inline constexpr size_t kAnyCount = static_cast<size_t>(-1);

struct B23Check {
  std::string fault;  // empty when every rule holds
  size_t records = 0;
  int height = 0;  // levels of nodes; 0 for the empty tree
  bool ok() const { return fault.empty(); }
};

// The record type's own order.
struct TypeOrder {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return Before(a, b);
  }
};

// The part of the visit order that no hook changes: Host, then Agent2, then Agent.
struct VisitTextOrder {
  bool operator()(const AVisits& a, const AVisits& b) const {
    if (int c = CompareText(a.Host.view(), b.Host.view())) return c < 0;
    if (int c = CompareText(a.Agent2.view(), b.Agent2.view())) return c < 0;
    return CompareText(a.Agent.view(), b.Agent.view()) < 0;
  }
};

namespace b23verify {

// Deeper than any tree that fits in memory: a cycle of nodes ends here.
inline constexpr int kMaxHeight = 96;

template <class T, class Order>
struct Walker {
  B23Order strictness;
  const Order& before;
  B23Check check;
  const T* ahead = nullptr;
  int leafDepth = -1;

  bool Fail(const std::string& what, int depth) {
    check.fault = what + " (node at depth " + std::to_string(depth) + ")";
    return false;
  }

  bool Visit(const T* record, int depth) {
    ++check.records;
    if (ahead && before(*record, *ahead))
      return Fail(Which() + " goes before the record ahead of it", depth);
    if (ahead && strictness == B23Order::kStrict && !before(*ahead, *record))
      return Fail(Which() + " does not go strictly after the record ahead of it", depth);
    ahead = record;
    return true;
  }
  std::string Which() const { return "record " + std::to_string(check.records) + " of the walk"; }

  bool Shape(const B23Node<T>* n, int depth) {
    if (depth >= kMaxHeight) return Fail("the tree is deeper than any real tree", depth);
    if (!n->Key1) return Fail("Key1 is empty", depth);
    if (n->Key1 == n->Key2) return Fail("Key1 and Key2 are the same record", depth);
    if (n->Key2 && before(*n->Key2, *n->Key1)) return Fail("Key2 goes before Key1", depth);
    if constexpr (B23Uses<T>::kHints) {
      if (n->Hint1 != OrderHint(*n->Key1) || n->Hint2 != (n->Key2 ? OrderHint(*n->Key2) : 0))
        return Fail("a key hint is not its record's", depth);
    }
    if (n->LeftChild) {
      if (!n->MiddleChild || (n->Key2 && !n->RightChild))
        return Fail("an inner node lacks a child", depth);
      return true;
    }
    if (n->MiddleChild || (n->Key2 && n->RightChild))
      return Fail("a node without LeftChild has other children", depth);
    if (leafDepth < 0) leafDepth = depth;
    if (depth != leafDepth)
      return Fail("a leaf at depth " + std::to_string(depth) + " and another at depth " +
                      std::to_string(leafDepth),
                  depth);
    check.height = depth + 1;
    return true;
  }

  bool Node(const B23Node<T>* n, int depth) {
    if (!n) return true;
    if (!Shape(n, depth)) return false;
    if (!Node(n->LeftChild, depth + 1) || !Visit(n->Key1, depth) ||
        !Node(n->MiddleChild, depth + 1))
      return false;
    return !n->Key2 || (Visit(n->Key2, depth) && Node(n->RightChild, depth + 1));
  }
};

}  // namespace b23verify

template <class T, class Order = TypeOrder>
B23Check verify(const B23Node<T>* tree, B23Order strictness = B23Order::kTolerant,
                size_t expectedRecords = kAnyCount, const Order& before = {}) {
  b23verify::Walker<T, Order> walker{strictness, before, {}};
  walker.Node(tree, 0);
  B23Check check = std::move(walker.check);
  if (check.ok() && expectedRecords != kAnyCount && check.records != expectedRecords) {
    check.fault = "the tree holds " + std::to_string(check.records) + " records, expected " +
                  std::to_string(expectedRecords);
  }
  return check;
}

// A tree of one record held without a node checks as a leaf of that record.
template <class T, class Order = TypeOrder>
B23Check verify(const B23Tree<T>& tree, B23Order strictness = B23Order::kTolerant,
                size_t expectedRecords = kAnyCount, const Order& before = {}) {
  if (tree.Root() || tree.empty()) return verify(tree.Root(), strictness, expectedRecords, before);
  B23Check check;
  check.records = 1;
  check.height = 1;
  if (!tree.First()) check.fault = "the tree's one record is missing";
  if (check.ok() && expectedRecords != kAnyCount && expectedRecords != 1)
    check.fault = "the tree holds 1 records, expected " + std::to_string(expectedRecords);
  return check;
}

// Whether the hit sums that a visit keeps, when it says them, are what a walk of its hits adds up.
inline bool SumsOfWalk(const VisitHits& hits) {
  const std::optional<HitSums> sums = hits.Sums();
  if (!sums) return true;
  HitSums walked;
  hits.ForEach([&](const AHits& h) {
    ++walked.hits;
    walked.pages += IsDefaultPage(h.Request.view()) ? 1 : 0;
    walked.bytes += h.Bytes() > 0 ? h.Bytes() : 0;
  });
  return sums->hits == walked.hits && sums->pages == walked.pages && sums->bytes == walked.bytes;
}

// A visit tree in the text order, and the hit tree of every visit (strictly ordered: equal hits
// merge) with its sums. With `fromLog`, every visit must also span exactly the times of its hits,
// as visits built from log lines do (a project file may carry any times).
inline B23Check verifyVisits(const B23Tree<AVisits>& tree, bool fromLog,
                             size_t expectedVisits = kAnyCount) {
  B23Check check = verify(tree, B23Order::kTolerant, expectedVisits, VisitTextOrder{});
  if (!check.ok()) return check;  // a broken shape is not walked again
  size_t index = 0;
  WalkInOrder(tree, [&](const AVisits& v) {
    ++index;
    if (!check.ok()) return;
    std::string which = "visit " + std::to_string(index);
    B23Check hits = verify(v.Hits.Tree(), B23Order::kStrict);
    if (!hits.ok()) {
      check.fault = which + ", its hits: " + hits.fault;
    } else if (!SumsOfWalk(v.Hits)) {
      check.fault = which + ": the sums of its hits are not what its hits add up to";
    } else if (fromLog && v.Hits.empty()) {
      check.fault = which + " has no hits";
    } else if (fromLog) {
      bool any = false;
      LogTime first, last;
      WalkInOrder(v.Hits, [&](const AHits& h) {
        if (!any || h.Time() < first) first = h.Time();
        if (!any || h.Time() > last) last = h.Time();
        any = true;
      });
      if (first != v.FirstTime || last != v.LastTime)
        check.fault = which + " spans other times than its hits";
    }
  });
  return check;
}

// The tree's shape and records as text, "(left key1 middle key2 right)" with a leaf as "(key1
// key2)", each record written by `describe`: two trees with equal layouts are the same tree.
template <class T, class Describe>
std::string b23Layout(const B23Node<T>* n, const Describe& describe) {
  if (!n) return "()";
  std::string s = "(";
  if (n->LeftChild) s += b23Layout(n->LeftChild, describe) + " ";
  s += describe(*n->Key1);
  if (n->LeftChild) s += " " + b23Layout(n->MiddleChild, describe);
  if (n->Key2) {
    s += " " + describe(*n->Key2);
    if (n->LeftChild) s += " " + b23Layout(n->RightChild, describe);
  }
  return s + ")";
}
template <class T, class Describe>
std::string b23Layout(const B23Tree<T>& tree, const Describe& describe) {
  if (!tree.Root() && !tree.empty()) return "(" + describe(*tree.First()) + ")";
  return b23Layout(tree.Root(), describe);
}

// A visit with its texts, times and hits in one line, for layouts of visit trees.
inline std::string DescribeVisit(const AVisits& v) {
  std::string s = "[" + v.Host.str() + "|" + v.Referrer.str() + "|" + v.Agent.str() + "|" +
                  v.Agent2.str() + "|" + std::to_string(v.FirstTime.Seconds()) + "-" +
                  std::to_string(v.LastTime.Seconds()) + " hits ";
  s += b23Layout(v.Hits.Tree(), [](const AHits& h) {
    return std::to_string(h.Time().Seconds()) + ":" + h.Request.str() + ":" +
           std::to_string(h.Status()) + ":" + std::to_string(h.Bytes());
  });
  return s + "]";
}

}  // namespace vt
