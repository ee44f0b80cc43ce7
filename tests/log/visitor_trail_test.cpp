#include "VisitorTrail.h"

#include <gtest/gtest.h>

#include <string>

namespace vt {
namespace {

std::string Line(const std::string& host, int minute) {
  char date[40];
  std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:00", 1 + minute / 1440,
                minute / 60 % 24, minute % 60);
  return host + " - - [" + date + " +0000] \"GET / HTTP/1.1\" 200 5 \"-\" \"Agent\"";
}

LogTime TimeAt(int minute) {
  AVisits v(Line("10.0.0.5", minute));
  return v.FirstTime;
}

// Hands a descent's steps to the trail, as the loader does.
struct Recorder {
  VisitorTrail& trail;
  const AVisits& candidate;
  void Went(const B23Node<AVisits>* n, b23detail::Side side) {
    trail.Went(n, side, KeyOf(candidate), HostHint(candidate.Host.view()));
  }
};

// One visitor with a visit every two hours for a month, among other hosts' visits, so that its
// latest visit lies levels below the root. A descent from the root records the visitor's trail;
// later lines may resume at its end only while it holds.
class VisitorTrailTest : public ::testing::Test {
 protected:
  static constexpr int kLast = 30 * 1440 - 120;  // the minute of the visitor's latest visit

  void SetUp() override {
    for (int minute = 0; minute <= kLast; minute += 120) {
      Insert(new AVisits(Line("10.0.0.5", minute)), root);
      Insert(new AVisits(Line("10.0.0." + std::to_string(minute / 120 % 9 + 1), minute + 7)), root);
    }
  }
  void TearDown() override { FreeAll(root); }

  // Merges a line of the visitor by a descent from the root that records the trail.
  AVisits* Record(int minute) {
    auto* c = new AVisits(Line("10.0.0.5", minute));
    b23detail::Owned<AVisits> owned{c};
    trail.Start();
    AVisits* merged = MergeFrom(owned, root, Recorder{trail, *c});
    if (!merged) delete c;
    return merged;
  }

  B23Node<AVisits>* root = nullptr;
  VisitorTrail trail;
};

TEST_F(VisitorTrailTest, ResumesWhereTheVisitorsLastLineWent) {
  AVisits* latest = Record(kLast + 10);
  ASSERT_NE(latest, nullptr);
  B23Node<AVisits>* at = trail.ResumeAt(root, TimeAt(kLast + 20));
  ASSERT_NE(at, root) << "the visit should lie below the root";
  // From there the descent meets the visit before it leaves the node or goes below it.
  b23detail::Owned<AVisits> next{new AVisits(Line("10.0.0.5", kLast + 20))};
  EXPECT_EQ(MergeFrom(next, at), latest);
}

TEST_F(VisitorTrailTest, StartsAtTheFingerWhenTheTrailNoLongerHolds) {
  ASSERT_NE(Record(kLast + 10), nullptr);
  ASSERT_NE(trail.ResumeAt(root, TimeAt(kLast + 20)), root);
  // Within the session gap of an earlier visit on the path: that visit may now be the one.
  EXPECT_EQ(trail.ResumeAt(root, TimeAt(kLast - 120 + 20)), root);
  // A node on the path that changed.
  ++root->Changes;
  EXPECT_EQ(trail.ResumeAt(root, TimeAt(kLast + 20)), root);
  --root->Changes;
  EXPECT_NE(trail.ResumeAt(root, TimeAt(kLast + 20)), root);
  trail.Drop();
  EXPECT_EQ(trail.ResumeAt(root, TimeAt(kLast + 20)), root);
}

TEST(B23Node, EveryPlacementCountsAsAChangeOfTheNodesItTouches) {
  B23Node<AVisits>* root = nullptr;
  Insert(new AVisits(Line("10.0.0.1", 0)), root);
  EXPECT_EQ(root->Changes, 0u);
  Insert(new AVisits(Line("10.0.0.2", 0)), root);
  EXPECT_EQ(root->Changes, 1u);  // took a second key
  B23Node<AVisits>* before = root;
  Insert(new AVisits(Line("10.0.0.3", 0)), root);
  EXPECT_EQ(before->Changes, 2u);  // split: the old root is now a child
  EXPECT_NE(root, before);
  FreeAll(root);
}

}  // namespace
}  // namespace vt
