// Fingers: places in a visit tree that a search may go on from while the tree says they hold.
#include <gtest/gtest.h>

#include <string>

#include "AVisits.h"
#include "B23Tree.h"

namespace vt {
namespace {

AVisits* VisitOf(const std::string& host, int64_t second) {
  auto* v = new AVisits;
  v->Host = Text(host);
  v->FirstTime = v->LastTime = LogTime::FromSeconds(second);
  return v;
}

// The first node below the root with a visit of the host.
B23Finger<AVisits> FingerFor(const B23Tree<AVisits>& tree, const std::string& host) {
  return tree.FingerAt(
      [&](const AVisits* v, uint64_t) { return CompareText(host, v->Host.view()); });
}

TEST(B23Finger, HoldsUntilItsNodeChanges) {
  B23Tree<AVisits> tree;  // "d" at the root, "b" and "f" in the leaves below it
  for (const char* host : {"b", "d", "f"}) tree.Insert(VisitOf(host, 0));
  EXPECT_TRUE(FingerFor(tree, "d").empty()) << "the root is no finger";
  EXPECT_TRUE(FingerFor(tree, "x").empty());
  B23Finger<AVisits> f = FingerFor(tree, "f");
  ASSERT_FALSE(f.empty());
  EXPECT_TRUE(tree.Holds(f));
  tree.Insert(VisitOf("a", 0));  // into the leaf of "b"
  EXPECT_TRUE(tree.Holds(f));
  tree.Insert(VisitOf("g", 0));  // into the leaf of "f"
  EXPECT_FALSE(tree.Holds(f));
  EXPECT_FALSE(B23Tree<AVisits>().Holds(B23Finger<AVisits>()));
}

// One host with a visit every two hours, among visits of other hosts, so that its latest visit
// lies levels below its finger: a merge from the finger finds it there; a line that would be a new
// visit, or a finger that no longer holds, leaves the tree as it was.
TEST(B23Finger, MergesBelowItselfWhileItHolds) {
  B23Tree<AVisits> tree;
  constexpr int64_t kLast = 360 * 7200;
  for (int64_t t = 0; t <= kLast; t += 7200) {
    tree.Insert(VisitOf("m", t));
    for (char other : {'n', 'p', 'q'}) tree.Insert(VisitOf(std::string(1, other), t + 7));
  }
  const size_t visits = tree.CountRecords();
  B23Finger<AVisits> finger = FingerFor(tree, "m");
  ASSERT_FALSE(finger.empty());
  auto merge = [&](int64_t t) {
    b23detail::Owned<AVisits> line{VisitOf("m", t)};
    AVisits* merged = tree.MergeFrom(line, finger);
    if (!merged) delete line.record;
    return merged;
  };
  AVisits* latest = merge(kLast + 10);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->FirstTime, LogTime::FromSeconds(kLast));
  EXPECT_EQ(latest->LastTime, LogTime::FromSeconds(kLast + 10));
  EXPECT_EQ(merge(kLast + 20), latest);
  EXPECT_EQ(merge(kLast + 7200), nullptr) << "a new visit is for a descent from the root";
  EXPECT_EQ(tree.CountRecords(), visits);
  tree.Insert(VisitOf("m", kLast + 7200));
  if (!tree.Holds(finger)) {
    EXPECT_EQ(merge(kLast + 30), nullptr);
  }
  EXPECT_EQ(tree.CountRecords(), visits + 1);
}

}  // namespace
}  // namespace vt
