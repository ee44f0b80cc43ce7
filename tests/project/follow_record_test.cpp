// "Follow the log" in the project file: its own record, written only when on, so a project
// without it saves as before; Append leaves it alone.
#include <gtest/gtest.h>

#include "ProjectFixtures.h"

namespace vt::testing {
namespace {

TEST(FollowRecord, IsKeptByOpenAndLeftOutWhenOff) {
  TempDir dir;
  Project off;
  off.LogFileName = "/var/log/access.log";
  const std::string plain = Unmarked(ProjectBytes(off));
  EXPECT_EQ(plain.find(static_cast<char>(kFollowRecord)), std::string::npos);

  Project on;
  on.LogFileName = off.LogFileName;
  on.FollowLog = true;
  EXPECT_EQ(ProjectBytes(on), Marked(plain + Rec(kFollowRecord, I32(1))));
  SaveProject(on, dir.Path("on.vtq"));
  Project opened;
  OpenProject(opened, dir.Path("on.vtq"));
  EXPECT_TRUE(opened.FollowLog);
  OpenProject(opened, dir.Write("off.vtq", plain));
  EXPECT_FALSE(opened.FollowLog) << "a file without the record follows nothing";

  Project appended;
  AppendProject(appended, dir.Path("on.vtq"));
  EXPECT_FALSE(appended.FollowLog);
  try {
    OpenProject(opened, dir.Write("short.vtq", plain + Rec(kFollowRecord, "\1")));
    ADD_FAILURE() << "a short follow record was read";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("needs at least 4 bytes"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vt::testing
