#include "B23Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "ACats.h"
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

int LeafDepth(const B23Node<AEles>* n, int depth, std::vector<int>& leaves) {
  if (!n->LeftChild) {
    leaves.push_back(depth);
    return depth;
  }
  LeafDepth(n->LeftChild, depth + 1, leaves);
  LeafDepth(n->MiddleChild, depth + 1, leaves);
  if (n->Key2) LeafDepth(n->RightChild, depth + 1, leaves);
  return depth;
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
    std::vector<int> leaves;
    LeafDepth(tree.Root(), 0, leaves);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), leaves.front()),
              static_cast<long>(leaves.size()));
    for (int32_t k : keys) EXPECT_EQ(EleAt(tree, k)->Index, k);
    EXPECT_EQ(EleAt(tree, 10000), nullptr);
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

}  // namespace
}  // namespace vt
