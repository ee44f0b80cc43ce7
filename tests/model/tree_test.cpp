#include "B23Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ACats.h"
#include "AVisits.h"
#include "B23Verify.h"

namespace vt {
namespace {

std::vector<int32_t> Indexes(const B23Tree<AEles>& tree) {
  std::vector<int32_t> out;
  WalkInOrder(tree, [&](const AEles& e) { out.push_back(e.Index); });
  return out;
}

B23Tree<AEles> TreeOf(std::initializer_list<int32_t> order) {
  B23Tree<AEles> tree;
  for (int32_t i : order) Insert(new AEles("e" + std::to_string(i), i), tree);
  return tree;
}

TEST(B23Tree, AscendingAndDescendingInsertsGiveTheSameShape) {
  for (auto order : {std::initializer_list<int32_t>{1, 2, 3}, {3, 2, 1}}) {
    B23Tree<AEles> owner = TreeOf(order);
    const B23Node<AEles>* tree = owner.Root();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Key1->Index, 2);
    EXPECT_EQ(tree->Key2, nullptr);
    ASSERT_NE(tree->LeftChild, nullptr);
    ASSERT_NE(tree->MiddleChild, nullptr);
    EXPECT_EQ(tree->LeftChild->Key1->Index, 1);
    EXPECT_EQ(tree->LeftChild->Key2, nullptr);
    EXPECT_EQ(tree->MiddleChild->Key1->Index, 3);
    EXPECT_EQ(tree->MiddleChild->Key2, nullptr);
    FreeAll(owner);
    EXPECT_TRUE(owner.empty());
  }
}

TEST(B23Tree, InsertOfAPresentKeyKeepsTheRecordThere) {
  B23Tree<AEles> tree = TreeOf({0, 1, 2, 3, 4});
  AEles* before = EleAt(tree, 3);
  AEles* result = Insert(new AEles("newcomer", 3), tree);
  EXPECT_EQ(result, before);
  EXPECT_EQ(EleAt(tree, 3)->Text, "e3");
  EXPECT_EQ(Indexes(tree), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  AEles* fresh = new AEles("fresh", 9);
  EXPECT_EQ(Insert(fresh, tree), fresh);
  FreeAll(tree);
}

TEST(B23Tree, AnyInsertOrderWalksAscendingWithLeavesAtOneDepth) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<int32_t> keys(1 + round * 13);
    std::iota(keys.begin(), keys.end(), -20);
    std::shuffle(keys.begin(), keys.end(), random);
    B23Tree<AEles> tree;
    for (int32_t k : keys) Insert(new AEles("", k), tree);
    std::vector<int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Indexes(tree), sorted);
    B23Check check = verify(tree, B23Order::kStrict, keys.size());
    EXPECT_TRUE(check.ok()) << check.fault;
    for (int32_t k : keys) EXPECT_EQ(EleAt(tree, k)->Index, k);
    EXPECT_EQ(EleAt(tree, 10000), nullptr);
    FreeAll(tree);
  }
}

// A walk that asks for records ahead hands out what the plain walk does, in its order, for trees
// smaller than, as big as and bigger than the records it asks for ahead.
TEST(B23Tree, WalkAskingAheadHandsOutThePlainWalk) {
  for (int32_t n : {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 1000}) {
    std::vector<int32_t> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(static_cast<unsigned>(n)));
    B23Tree<AEles> tree;
    for (int32_t k : keys) Insert(new AEles("", k), tree);
    std::vector<int32_t> ahead;
    tree.ForEachAhead([&](const AEles& e) { ahead.push_back(e.Index); });
    EXPECT_EQ(ahead, Indexes(tree)) << n << " records";
    FreeAll(tree);
  }
}

