// Tests of the navigation buttons: shift, expand and contract on forward, backward and one-unit
// spans, the contraction test's refusals (a beep; the view and the series untouched), and the
// mode shared by all views.
#include <QTimer>

#include <climits>
#include <vector>

#include "AppFixture.h"
#include "FormKit.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "Series.h"
#include "SeriesOf.h"

namespace vt {
namespace {

using test::AppTest;
using Click = void (TfrmVTMain::*)();

class AppNavigationTest : public AppTest {
 protected:
  // Presses the mode button until its glyph is the wanted one. The glyphs run 1, 2, 3 and back to
  // 1, so a mode outside 1 to 3 would loop forever.
  void SetMode(int mode) {
    while (window_.navMode()->CurrentGlyph() != mode) window_.NavModeClick();
  }
  // Reads the live slot of the project, so each call sees what the last click left there.
  const AViews& First() { return window_.project().Views[0]; }
};

TEST_F(AppNavigationTest, ModeCyclesWithItsHint) {
  const char* hints[] = {"Expand", "Contract", "Shift"};
  for (int i = 0; i < 3; ++i) {
    window_.NavModeClick();
    // The mode starts at 1, so the clicks give glyphs 2, 3 and 1: for i = 2, (2 + 1) % 3 + 1 = 1.
    EXPECT_EQ(window_.navMode()->CurrentGlyph(), (i + 1) % 3 + 1);
    EXPECT_EQ(window_.navMode()->toolTip(), hints[i]);
  }
}

TEST_F(AppNavigationTest, StepsMoveTheSpan) {
  struct Case {
    const char* name;
    int32_t startR, finishR;
    int mode;
    std::vector<Click> clicks;
    int32_t start, finish;
    int beeps;
  };
  const Click bigLeft = &TfrmVTMain::BigLeftClick, left = &TfrmVTMain::LeftClick,
              right = &TfrmVTMain::RightClick, bigRight = &TfrmVTMain::BigRightClick;
  // Positions count periods back from now, so 6 to 0 is the last seven days and a step to the left
  // adds. Big buttons step by the signed length: 7 for 6 to 0 gives 13 to 7, but 0 - 6 + 1 = -5
  // for 0 to 6, which moves big left the other way, to -5 and 1. Small buttons step by one
  // whatever the direction.
  const Case cases[] = {
      {"shift forward span a week back", 6, 0, 1, {bigLeft}, 13, 7, 0},
      {"shift forward span a day ahead", 6, 0, 1, {right}, 5, -1, 0},
      {"shift forward span a week ahead", 6, 0, 1, {bigRight}, -1, -7, 0},
      {"contract by the length is refused", 6, 0, 3, {bigLeft}, 6, 0, 1},
      {"contract left six times", 6, 0, 3, {left, left, left, left, left, left}, 0, 0, 0},
      {"contract left a seventh time", 6, 0, 3, std::vector<Click>(7, left), 0, 0, 1},
      {"contract right stops at the start", 6, 0, 3, std::vector<Click>(7, right), 6, 6, 1},
      {"one-unit span is never refused", 3, 3, 3, {left}, 2, 3, 0},
      {"shift backward span big left", 0, 6, 1, {bigLeft}, -5, 1, 0},
      {"shift backward span left", 0, 6, 1, {left}, 1, 7, 0},
      {"contract backward span grows it", 0, 6, 3, {left}, -1, 6, 0},
      {"expand backward span past its end", 0, 6, 2, std::vector<Click>(7, left), 7, 6, 0},
      {"expand forward span both ways", 6, 0, 2, {bigLeft, right}, 13, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the project so that AddViews fills slot 0 again, the one First() reads.
    window_.project().ViewCount = 0;
    AddViews({MakeView("v", Days, Days, c.startR, c.finishR)});
    ClickLine(0);
    // The window outlives the case and keeps its mode, so every case has to set its own.
    SetMode(c.mode);
    platform_.beeps = 0;
    for (Click click : c.clicks) (window_.*click)();
    EXPECT_EQ(First().Start, c.start);
    EXPECT_EQ(First().Finish, c.finish);
    EXPECT_EQ(platform_.beeps, c.beeps);
    // Navigation moves only Start and Finish; the stored span and the length derived from it stay,
    // which is what lets a later selection restore the view.
    EXPECT_EQ(First().StartR, c.startR);
    EXPECT_EQ(First().Length, c.startR - c.finishR + 1);
  }
}

TEST_F(AppNavigationTest, AcceptedStepRecomputesAtOnceWithoutAnimation) {
  window_.project().LogFileName = WriteLog(
      {LogLine("10.0.0.1", "22/Dec/2026:10:00:00"), LogLine("10.0.0.3", "15/Dec/2026:23:00:00")});
  RefreshAndWait();
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // Runs the opening animation to its end, so that a restart by the click below would show as a
  // step under 100 and a running timer.
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  window_.BigLeftClick();
  const Series& shown = window_.graph()->GetSeries();
  ASSERT_EQ(shown.Buckets(), 7);
  EXPECT_EQ(shown.At(0, 6), 1);  // 15 Dec is the last day of the week before
  EXPECT_EQ(shown.At(0, 0), 0);
  EXPECT_EQ(window_.graph()->Step(), 100);
  EXPECT_FALSE(window_.animate()->isActive());
  EXPECT_EQ(window_.spanText(), "9 Dec 2026 \u2013 15 Dec 2026, 7 days");
}

TEST_F(AppNavigationTest, RefusedStepLeavesTheSeriesUntouched) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  SetMode(3);
  // A negative count cannot come from a log, so a recomputed series could not equal the marker. It
  // is set after ClickLine, which puts a series of its own into the graph.
  const Series marker = test::SeriesOf({-1234, 5, 6});
  window_.graph()->SetSeries(marker);
  window_.BigLeftClick();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_EQ(window_.graph()->GetSeries(), marker);
}

TEST_F(AppNavigationTest, WithoutASelectedViewEveryArrowBeeps) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  const Series marker = test::SeriesOf({-99});
  window_.graph()->SetSeries(marker);
  const Click clicks[] = {&TfrmVTMain::BigLeftClick, &TfrmVTMain::LeftClick,
                          &TfrmVTMain::RightClick, &TfrmVTMain::BigRightClick};
  for (int mode = 1; mode <= 3; ++mode) {
    SetMode(mode);
    for (Click click : clicks) (window_.*click)();
  }
  // Three modes times four arrows, one beep each.
  EXPECT_EQ(platform_.beeps, 12);
  EXPECT_EQ(First().Start, 6);
  EXPECT_EQ(First().Finish, 0);
  EXPECT_EQ(window_.graph()->GetSeries(), marker);
  for (int i = 1; i < kMaxViews; ++i) EXPECT_EQ(window_.project().Views[i].Start, 0);
}

TEST_F(AppNavigationTest, ModeStaysAcrossViewsAndSelectionUndoesNavigation) {
  AddViews({MakeView("One", Days, Days, 6, 0), MakeView("Two", Days, Days, 6, 0)});
  ClickLine(0);
  SetMode(2);
  window_.BigLeftClick();
  EXPECT_EQ(First().Start, 13);
  ClickLine(1);
  EXPECT_EQ(window_.navMode()->CurrentGlyph(), 2);
  ClickLine(0);
  // Selecting the line again takes Start back from 13 to the stored 6 and restarts the animation
  // at 0, while the expand mode stays.
  EXPECT_EQ(First().Start, 6);
  EXPECT_EQ(First().Finish, 0);
  EXPECT_EQ(window_.graph()->Step(), 0);
}

TEST_F(AppNavigationTest, ArithmeticWrapsAtThe32BitLimits) {
  // Both ends sit at the largest value, so one shift to the left carries them over to the
  // smallest.
  AddViews({MakeView("Far", Days, Days, INT32_MAX, INT32_MAX)});
  ClickLine(0);
  window_.LeftClick();
  EXPECT_EQ(First().Start, INT32_MIN);
  EXPECT_EQ(First().Finish, INT32_MIN);
}

}  // namespace
}  // namespace vt
