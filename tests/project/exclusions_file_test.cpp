// The project file's records of what counts as a person's visit.
#include <gtest/gtest.h>

#include "ProjectFile.h"
#include "ProjectFixtures.h"

namespace vt {
namespace {

using namespace vt::testing;

Exclusions Everything() {
  Exclusions ex;
  ex.OwnDomains = {"mysite.org", "mysite.net"};
  ex.ExcludedHosts = {"10.0.0.0/8", "*.office.lan", "2001:db8::/32"};
  ex.LeaveOutRobots = true;
  ex.RobotAgents = {"bot", "Checker*"};
  return ex;
}

TEST(ExclusionRecords, ComeBackAsSavedAndOldFilesGetTheDefaults) {
  Exclusions robotsOnly;
  robotsOnly.LeaveOutRobots = true;
  Exclusions emptiedList;
  // An emptied list has to come back empty: a reader that took it for a missing one would put the
  // default names back.
  emptiedList.RobotAgents.clear();
  Exclusions hostsOnly;
  hostsOnly.ExcludedHosts = {"192.168."};
  Exclusions noRules = robotsOnly;
  noRules.RobotsByRules = false;
  struct Case {
    const char* name;
    Exclusions ex;
  } cases[] = {
      {"defaults", Exclusions{}},
      {"robots with the default list", robotsOnly},
      {"an emptied robot list, robots off", emptiedList},
      {"hosts only", hostsOnly},
      {"robots without the rules", noRules},
      {"everything", Everything()},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Project p;
    p.Exclude = c.ex;
    std::string path = dir.Path("p.vtq");
    SaveProject(p, path);
    Project opened;
    // Open starts from a project full of other settings, so a field that the file does not mention
    // and Open failed to reset would show as a leftover.
    opened.Exclude = Everything();
    OpenProject(opened, path);
    EXPECT_EQ(opened.Exclude, c.ex) << c.name;
    EXPECT_EQ(ProjectBytes(opened), ReadBytes(path)) << c.name;
  }
  // A project with the defaults writes only the robot rule's flag; a file without it, as every
  // file from before the choice, opens with the rule off, so its counts stay as they were.
  const std::string logPath("\x01\0\0\0\0", 5);
  // The length 4 is given because the literal holds zero bytes: without it the string would end
  // after \1 and the record would carry one byte.
  EXPECT_EQ(ProjectBytes(Project{}),
            Marked(logPath + Rec(kRobotsByRulesRecord, std::string("\1\0\0\0", 4))));
  Project old;
  OpenProject(old, dir.Write("old.vtq", logPath + Rec(kRobotsRecord, std::string("\1\0\0\0", 4))));
  EXPECT_TRUE(old.Exclude.LeaveOutRobots);
  EXPECT_FALSE(old.Exclude.RobotsByRules);
}

TEST(ExclusionRecords, AppendKeepsTheProjectsOwnAndABrokenFlagIsRefused) {
  TempDir dir;
  Project source;
  source.Exclude = Everything();
  std::string path = dir.Path("source.vtq");
  SaveProject(source, path);
  Project p;
  AppendProject(p, path);
  EXPECT_EQ(p.Exclude, Exclusions{});

  // The log path record has an empty payload, so it takes just its 5 header bytes, one for the
  // type and four for the length. The robots record therefore starts at byte 5, the offset the
  // message must name, and its payload has 1 byte where a whole flag has 4.
  std::string broken = dir.Write("broken.vtq", Rec(kLogPathRecord, "") + Rec(kRobotsRecord, "\1"));
  p.Exclude.OwnDomains = {"kept.org"};
  try {
    OpenProject(p, broken);
    FAIL() << "opened a file with a cut robots record";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("damaged at byte 5"), std::string::npos) << e.what();
  }
  // The list set before the failed Open is still there, so a refused file has not replaced the
  // settings halfway.
  EXPECT_EQ(p.Exclude.OwnDomains, std::vector<std::string>{"kept.org"});
}

}  // namespace
}  // namespace vt
