// What a save and an open do to the visits: loading already joins every session that lines out of
// time order bridge, so reading the visits back one by one finds nothing to join and the project
// reads back to the same bytes.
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

TEST(ProjectRoundTrip, ABridgedSessionIsOneVisitBeforeAndAfterASave) {
  Project p;
  p.LogFileName = "/var/log/access.log";
  // A at 10:00:00, B at 10:30:01 (1801 s later: a visit of its own), then C at 10:15:00 bridges
  // them: one visit of three hits, at once and after a save and an open.
  for (const auto& line : {At("10:00:00", "/a"), At("10:30:01", "/b"), At("10:15:00", "/c")})
    ASSERT_TRUE(VisitIndex(p.VisitTree).Add(line));
  VisitTally loaded = TallyVisits(p.VisitTree);
  EXPECT_EQ(loaded.visits, 1);
  EXPECT_EQ(loaded.hits, 3);

  TempDir dir;
  std::string first = dir.Path("first.vtq");
  SaveProject(p, first);
  Project opened;
  OpenProject(opened, first);
  VisitTally read = TallyVisits(opened.VisitTree);
  EXPECT_EQ(read.visits, 1);
  EXPECT_EQ(read.hits, 3);
  B23Check check = verifyVisits(opened.VisitTree, true, 1);
  EXPECT_TRUE(check.ok()) << check.fault;
  EXPECT_EQ(ProjectBytes(opened), ReadBytes(first));
}

}  // namespace
}  // namespace vt
