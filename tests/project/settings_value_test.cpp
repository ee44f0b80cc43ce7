// The settings as one value: a copy holds every setting, Open puts the file's whole value in
// place of the project's, and New starts from a new project's value.
#include <gtest/gtest.h>

#include "ProjectFixtures.h"
#include "VisitIndex.h"

namespace vt::testing {
namespace {

// Every setting away from a new project's, so that one left behind shows in the file's bytes.
void FillSettings(ProjectSettings& s, const std::string& tag) {
  s.LogFileName = "/var/log/" + tag + ".log";
  s.MoreLogFiles = {"/var/log/" + tag + ".log.1", "/var/log/" + tag + ".log.*.gz"};
  FileReadState state;
  state.path = s.LogFileName;
  state.fileSize = state.textRead = 1234;
  state.headHash = state.tailHash = 99;
  s.ReadState = {state};
  for (const char* name : {"Week", "Month"}) {
    AViews view;
    view.Name = tag + name;
    view.Grouping = view.PeriodR = Days;
    view.SetStartR(6);
    s.Views[s.ViewCount++] = view;
  }
  ACats& cat = s.Cats[s.CatCount++];
  cat.Name = tag + "Agents";
  cat.Base = 2;
  cat.Others = 1;
  // A gap in the indexes: a copy keeps every element, not only those up to the gap.
  for (int32_t i : {0, 1, 3}) Insert(new AEles(tag + std::to_string(i), i), cat.Elements);
  s.Exclude.OwnDomains = {tag + ".org"};
  s.Exclude.ExcludedHosts = {"192.168.0.0/16"};
  s.Exclude.LeaveOutRobots = true;
  s.Exclude.RobotAgents = {tag + "bot"};
  s.FollowLog = true;
}

void AddVisit(Project& p, const std::string& host) {
  VisitIndex(p.VisitTree)
      .Add(host + " - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 10 \"-\" \"A\"");
}

TEST(SettingsValue, ACopyHoldsEverySettingAndChangesApart) {
  Project original;
  FillSettings(original.Settings(), "a");
  Project copy;
  copy.Settings() = original.Settings();
  EXPECT_EQ(ProjectBytes(copy), ProjectBytes(original));

  const std::string before = ProjectBytes(original);
  EleAt(copy.Cats[0].Elements, 3)->Text = "changed";
  copy.Views[0].Name = "changed";
  copy.Exclude.OwnDomains.clear();
  EXPECT_EQ(ProjectBytes(original), before);
}

TEST(SettingsValue, OpenReplacesEverySettingAndNewClearsThem) {
  TempDir dir;
  Project saved;
  FillSettings(saved.Settings(), "file");
  AddVisit(saved, "10.0.0.1");
  SaveProject(saved, dir.Path("full.vtq"));
  Project bare;
  bare.LogFileName = "/var/log/bare.log";
  SaveProject(bare, dir.Path("bare.vtq"));

  Project p;
  FillSettings(p.Settings(), "old");
  AddVisit(p, "10.0.0.2");
  OpenProject(p, dir.Path("full.vtq"));
  EXPECT_EQ(ProjectBytes(p), ProjectBytes(saved));
  OpenProject(p, dir.Path("bare.vtq"));
  EXPECT_EQ(ProjectBytes(p), ProjectBytes(bare)) << "a setting the file lacks is a new project's";

  FillSettings(p.Settings(), "old");
  ClearProject(p);
  EXPECT_EQ(ProjectBytes(p), ProjectBytes(Project{}));
  EXPECT_TRUE(p.ProjectFileName.empty());
}

}  // namespace
}  // namespace vt::testing
