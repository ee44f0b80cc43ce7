// A view's measure, fold and comparison, and the static kinds, in a project file: kept through a
// save and an open; a newer program's codes do not keep a file from opening.
#include <gtest/gtest.h>

#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "RecordIO.h"

namespace vt {
namespace {

using namespace vt::testing;

TEST(ViewOptionsFile, KeptThroughSaveAndOpenAndWrittenOnlyWhenSet) {
  TempDir dir;
  Project p;
  p.LogFileName = "/var/log/a.log";
  AddView(p, RelativeView("Plain", Days, Days, 6, 0));
  AViews hours = RelativeView("Hours", Hours, Days, 6, 0);
  hours.Count = Measure::Bytes;
  hours.FoldBy = Fold::HoursOfDay;
  hours.Compare = true;
  AddView(p, hours);
  AddView(p, RelativeView("Also plain", Days, Days, 6, 0));
  p.Pages.StaticKinds = {"png", "css"};

  const std::string path = dir.Path("p.vtq");
  SaveProject(p, path);
  Project opened;
  OpenProject(opened, path);
  ASSERT_EQ(opened.ViewCount, 3);
  EXPECT_EQ(opened.Views[0].Count, Measure::Visits);
  EXPECT_EQ(opened.Views[1].Count, Measure::Bytes);
  EXPECT_EQ(opened.Views[1].FoldBy, Fold::HoursOfDay);
  EXPECT_TRUE(opened.Views[1].Compare);
  EXPECT_FALSE(opened.Views[2].HasOptions()) << "options belong to the view before them only";
  EXPECT_EQ(opened.Pages.StaticKinds, (std::vector<std::string>{"png", "css"}));
  EXPECT_EQ(ProjectBytes(opened), ReadBytes(path));
}

TEST(ViewOptionsFile, OptionsBeforeAnyViewAreDamageAndUnknownCodesReadAsDefaults) {
  TempDir dir;
  const std::string before =
      dir.Write("before.vtq",
                Rec(kLogPathRecord, "/a.log") + Rec(kViewOptionsRecord, I32(2) + I32(0) + I32(0)));
  Project p;
  try {
    OpenProject(p, before);
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("before any view record"), std::string::npos) << e.what();
  }
  // A newer program's measure and fold.
  const std::string newer =
      dir.Write("newer.vtq", Rec(kLogPathRecord, "/a.log") + Rec(kViewRecord, ViewPayload("V")) +
                                 Rec(kViewOptionsRecord, I32(77) + I32(9) + I32(1)));
  OpenProject(p, newer);
  ASSERT_EQ(p.ViewCount, 1);
  EXPECT_EQ(p.Views[0].Count, Measure::Visits);
  EXPECT_EQ(p.Views[0].FoldBy, Fold::None);
  EXPECT_TRUE(p.Views[0].Compare);
}

}  // namespace
}  // namespace vt