// A tree built from a sorted run holds the run in order, at one leaf depth, and is an ordinary
// tree afterwards: searches find every record and inserts keep it sound. The sizes cover every
// height's edges (2^h - 1 and 3^h - 1 records, and one past them).
TEST(B23Tree, FromSortedBuildsASoundTreeOfEverySize) {
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 100; ++n) sizes.push_back(n);
  for (size_t n : {127u, 128u, 242u, 243u, 728u, 729u, 2186u, 2187u, 5000u}) sizes.push_back(n);
  for (size_t n : sizes) {
    SCOPED_TRACE("records: " + std::to_string(n));
    std::vector<AEles*> run;
    std::vector<int32_t> expected;
    for (size_t i = 0; i < n; ++i) {
      run.push_back(new AEles("", static_cast<int32_t>(2 * i)));
      expected.push_back(static_cast<int32_t>(2 * i));
    }
    B23Tree<AEles> tree = B23Tree<AEles>::FromSorted(run.data(), run.size());
    B23Check check = verify(tree, B23Order::kStrict, n);
    ASSERT_TRUE(check.ok()) << check.fault;
    EXPECT_EQ(Indexes(tree), expected);
    for (int32_t k : expected) ASSERT_NE(EleAt(tree, k), nullptr);
    // Odd keys go between the built ones.
    for (size_t i = 0; i < n; i += 3) Insert(new AEles("", static_cast<int32_t>(2 * i + 1)), tree);
    check = verify(tree, B23Order::kStrict, n + (n + 2) / 3);
    ASSERT_TRUE(check.ok()) << check.fault;
  }
}

size_t NodesOf(const B23Node<AVisits>* n) {
  return n ? 1 + NodesOf(n->LeftChild) + NodesOf(n->MiddleChild) + NodesOf(n->RightChild) : 0;
}

// The visits of `hosts` hosts, `each` a host an hour apart, in a shuffled order. Named hosts share
// hints (the hint tells only dotted addresses apart exactly), addresses do not.
std::vector<std::pair<std::string, int64_t>> ShuffledVisits(size_t hosts, int each, unsigned seed) {
  std::vector<std::pair<std::string, int64_t>> visits;
  for (size_t h = 0; h < hosts; ++h) {
    std::string host = h % 3 == 0
                           ? "host" + std::to_string(h) + ".example"
                           : "10.0." + std::to_string(h / 250) + "." + std::to_string(h % 250);
    for (int i = 0; i < each; ++i) visits.emplace_back(host, i * 3600);
  }
  std::shuffle(visits.begin(), visits.end(), std::mt19937(seed));
  return visits;
}

AVisits* VisitOf(const std::pair<std::string, int64_t>& fields) {
  auto* v = new AVisits;
  v->Host = Text(fields.first);
  v->FirstTime = v->LastTime = LogTime::FromSeconds(fields.second);
  return v;
}

// Taking a tree apart into a chain allocates nothing and keeps every record, in order with its
// hint; the tree built again from the chain, of its own nodes, is the one FromSorted builds, and
// the nodes are all accounted for: those of the chain come back as the build goes on.
TEST(B23Tree, UnbuildThenFromInOrderRebuildsOfTheSameNodes) {
  for (size_t hosts : {0u, 1u, 2u, 3u, 8u, 81u, 700u, 2500u}) {
    for (int each : {1, 3}) {
      SCOPED_TRACE(std::to_string(hosts) + " hosts, " + std::to_string(each) + " visits each");
      auto fields = ShuffledVisits(hosts, each, static_cast<unsigned>(hosts + each));
      B23Tree<AVisits> tree, copy;
      for (const auto& f : fields) {
        tree.Insert(VisitOf(f));
        copy.Insert(VisitOf(f));
      }
      std::vector<const AVisits*> order;
      tree.ForEach([&](const AVisits& v) { order.push_back(&v); });
      const size_t n = order.size(), nodes = NodesOf(tree.Root());

      B23Chain<AVisits> chain;
      B23NodeStock<AVisits> stock;
      tree.Unbuild(chain, stock);
      EXPECT_TRUE(tree.empty());
      ASSERT_EQ(chain.size(), n);
      EXPECT_EQ(stock.size() + (n + 1) / 2, nodes);

      const size_t needed = B23Tree<AVisits>::NodesFor(n);
      const size_t made = needed > stock.size() ? needed - stock.size() : 0;
      stock.Reserve(needed);
      size_t i = 0;
      auto next = [&] {
        EXPECT_EQ(chain.Front(), order[i]);
        EXPECT_EQ(chain.FrontHint(), OrderHint(*chain.Front()));
        ++i;
        uint64_t hint = chain.FrontHint();
        return std::pair<AVisits*, uint64_t>(chain.Pop(stock), hint);
      };
      B23Tree<AVisits> built = B23Tree<AVisits>::FromInOrder(n, next, stock);
      EXPECT_EQ(i, n);
      EXPECT_TRUE(chain.empty());
      EXPECT_EQ(NodesOf(built.Root()), needed);
      EXPECT_EQ(stock.size() + needed, nodes + made);
      B23Check check = verifyVisits(built, false);
      EXPECT_TRUE(check.ok()) << check.fault;

      std::vector<AVisits*> sorted;
      copy.Drain([&](AVisits* v) { sorted.push_back(v); });
      B23Tree<AVisits> expected = B23Tree<AVisits>::FromSorted(sorted.data(), sorted.size());
      EXPECT_EQ(b23Layout(built, DescribeVisit), b23Layout(expected, DescribeVisit));
    }
  }
}

