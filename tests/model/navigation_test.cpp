// Tests of view navigation: shift, expand and contract on forward, backward and one-unit spans,
// the contraction test's refusals, the 32-bit wrap, and restoring the entered span.
#include "Navigation.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace vt {
namespace {

// One press in a test case: the side it acts on, and whether it moves by one unit or by the length
// of the entered span.
struct Press {
  NavSide side;
  NavStep step;
};
constexpr Press kBigLeft{NavSide::Left, NavStep::WholeSpan}, kLeft{NavSide::Left, NavStep::Unit},
    kRight{NavSide::Right, NavStep::Unit}, kBigRight{NavSide::Right, NavStep::WholeSpan};

// Start and Finish count units back from the present, so moving left adds to them. A span entered
// as 6 to 0 has length 7, and a whole step left gives 13 to 7. Entered as 0 to 6 its length is -5,
// so the same press gives -5 to 1. Contracting 6 to 0 by 7 would carry Start past Finish and is
// refused; six single steps reach 0 to 0, and a seventh is refused.
TEST(Navigation, StepsMoveTheWorkingSpan) {
  struct Case {
    const char* name;
    int32_t startR, finishR;
    NavMode mode;
    std::vector<Press> presses;
    int32_t start, finish;
    int refused;
  };
  const NavMode shift = NavMode::Shift, expand = NavMode::Expand, contract = NavMode::Contract;
  const Case cases[] = {
      {"shift forward span a week back", 6, 0, shift, {kBigLeft}, 13, 7, 0},
      {"shift forward span a day ahead", 6, 0, shift, {kRight}, 5, -1, 0},
      {"shift forward span a week ahead", 6, 0, shift, {kBigRight}, -1, -7, 0},
      {"shift backward span big left", 0, 6, shift, {kBigLeft}, -5, 1, 0},
      {"shift backward span left", 0, 6, shift, {kLeft}, 1, 7, 0},
      {"expand forward span both ways", 6, 0, expand, {kBigLeft, kRight}, 13, -1, 0},
      {"expand backward span past its end", 0, 6, expand, std::vector<Press>(7, kLeft), 7, 6, 0},
      {"contract by the length is refused", 6, 0, contract, {kBigLeft}, 6, 0, 1},
      {"contract left six times", 6, 0, contract, std::vector<Press>(6, kLeft), 0, 0, 0},
      {"contract left a seventh time", 6, 0, contract, std::vector<Press>(7, kLeft), 0, 0, 1},
      {"contract right stops at the start", 6, 0, contract, std::vector<Press>(7, kRight), 6, 6, 1},
      {"contract backward span grows it", 0, 6, contract, {kLeft}, -1, 6, 0},
      {"contract backward span right", 0, 6, contract, {kRight}, 0, 7, 0},
      {"one-unit span is never refused", 3, 3, contract, {kLeft, kLeft, kBigRight}, 1, 4, 0},
      {"shift wraps at the 32-bit limit",
       INT32_MAX,
       INT32_MAX,
       shift,
       {kLeft},
       INT32_MIN,
       INT32_MIN,
       0},
      {"shift wraps below", INT32_MIN, INT32_MIN, shift, {kRight}, INT32_MAX, INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AViews view = RelativeView("v", Days, Days, c.startR, c.finishR);
    int refused = 0;
    for (const Press& press : c.presses) {
      // Kept to show that a refused press leaves both ends where they were.
      const AViews before = view;
      if (!Navigate(view, c.mode, press.side, press.step)) {
        ++refused;
        EXPECT_EQ(view.Start, before.Start);
        EXPECT_EQ(view.Finish, before.Finish);
      }
    }
    EXPECT_EQ(view.Start, c.start);
    EXPECT_EQ(view.Finish, c.finish);
    EXPECT_EQ(refused, c.refused);
    // The entered span and the length must survive every press, since the length sets the size of
    // a whole step. In the one-unit case two left steps take Start from 3 to 1, yet the whole step
    // right still moves Finish by 1, to 4.
    EXPECT_EQ(view.StartR, c.startR);
    EXPECT_EQ(view.FinishR, c.finishR);
    EXPECT_EQ(view.Length, RelativeView("", Days, Days, c.startR, c.finishR).Length);
  }
}

TEST(Navigation, RestoringPutsBackTheEnteredSpan) {
  AViews view = RelativeView("v", Days, Days, 6, 0);
  // Start goes from 6 to 13 here and to 12 with the shift below, so the span has really moved
  // before it is restored.
  ASSERT_TRUE(Navigate(view, NavMode::Expand, NavSide::Left, NavStep::WholeSpan));
  ASSERT_TRUE(Navigate(view, NavMode::Shift, NavSide::Right, NavStep::Unit));
  EXPECT_NE(view.Start, 6);
  RestoreEnteredSpan(view);
  EXPECT_EQ(view.Start, 6);
  EXPECT_EQ(view.Finish, 0);
  EXPECT_EQ(view.Length, 7);
}

}  // namespace
}  // namespace vt
