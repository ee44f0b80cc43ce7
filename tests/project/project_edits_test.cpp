// Deleting views and categories, the names of new views, and clearing a project: what moves,
// what follows it, and what is left behind.
#include <gtest/gtest.h>

#include "Project.h"

namespace vt {
namespace {

// A negative category makes a view without a breakdown: UseCat is false, and WhichEles and HowMany
// are 0. An index from 0 up gives true, 1 and 5, which differ from what a deleted category leaves
// in its views, so a test can tell kept values from reset ones.
AViews CatView(const std::string& name, int32_t category) {
  AViews view = RelativeView(name, Days, Days, 6, 0);
  view.UseCat = category >= 0;
  view.Category = category;
  view.WhichEles = category >= 0 ? 1 : 0;
  view.HowMany = category >= 0 ? 5 : 0;
  return view;
}

// Each category holds one element, its own name with ".example" added, so that a test can tell
// whether the elements moved together with the name.
void AddCats(Project& project, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    ACats cat;
    cat.Name = name;
    cat.Base = 1;
    Insert(new AEles(std::string(name) + ".example", 0), cat.Elements);
    AddCategory(project, cat);
  }
}

TEST(ProjectEdits, DeletingAViewMovesTheLaterOnesUp) {
  Project project;
  for (const char* name : {"a", "b", "c"}) AddView(project, CatView(name, -1));
  DeleteView(project, 1);
  ASSERT_EQ(project.ViewCount, 2);
  EXPECT_EQ(project.Views[0].Name, "a");
  EXPECT_EQ(project.Views[1].Name, "c");
  EXPECT_EQ(project.Views[2].Name, "");  // the freed slot holds nothing old
  // With two views left, index 2 is one past the last and -1 lies before the first; both calls
  // must return without lowering the count.
  DeleteView(project, 2);                // not in use
  DeleteView(project, -1);
  EXPECT_EQ(project.ViewCount, 2);
  DeleteView(project, 1);
  DeleteView(project, 0);
  EXPECT_EQ(project.ViewCount, 0);
}

TEST(ProjectEdits, DeletingACategoryMovesLaterCategoriesAndTheirViews) {
  Project project;
  AddCats(project, {"first", "second", "third"});
  AddView(project, CatView("uses first", 0));
  AddView(project, CatView("uses second", 1));
  AddView(project, CatView("uses third", 2));
  AddView(project, CatView("no category", -1));
  DeleteCategory(project, 1);
  ASSERT_EQ(project.CatCount, 2);
  EXPECT_EQ(project.Cats[0].Name, "first");
  EXPECT_EQ(project.Cats[1].Name, "third");
  EXPECT_EQ(EleAt(project.Cats[1].Elements, 0)->Text, "third.example");
  EXPECT_EQ(project.Cats[2].Name, "");
  EXPECT_EQ(EleAt(project.Cats[2].Elements, 0), nullptr);

  struct Want {
    bool useCat;
    int32_t category, whichEles, howMany;
  };
  // In view order: category 0 lies before the deleted index 1 and stays. The view of 1 loses its
  // breakdown and ends up like a view that never had one. Category 2 becomes 1, where "third" now
  // is. A category of -1 is no index and must not be lowered.
  const Want want[] = {{true, 0, 1, 5}, {false, -1, 0, 0}, {true, 1, 1, 5}, {false, -1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(project.Views[i].Name);
    EXPECT_EQ(project.Views[i].UseCat, want[i].useCat);
    EXPECT_EQ(project.Views[i].Category, want[i].category);
    EXPECT_EQ(project.Views[i].WhichEles, want[i].whichEles);
    EXPECT_EQ(project.Views[i].HowMany, want[i].howMany);
  }
  // The view that followed its category still breaks down by it.
  EXPECT_TRUE(BreaksDown(project, project.Views[2]));
}

TEST(ProjectEdits, NewViewsTakeTheFirstFreeUntitledName) {
  Project project;
  EXPECT_EQ(UnusedViewName(project), "Untitled1");
  AddView(project, CatView("Untitled1", -1));
  AddView(project, CatView("Untitled3", -1));
  // The search fills gaps instead of counting on from the highest number or from the number of
  // views: with 1 and 3 taken it gives 2, and with 1 to 3 taken it gives 4.
  EXPECT_EQ(UnusedViewName(project), "Untitled2");
  AddView(project, CatView("Untitled2", -1));
  EXPECT_EQ(UnusedViewName(project), "Untitled4");
  DeleteView(project, 0);
  EXPECT_EQ(UnusedViewName(project), "Untitled1");
}

TEST(ProjectEdits, ClearingLeavesAnEmptyProject) {
  Project project;
  project.LogFileName = "access.log";
  project.MoreLogFiles = {"access.log.*"};
  project.ReadState = {{"access.log", Compression::Plain, 10, 10, 1, 2, 0, "", ""}};
  project.ProjectFileName = "/tmp/x.vtq";
  AddCats(project, {"c"});
  AddView(project, CatView("v", 0));
  project.Exclude.LeaveOutRobots = true;
  auto* visit = new AVisits;
  visit->Host = Text("10.0.0.1");
  Insert(visit, project.VisitTree);
  // The parts checked below were given something other than a new project's value first, so a part
  // that clearing forgets fails its check.
  ClearProject(project);
  EXPECT_EQ(project.LogFileName, "");
  EXPECT_TRUE(project.MoreLogFiles.empty());
  EXPECT_TRUE(project.ReadState.empty()) << "a Refresh after New must read the logs again";
  EXPECT_EQ(project.ProjectFileName, "");
  EXPECT_EQ(project.ViewCount, 0);
  EXPECT_EQ(project.CatCount, 0);
  EXPECT_EQ(project.Views[0].Name, "");
  EXPECT_EQ(project.Cats[0].Name, "");
  EXPECT_EQ(project.Exclude, Exclusions{});
  EXPECT_EQ(CountProjectVisits(project, {2026, 12, 22, 12, 0, 0}).total, 0);
}

TEST(ProjectEdits, CountsNameTheEarliestAndLatestVisit) {
  Project project;
  EXPECT_FALSE(CountProjectVisits(project, {2026, 12, 22, 12, 0, 0}).earliest);
  // The latest day goes in first and the earliest second, so neither end follows from the order of
  // insertion. Host and day differ each time, which keeps the three visits apart.
  for (int day : {20, 17, 19}) {
    auto* visit = new AVisits;
    visit->Host = Text("10.0.0." + std::to_string(day));
    visit->FirstTime = visit->LastTime = Compose(2015, 5, day, 10, 0, 0);
    Insert(visit, project.VisitTree);
  }
  const VisitCounts counts = CountProjectVisits(project, {2026, 12, 22, 12, 0, 0});
  EXPECT_EQ(counts.earliest, Compose(2015, 5, 17, 10, 0, 0));
  EXPECT_EQ(counts.latest, Compose(2015, 5, 20, 10, 0, 0));
}

}  // namespace
}  // namespace vt