// The visits of `hosts` addresses with one visit each, in ascending, descending or shuffled order.
std::vector<std::pair<std::string, int64_t>> OneVisitEach(size_t hosts, int order) {
  std::vector<std::pair<std::string, int64_t>> visits;
  for (size_t h = 0; h < hosts; ++h)
    visits.emplace_back("10." + std::to_string(h / 65536) + "." + std::to_string(h / 256 % 256) +
                            "." + std::to_string(h % 256),
                        0);
  if (order < 0) std::reverse(visits.begin(), visits.end());
  if (order == 0) std::shuffle(visits.begin(), visits.end(), std::mt19937(unsigned(hosts)));
  return visits;
}

// A full node of a visit tree hands a key to a sibling with room rather than split: records that
// come in order, as hosts of a log often do, leave nodes full instead of nearly every one with a
// single key, and the tree keeps its shape rules and its walk in every order.
TEST(B23Tree, VisitTreesFilledInOrderKeepTheirNodesNearlyFull) {
  for (int order : {1, -1, 0}) {
    for (size_t hosts : {1u, 2u, 3u, 4u, 7u, 30u, 500u, 5000u}) {
      SCOPED_TRACE(std::to_string(hosts) + " hosts, order " + std::to_string(order));
      auto fields = OneVisitEach(hosts, order);
      B23Tree<AVisits> tree;
      for (const auto& f : fields) tree.Insert(VisitOf(f));
      B23Check check = verifyVisits(tree, false, hosts);
      ASSERT_TRUE(check.ok()) << check.fault;
      std::vector<std::string> walked, sorted;
      tree.ForEach([&](const AVisits& v) { walked.push_back(v.Host.str()); });
      for (const auto& f : fields) sorted.push_back(f.first);
      std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return CompareText(Text(a), Text(b)) < 0;
      });
      EXPECT_EQ(walked, sorted);
      // Plain splits leave about one key a node in order and three nodes for four keys shuffled;
      // full nodes would be half a node a key.
      if (hosts >= 500) {
        EXPECT_LE(NodesOf(tree.Root()), hosts * 2 / 3);
      }
    }
  }
}

