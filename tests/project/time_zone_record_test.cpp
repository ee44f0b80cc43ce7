// The project's "Times" in the project file: a record of its own, written only with a zone, so
// a project whose times are as written saves byte for byte as before.
#include <gtest/gtest.h>

#include "ProjectFixtures.h"

namespace vt::testing {
namespace {

TEST(TimeZoneRecord, IsKeptByOpenAndLeftOutWhenAsWritten) {
  TempDir dir;
  Project asWritten;
  asWritten.LogFileName = "/var/log/access.log";
  const std::string plain = Unmarked(ProjectBytes(asWritten));
  EXPECT_EQ(plain.find(static_cast<char>(kTimeZoneRecord)), std::string::npos);

  Project zoned;
  zoned.LogFileName = asWritten.LogFileName;
  zoned.TimeZone = "Europe/Berlin";
  EXPECT_EQ(ProjectBytes(zoned), Marked(plain + Rec(kTimeZoneRecord, "Europe/Berlin")));
  SaveProject(zoned, dir.Path("zoned.vtq"));
  Project opened;
  OpenProject(opened, dir.Path("zoned.vtq"));
  EXPECT_EQ(opened.TimeZone, "Europe/Berlin");
  OpenProject(opened, dir.Write("plain.vtq", plain));
  EXPECT_EQ(opened.TimeZone, "") << "a file without the record is as written";
}

}  // namespace
}  // namespace vt::testing
