// Fingers and paths: places in a visit tree that a search may resume from while the tree says
// they hold.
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

// Counts the restarts of a descent.
struct Restarts {
  int& count;
  void Restarted() { ++count; }
  void Passed(const AVisits*, uint64_t, bool) {}
};

// One host with a visit every two hours, among visits of other hosts, so that its latest visit
// lies levels below its finger: a merge from the finger records its path, and the next merge
// resumes at the path's end while no node on it has changed.
TEST(B23Path, ResumesAtItsEndWhileItsNodesStand) {
  B23Tree<AVisits> tree;
  constexpr int64_t kLast = 360 * 7200;
  for (int64_t t = 0; t <= kLast; t += 7200) {
    tree.Insert(VisitOf("m", t));
    for (char other : {'n', 'p', 'q'}) tree.Insert(VisitOf(std::string(1, other), t + 7));
  }
  B23Finger<AVisits> finger = FingerFor(tree, "m");
  ASSERT_FALSE(finger.empty());
  B23Path<AVisits> path;
  int restarts = 0;
  auto merge = [&](int64_t t, bool resume) {
    b23detail::Owned<AVisits> line{VisitOf("m", t)};
    AVisits* merged = tree.MergeFrom(line, finger, path, resume, Restarts{restarts});
    if (!merged) delete line.record;
    return merged;
  };
  AVisits* latest = merge(kLast + 10, false);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(merge(kLast + 20, true), latest);
  EXPECT_EQ(restarts, 1) << "resumed at the end of the path";
  EXPECT_EQ(merge(kLast + 30, false), latest);
  EXPECT_EQ(restarts, 2) << "told not to resume";
  // A visit placed after the latest one changes the nodes at the end of the path.
  tree.Insert(VisitOf("m", kLast + 7200));
  AVisits* fromRoot = tree.Insert(VisitOf("m", kLast + 40));
  EXPECT_EQ(fromRoot, latest);
  path.Drop();
  if (tree.Holds(finger)) {
    EXPECT_EQ(merge(kLast + 50, true), latest);
    EXPECT_EQ(restarts, 3) << "a dropped path holds nowhere";
  }
}

}  // namespace
}  // namespace vt
