// What a save and an open do to the visits. Reading inserts the visits one by one, so the session
// rule applies again: visits that loading left apart although they belong to one session (lines
// out of time order) come back merged, with every hit kept. Once merged, the project reads back
// to the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "B23Verify.h"
#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "VisitIndex.h"

namespace vt {
namespace {

using namespace vt::testing;

std::string At(const char* time, const char* path) {
  return std::string("10.0.0.1 - - [20/Dec/2026:") + time + " +0000] \"GET " + path +
         " HTTP/1.1\" 200 1 \"-\" \"Agent A\"";
}

TEST(ProjectRoundTrip, SplitSessionsComeBackMergedWithEveryHit) {
  Project p;
  p.LogFileName = "/var/log/access.log";
  // A at 10:00:00, B at 10:30:01 (1801 s later: a visit of its own), then C at 10:15:00 joins A;
  // A now ends 901 s before B starts, yet the two stay apart.
  for (const auto& line : {At("10:00:00", "/a"), At("10:30:01", "/b"), At("10:15:00", "/c")})
    ASSERT_TRUE(VisitIndex(p.VisitTree).Add(line));
  VisitTally loaded = TallyVisits(p.VisitTree);
  ASSERT_EQ(loaded.visits, 2);
  ASSERT_EQ(loaded.hits, 3);

  TempDir dir;
  std::string first = dir.Path("first.vtq"), second = dir.Path("second.vtq");
  SaveProject(p, first);
  Project opened;
  OpenProject(opened, first);
  VisitTally read = TallyVisits(opened.VisitTree);
  EXPECT_EQ(read.visits, 1);
  EXPECT_EQ(read.hits, 3);
  B23Check check = verifyVisits(opened.VisitTree, true, 1);
  EXPECT_TRUE(check.ok()) << check.fault;
  EXPECT_NE(ProjectBytes(opened), ReadBytes(first));

  SaveProject(opened, second);
  Project again;
  OpenProject(again, second);
  EXPECT_EQ(ProjectBytes(again), ReadBytes(second));
}

}  // namespace
}  // namespace vt
