/*
 * Checks a category's elements as a tree ordered by position: lookup by index, insertion at an
 * index already taken, and the copy of a whole category. Elements get a text made from their
 * index, so a lookup that lands on the wrong one shows in its text. Trees declared on their own
 * are emptied with FreeAll before a test ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ACats.h"

namespace vt {
namespace {

void Fill(B23Tree<AEles>& tree, int count) {
  for (int i = 0; i < count; ++i) Insert(new AEles("e" + std::to_string(i), i), tree);
}

TEST(Elements, EleAtFindsEveryPositionAndNothingElse) {
  // Inserted out of order, so the positions spread over several tree levels.
  B23Tree<AEles> tree;
  for (int i : {5, 2, 8, 0, 9, 3, 7, 1, 6, 4}) Insert(new AEles("e" + std::to_string(i), i), tree);
  for (int i = 0; i < 10; ++i) {
    const AEles* e = EleAt(tree, i);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->Text, "e" + std::to_string(i));
  }
  EXPECT_EQ(EleAt(tree, 10), nullptr);
  EXPECT_EQ(EleAt(tree, -1), nullptr);
  EXPECT_EQ(EleAt(B23Tree<AEles>(), 0), nullptr);
  FreeAll(tree);
}

TEST(Elements, APositionAlreadyPresentKeepsTheFirstElement) {
  B23Tree<AEles> tree;
  Fill(tree, 3);
  AEles* kept = EleAt(tree, 1);
  // Insert returns the element that holds the position, here the old e1, so a caller must go on
  // with the returned pointer.
  EXPECT_EQ(Insert(new AEles("newcomer", 1), tree), kept);
  EXPECT_EQ(EleAt(tree, 1)->Text, "e1");
  EXPECT_EQ(CountRecords(tree), 3u);
  FreeAll(tree);
}

TEST(Elements, CopyIsSeparateAndInOrder) {
  ACats source;
  Fill(source.Elements, 5);
  source.Name = "Agents";
  source.Base = -1;
  ACats copy;
  copy.AssignFrom(source);
  std::vector<int> order;
  WalkInOrder(copy.Elements, [&](const AEles& e) { order.push_back(e.Index); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(copy.Base, -1);
  EleAt(copy.Elements, 2)->Where = "changed";
  EXPECT_EQ(EleAt(source.Elements, 2)->Where, "");
  EXPECT_NE(EleAt(copy.Elements, 2), EleAt(source.Elements, 2));
}

}  // namespace
}  // namespace vt