// A tree built from several chains at once, from a stock of NodesFor nodes, while the chains give
// their spent nodes back as the build goes on.
TEST(B23Tree, FromInOrderOfSeveralChains) {
  for (size_t chains : {1u, 2u, 7u, 60u}) {
    for (size_t hosts : {2u, 3u, 8u, 81u, 700u, 2500u}) {
      SCOPED_TRACE(std::to_string(hosts) + " hosts in " + std::to_string(chains) + " chains");
      auto fields = ShuffledVisits(hosts, 1, static_cast<unsigned>(hosts * chains));
      std::vector<B23Tree<AVisits>> shards(chains);
      for (size_t i = 0; i < fields.size(); ++i) shards[i % chains].Insert(VisitOf(fields[i]));
      std::vector<B23Chain<AVisits>> runs(chains);
      B23NodeStock<AVisits> stock;
      for (size_t c = 0; c < chains; ++c) shards[c].Unbuild(runs[c], stock);

      const size_t want = B23Tree<AVisits>::NodesFor(hosts);
      while (stock.size() > want) delete stock.Take();
      stock.Reserve(want);
      auto next = [&] {
        size_t least = chains;
        for (size_t c = 0; c < chains; ++c)
          if (!runs[c].empty() &&
              (least == chains || Before(*runs[c].Front(), *runs[least].Front())))
            least = c;
        uint64_t hint = runs[least].FrontHint();
        return std::pair<AVisits*, uint64_t>(runs[least].Pop(stock), hint);
      };
      B23Tree<AVisits> built = B23Tree<AVisits>::FromInOrder(hosts, next, stock);
      B23Check check = verifyVisits(built, false, hosts);
      EXPECT_TRUE(check.ok()) << check.fault;
    }
  }
}

TEST(B23Tree, EmptyTreeOperations) {
  B23Tree<AEles> tree;
  FreeAll(tree);
  EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(Indexes(tree).empty());
  EXPECT_EQ(EleAt(tree, 0), nullptr);
}

TEST(Categories, CopyMakesSeparateElements) {
  ACats source;
  source.Elements = TreeOf({0, 1, 2, 3, 4});
  ACats copy;
  copy.AssignFrom(source);
  EXPECT_EQ(Indexes(copy.Elements), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EleAt(copy.Elements, 2)->Where = "changed";
  EXPECT_EQ(EleAt(source.Elements, 2)->Where, "");
  EXPECT_EQ(EleAt(source.Elements, 10), nullptr);
  EXPECT_EQ(EleAt(source.Elements, -1), nullptr);
}

// A record that counts its living copies and the newcomers merged into it, and its candidate, which
// can be made to run out of memory when it has to become a record.
struct Num {
  explicit Num(int v) : value(v) { ++living; }
  Num(const Num&) = delete;
  ~Num() { --living; }
  int value;
  int merged = 0;
  static inline int living = 0;
};
bool Before(const Num& a, const Num& b) {
  return a.value < b.value;
}
bool After(const Num& a, const Num& b) {
  return a.value > b.value;
}
bool Same(const Num& a, const Num& b) {
  return a.value == b.value;
}
void Merge(Num& existing, Num* incoming) {
  ++existing.merged;
  delete incoming;
}
struct NumCandidate {
  int value;
  bool outOfMemory = false;
  Num* Materialize() {
    if (outOfMemory) throw std::bad_alloc();
    return new Num(value);
  }
};
bool Before(const NumCandidate& c, const Num& b) {
  return c.value < b.value;
}
bool Same(const NumCandidate& c, const Num& b) {
  return c.value == b.value;
}
void Merge(Num& existing, NumCandidate&) {
  ++existing.merged;
}

std::string Layout(const B23Tree<Num>& tree) {
  return b23Layout(tree, [](const Num& n) { return std::to_string(n.value); });
}
std::vector<int> Values(const B23Tree<Num>& tree) {
  std::vector<int> out;
  tree.ForEach([&](const Num& n) { out.push_back(n.value); });
  return out;
}
// Everything a reader asks of a tree, against the records it should hold.
void ExpectHolds(const B23Tree<Num>& tree, const std::vector<int>& values) {
  tree.PrefetchRoot();
  tree.PrefetchBelowRoot();
  EXPECT_EQ(Values(tree), values);
  std::vector<int> ahead;
  tree.ForEachAhead([&](const Num& n) { ahead.push_back(n.value); });
  EXPECT_EQ(ahead, values);
  EXPECT_EQ(tree.CountRecords(), values.size());
  EXPECT_EQ(tree.empty(), values.empty());
  EXPECT_EQ(tree.First() ? tree.First()->value : -1, values.empty() ? -1 : values.front());
  for (int v : values) {
    const Num* found = tree.Find([v](const Num& n) { return v < n.value ? -1 : v > n.value; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, v);
  }
  EXPECT_EQ(tree.Find([](const Num&) { return -1; }), nullptr);
  B23Check check = verify(tree, B23Order::kStrict, values.size());
  EXPECT_TRUE(check.ok()) << check.fault;
}

// A tree of one record holds it without a node; every member treats it as the one-leaf tree it
// stands for.
TEST(B23TreeOfOne, HoldsItsRecordWithoutANodeThroughGrowthAndDrain) {
  {
    B23Tree<Num> tree;
    ExpectHolds(tree, {});
    Num* five = new Num(5);
    EXPECT_EQ(tree.Insert(five), five);
    ExpectHolds(tree, {5});
    EXPECT_EQ(tree.Root(), nullptr) << "one record takes no node";
    EXPECT_EQ(Layout(tree), "(5)");

    EXPECT_EQ(tree.Insert(new Num(5)), five) << "an equal record merges into the one";
    NumCandidate equal{5, true};
    EXPECT_EQ(tree.InsertWith(equal), five) << "a candidate that merges is never made a record";
    EXPECT_EQ(five->merged, 2);
    EXPECT_EQ(Num::living, 1);
    ExpectHolds(tree, {5});

    Num* three = new Num(3);
    EXPECT_EQ(tree.Insert(three), three);
    ExpectHolds(tree, {3, 5});
    EXPECT_NE(tree.Root(), nullptr);
    EXPECT_EQ(Layout(tree), "(3 5)");

    std::vector<int> drained;
    tree.Drain([&](Num* n) {
      drained.push_back(n->value);
      delete n;
    });
    EXPECT_EQ(drained, (std::vector<int>{3, 5}));
    ExpectHolds(tree, {});

    tree.Insert(new Num(7));
    drained.clear();
    tree.Drain([&](Num* n) {
      drained.push_back(n->value);
      delete n;
    });
    EXPECT_EQ(drained, (std::vector<int>{7}));
    ExpectHolds(tree, {});
    EXPECT_EQ(Num::living, 0);
  }
  EXPECT_EQ(Num::living, 0);
}

TEST(B23TreeOfOne, FromSortedMovesAndSwaps) {
  struct Case {
    std::vector<int> values;
    const char* layout;
  } cases[] = {{{}, "()"}, {{4}, "(4)"}, {{4, 8}, "(4 8)"}, {{1, 2, 3}, "((1) 2 (3))"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<Num*> run;
    for (int v : c.values) run.push_back(new Num(v));
    B23Tree<Num> built = B23Tree<Num>::FromSorted(run.data(), run.size());
    EXPECT_EQ(Layout(built), c.layout);
    ExpectHolds(built, c.values);

    B23Tree<Num> moved(std::move(built));
    ExpectHolds(built, {});
    ExpectHolds(moved, c.values);
    B23Tree<Num> other;
    other.Insert(new Num(100));
    other.swap(moved);
    ExpectHolds(moved, {100});
    ExpectHolds(other, c.values);
    moved = std::move(other);
    ExpectHolds(moved, c.values);
    ExpectHolds(other, {});
    moved.Clear();
    EXPECT_EQ(Num::living, 0);
  }
}

// Running out of memory while the single record becomes a node's key leaves the tree as it was.
TEST(B23TreeOfOne, OutOfMemoryWhileGrowingLeavesTheOneRecord) {
  B23Tree<Num> tree;
  Num* five = new Num(5);
  tree.Insert(five);
  for (int value : {3, 9}) {
    NumCandidate failing{value, true};
    EXPECT_THROW(tree.InsertWith(failing), std::bad_alloc);
    ExpectHolds(tree, {5});
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_EQ(tree.First(), five);
  }
  NumCandidate nine{9};
  tree.InsertWith(nine);
  ExpectHolds(tree, {5, 9});
  tree.Clear();
  EXPECT_EQ(Num::living, 0);
}

}  // namespace
}  // namespace vt
