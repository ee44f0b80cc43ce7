// Tests of the view editor: the fill and the read-back of a view, the enabling rules, and OK
// refusing a number field that is not a whole number before anything is stored.
#include "ViewEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "Error.h"
#include "FakePlatform.h"
#include "FormKit.h"
#include "Project.h"

namespace vt {
namespace {

// Drives a TfrmViewEdit through its widgets and compares what StoreView writes with what the
// widgets were given. The fixture builds a fake platform, a project with two categories and a
// dialog anew for each test; the dialog reports refusals through the platform, whose errors list
// the tests read. Views go in by LoadView and come out by StoreView, while OK only decides whether
// the dialog closes as accepted. The tests that expect a refusal build a dialog and platform per
// case, so that one error is the whole list. Later groups cover the absolute dates and the
// measure, fold and comparison choices.
class ViewEditTest : public ::testing::Test {
 protected:
  // The dialog member is already built when this body runs, so the two names reach its list only
  // through a later FillCategories or LoadView.
  ViewEditTest() {
    project_.CatCount = 2;
    project_.Cats[0].Name = "Domains";
    project_.Cats[1].Name = "Agents";
  }

  // A view unlike the form's initial state in every field the dialog shows.
  static AViews Sample() {
    AViews view;
    view.Name = "Hours of the week";
    view.UseTime = true;
    view.Grouping = Hours;
    view.Relative = true;
    // The setters take the span as typed. Start 13 and finish -2 should come back with a Length of
    // 16, that is 13 - (-2) + 1.
    view.SetStartR(13);
    view.SetFinishR(-2);
    view.PeriodR = Weeks;
    view.StartA = LogTime::FromSeconds(12345);
    view.FinishA = LogTime::FromSeconds(67890);
    view.UseCat = true;
    view.Category = 1;
    view.WhichEles = 2;
    view.HowMany = 25;
    return view;
  }

  // Order matters here: members are built from top to bottom, and the dialog is handed the project
  // and the platform, so both must stand above it.
  test::FakePlatform platform_;
  Project project_;
  TfrmViewEdit dialog_{project_, platform_};
};

TEST_F(ViewEditTest, NewDialogStoresTheDefaultView) {
  dialog_.FillCategories();
  AViews view;
  dialog_.StoreView(view);
  EXPECT_EQ(view.Name, "Untitled1");
  EXPECT_TRUE(view.UseTime);
  EXPECT_EQ(view.Grouping, Days);
  EXPECT_TRUE(view.Relative);
  EXPECT_EQ(view.StartR, 0);
  EXPECT_EQ(view.FinishR, 6);
  EXPECT_EQ(view.PeriodR, Days);
  // Length is start minus finish plus one, and here it goes below zero: 0 - 6 + 1 = -5.
  EXPECT_EQ(view.Length, -5);
  EXPECT_EQ(view.Start, 0);
  EXPECT_EQ(view.Finish, 6);
  EXPECT_FALSE(view.UseCat);
  EXPECT_EQ(view.Category, -1);
  EXPECT_EQ(view.WhichEles, 0);
  // The How Many field is not stored while UseCat is off; the view gets 0 instead.
  EXPECT_EQ(view.HowMany, 0);
  EXPECT_EQ(dialog_.windowTitle(), "View Options");
  EXPECT_EQ(dialog_.pageControl()->currentWidget(), dialog_.tsDisplay());
  EXPECT_EQ(dialog_.categories()->count(), 2);
}

TEST_F(ViewEditTest, LoadThenStoreGivesTheViewBack) {
  const AViews original = Sample();
  // No FillCategories call comes first: LoadView has to fill the list itself, or row 1 could not
  // be selected below.
  dialog_.LoadView(original);
  EXPECT_EQ(dialog_.name()->text(), "Hours of the week");
  EXPECT_TRUE(dialog_.grouping(Hours)->isChecked());
  EXPECT_TRUE(dialog_.periodR(Weeks)->isChecked());
  EXPECT_EQ(dialog_.startR()->text(), "13");
  EXPECT_EQ(dialog_.finishR()->text(), "-2");
  EXPECT_EQ(SelectedRow(dialog_.categories()), 1);
  EXPECT_TRUE(dialog_.howMany()->isEnabled());

  AViews stored;
  stored.StartA = LogTime::FromSeconds(1);  // carried, never written by the dialog
  dialog_.StoreView(stored);
  EXPECT_EQ(stored.Name, original.Name);
  EXPECT_EQ(stored.Grouping, Hours);
  EXPECT_EQ(stored.PeriodR, Weeks);
  EXPECT_EQ(stored.StartR, 13);
  EXPECT_EQ(stored.FinishR, -2);
  EXPECT_EQ(stored.Length, 16);
  EXPECT_TRUE(stored.UseCat);
  EXPECT_EQ(stored.Category, 1);
  EXPECT_EQ(stored.WhichEles, 2);
  EXPECT_EQ(stored.HowMany, 25);
  // Second 1 was put in the target and the sample holds 12345, so this tells a field left alone
  // from one copied out of the loaded view. The absolute dates stay out of the store here because
  // Relative is chosen.
  EXPECT_EQ(stored.StartA, LogTime::FromSeconds(1));
}

TEST_F(ViewEditTest, LoadShowsTheEnteredSpanNotTheNavigatedOne) {
  AViews view = Sample();
  // Start and Finish are the span navigation has moved to, while StartR and FinishR keep the
  // entered one. Storing goes back to the entered span, so 40 and 30 become 13 and -2.
  view.Start = 40;
  view.Finish = 30;
  dialog_.LoadView(view);
  AViews stored = view;
  dialog_.StoreView(stored);
  EXPECT_EQ(dialog_.startR()->text(), "13");
  EXPECT_EQ(stored.Start, 13);
  EXPECT_EQ(stored.Finish, -2);
}

TEST_F(ViewEditTest, ViewWithoutCategoryShowsHowManyZero) {
  AViews view = Sample();
  view.UseCat = false;
  view.Category = -1;
  view.WhichEles = 0;
  view.HowMany = 0;
  dialog_.LoadView(view);
  EXPECT_EQ(dialog_.howMany()->text(), "0");
  EXPECT_FALSE(dialog_.whichEles()->isEnabled());
  EXPECT_FALSE(dialog_.howMany()->isEnabled());
  EXPECT_EQ(SelectedRow(dialog_.categories()), -1);
}

TEST_F(ViewEditTest, UnknownUnitCodesLeaveDaysChecked) {
  AViews view = Sample();
  // Neither 9 nor 0 belongs to a unit button. The view's valid codes were Hours and Weeks, so
  // finding Days checked shows that the codes were replaced by the default and not merely ignored
  // in favour of the sample's.
  view.Grouping = 9;
  view.PeriodR = 0;
  dialog_.LoadView(view);
  EXPECT_TRUE(dialog_.grouping(Days)->isChecked());
  EXPECT_TRUE(dialog_.periodR(Days)->isChecked());
}

TEST_F(ViewEditTest, UseTimeOffDisablesGroupingAndTheChosenPanel) {
  // A new dialog starts with UseTime on, so this first click turns it off and the second one below
  // turns it on again.
  dialog_.useTime()->click();
  for (int code = 1; code <= 4; ++code) {
    EXPECT_FALSE(dialog_.grouping(code)->isEnabled());
    EXPECT_FALSE(dialog_.periodR(code)->isEnabled());
  }
  EXPECT_FALSE(dialog_.relative()->isEnabled());
  EXPECT_FALSE(dialog_.absolute()->isEnabled());
  EXPECT_FALSE(dialog_.startR()->isEnabled());
  EXPECT_FALSE(dialog_.lAgoR()->isEnabled());
  EXPECT_TRUE(dialog_.groupings()->isEnabled());  // the boxes themselves stay

  // Disabled fields are still read: only UseTime changes in the stored view, and grouping and span
  // keep their values for when it is turned on again.
  AViews view;
  dialog_.StoreView(view);
  EXPECT_FALSE(view.UseTime);
  EXPECT_EQ(view.Grouping, Days);
  EXPECT_EQ(view.StartR, 0);
  EXPECT_EQ(view.FinishR, 6);

  dialog_.useTime()->click();
  EXPECT_TRUE(dialog_.grouping(Hours)->isEnabled());
  EXPECT_TRUE(dialog_.startR()->isEnabled());
  // Turning UseTime back on wakes only the panel of the chosen button. Relative is still checked,
  // so the absolute fields stay disabled.
  EXPECT_FALSE(dialog_.startA()->isEnabled());
}

TEST_F(ViewEditTest, RelativeAndAbsoluteExcludeEachOtherAndSwitchTheirPanels) {
  dialog_.absolute()->click();
  EXPECT_FALSE(dialog_.relative()->isChecked());
  EXPECT_TRUE(dialog_.startA()->isEnabled());
  EXPECT_TRUE(dialog_.lToA()->isEnabled());
  EXPECT_FALSE(dialog_.startR()->isEnabled());
  EXPECT_FALSE(dialog_.periodRPanel()->isEnabled());

  // With Absolute chosen the date fields count, so both get valid dates before the store.
  dialog_.startA()->setText("2026-12-01");
  dialog_.finishA()->setText("2026-12-07");
  AViews view;
  dialog_.StoreView(view);
  EXPECT_FALSE(view.Relative);

  dialog_.relative()->click();
  EXPECT_FALSE(dialog_.absolute()->isChecked());
  EXPECT_TRUE(dialog_.startR()->isEnabled());
  EXPECT_FALSE(dialog_.finishA()->isEnabled());
}

// How Many needs two things at once: UseCat on, and a choice other than 0 among the elements. The
// steps change one condition at a time, and the last turns UseCat off while choice 2 is still
// selected, which must disable the field all the same.
TEST_F(ViewEditTest, WhichElementsEnablesHowManyForTopAndBottom) {
  EXPECT_FALSE(dialog_.whichEles()->isEnabled());
  dialog_.useCat()->click();
  EXPECT_TRUE(dialog_.whichEles()->isEnabled());
  EXPECT_FALSE(dialog_.howMany()->isEnabled());
  dialog_.whichEle(1)->click();
  EXPECT_TRUE(dialog_.howMany()->isEnabled());
  EXPECT_TRUE(dialog_.lHowMany()->isEnabled());
  dialog_.whichEle(2)->click();
  EXPECT_TRUE(dialog_.howMany()->isEnabled());
  dialog_.whichEle(0)->click();
  EXPECT_FALSE(dialog_.howMany()->isEnabled());
  dialog_.whichEle(2)->click();
  dialog_.useCat()->click();
  EXPECT_FALSE(dialog_.whichEles()->isEnabled());
  EXPECT_FALSE(dialog_.howMany()->isEnabled());
}

// The list is filled but no row is selected, and -1 stands for that. How Many comes out as 10, the
// field's initial text, because UseCat alone decides whether it is stored; the field itself is
// disabled here, since element choice 0 is selected.
TEST_F(ViewEditTest, UseCatWithoutASelectedCategoryStoresMinusOne) {
  dialog_.FillCategories();
  dialog_.useCat()->click();
  AViews view;
  dialog_.StoreView(view);
  EXPECT_TRUE(view.UseCat);
  EXPECT_EQ(view.Category, -1);
  EXPECT_EQ(view.HowMany, 10);
}

TEST_F(ViewEditTest, OkRefusesAFieldThatIsNotAWholeNumber) {
  struct Case {
    const char* name;
    const char* startR;
    const char* finishR;
    const char* howMany;
    bool useCat;
    // A pointer to the accessor lets one table name different fields. It is called on the case's
    // own dialog further down, since no dialog exists yet when the table is built.
    QLineEdit* (TfrmViewEdit::*field)() const;
    const char* message;
  };
  // Each case has a single bad field, so the message and the selection can only come from that
  // one. The fraction case needs useCat true, because How Many is not checked without it.
  // 2147483648 is one more than the largest signed 32-bit value, 2147483647.
  const Case cases[] = {
      {"letters in From", "abc", "6", "10", false, &TfrmViewEdit::startR,
       "'abc' is not a valid integer value"},
      {"empty To", "0", "", "10", false, &TfrmViewEdit::finishR, "'' is not a valid integer value"},
      {"fraction in How Many", "0", "6", "2.5", true, &TfrmViewEdit::howMany,
       "'2.5' is not a valid integer value"},
      {"too large for 32 bits", "2147483648", "6", "10", false, &TfrmViewEdit::startR,
       "'2147483648' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePlatform platform;
    TfrmViewEdit dialog(project_, platform);
    // The dialog must be on screen first, or the isVisible check after the click could not show
    // that OK left it open.
    dialog.show();
    dialog.startR()->setText(c.startR);
    dialog.finishR()->setText(c.finishR);
    dialog.useCat()->setChecked(c.useCat);
    dialog.whichEle(1)->setChecked(true);
    dialog.howMany()->setText(c.howMany);
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // An ASSERT and not an EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(platform.errors.size(), 1);
    EXPECT_EQ(platform.errors[0], c.message);
    QLineEdit* field = (dialog.*c.field)();
    // The whole text of the refused field is selected, so that typing replaces it.
    EXPECT_EQ(field->selectedText(), field->text());
    // The page in front must be the one holding the field, otherwise the selection would be out of
    // sight.
    EXPECT_TRUE(dialog.pageControl()->currentWidget()->isAncestorOf(field));

    // StoreView makes the same check without OK and throws before its first write. The dialog
    // still has its own default name, so a store that stopped halfway would show as a changed
    // view.Name.
    AViews view = Sample();
    EXPECT_THROW(dialog.StoreView(view), Error);
    EXPECT_EQ(view.Name, Sample().Name);  // nothing half stored
    EXPECT_EQ(view.UseTime, Sample().UseTime);
  }
}

TEST_F(ViewEditTest, OkAcceptsNumbersWithSignsAndSpaces) {
  dialog_.show();
  // Spaces on either side and a leading plus sign are accepted, and the stored values are plain -3
  // and 4.
  dialog_.startR()->setText(" -3");
  dialog_.finishR()->setText("+4 ");
  dialog_.okButton()->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  AViews view;
  dialog_.StoreView(view);
  EXPECT_EQ(view.StartR, -3);
  EXPECT_EQ(view.FinishR, 4);
  EXPECT_TRUE(platform_.errors.isEmpty());
}

// Text that is no number passes both OK and StoreView while UseCat is off, since the field is then
// not read and 0 is stored.
TEST_F(ViewEditTest, HowManyIsNotCheckedWithoutUseCat) {
  dialog_.show();
  dialog_.howMany()->setText("lots");
  dialog_.okButton()->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  AViews view;
  EXPECT_NO_THROW(dialog_.StoreView(view));
  EXPECT_EQ(view.HowMany, 0);
}

TEST_F(ViewEditTest, CancelRejects) {
  dialog_.show();
  dialog_.cancelButton()->click();
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Adds nothing to the fixture; the derived class only gives the date tests a suite name of their
// own.
class ViewEditDatesTest : public ViewEditTest {};

// The Absolute fields: typed dates are stored (with the span reset), shown again on Edit, and
// left alone while Relative is chosen.
TEST_F(ViewEditDatesTest, AbsoluteDatesAreStoredAndShownAgain) {
  dialog_.show();
  dialog_.absolute()->click();
  EXPECT_TRUE(dialog_.startA()->isEnabled());
  dialog_.startA()->setText("2015-05-17");
  // The spaces around the text are dropped. A date may carry a time after T; without one, as in
  // the start field, it means midnight.
  dialog_.finishA()->setText(" 2015-05-20T18:30:00 ");
  dialog_.okButton()->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_TRUE(platform_.errors.isEmpty());
  AViews view;
  view.StartMovedA = 3;  // left by navigation
  dialog_.StoreView(view);
  EXPECT_FALSE(view.Relative);
  EXPECT_EQ(view.StartA, Compose(2015, 5, 17, 0, 0, 0));
  EXPECT_EQ(view.FinishA, Compose(2015, 5, 20, 18, 30, 0));
  // Typing new dates starts a new span, so the 3 steps of navigation must not be added to it.
  EXPECT_EQ(view.StartMovedA, 0);

  TfrmViewEdit again(project_, platform_);
  again.LoadView(view);
  EXPECT_TRUE(again.absolute()->isChecked());
  // A midnight value is shown as the date alone and another one with its time, so the text shown
  // matches what was typed, less the spaces.
  EXPECT_EQ(again.startA()->text(), "2015-05-17");
  EXPECT_EQ(again.finishA()->text(), "2015-05-20T18:30:00");

  // Chosen back to Relative, the dates stay as they were, whatever the fields say.
  again.relative()->click();
  again.startA()->setText("garbage");
  AViews relative = view;
  again.StoreView(relative);
  EXPECT_TRUE(relative.Relative);
  EXPECT_EQ(relative.StartA, view.StartA);
}

TEST_F(ViewEditDatesTest, OkRefusesADateThatIsNotOne) {
  // Three ways to fail: nothing typed, another order of day and month, and a well-formed date that
  // is not in the calendar. The start date stays valid, so the refusal must point at the finish
  // field.
  for (const char* text : {"", "17/05/2015", "2015-02-30"}) {
    SCOPED_TRACE(text);
    test::FakePlatform platform;
    TfrmViewEdit dialog(project_, platform);
    dialog.show();
    dialog.absolute()->click();
    dialog.startA()->setText("2015-05-17");
    dialog.finishA()->setText(text);
    dialog.okButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(platform.errors.size(), 1);
    EXPECT_TRUE(platform.errors[0].startsWith(QString("'") + text + "' is not a date"));
    EXPECT_EQ(dialog.finishA()->selectedText(), dialog.finishA()->text());
    EXPECT_TRUE(dialog.pageControl()->currentWidget()->isAncestorOf(dialog.finishA()));
  }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(ViewEditOptions, MeasureFoldComparisonAndCalendarUnitsGoBothWays) {
  test::FakePlatform platform;
  Project project;
  TfrmViewEdit dialog(project, platform);
  // The arguments after the title are the grouping, the period unit, and the start and finish of
  // the span, as the two button checks below confirm.
  AViews view = RelativeView("Months", CalendarMonths, Years, 1, 0);
  view.Count = Measure::Bytes;
  view.Compare = true;
  dialog.LoadView(view);
  EXPECT_TRUE(dialog.grouping(CalendarMonths)->isChecked());
  EXPECT_TRUE(dialog.periodR(Years)->isChecked());
  EXPECT_EQ(dialog.count()->currentText(), "Bytes");
  EXPECT_TRUE(dialog.compare()->isChecked());
  // Months and CalendarMonths are separate units with separate buttons: the first is a fixed run
  // of 28 days.
  EXPECT_EQ(dialog.grouping(Months)->text(), "28 days");

  // The combo box rows follow the order of the enum, so a value's number is its row. Reordering
  // one without the other would store the wrong measure or fold.
  dialog.count()->setCurrentIndex(static_cast<int>(Measure::Visitors));
  dialog.grouping(Hours)->setChecked(true);
  dialog.fold()->setCurrentIndex(static_cast<int>(Fold::HoursOfDay));
  AViews stored;
  dialog.StoreView(stored);
  EXPECT_EQ(stored.Count, Measure::Visitors);
  EXPECT_EQ(stored.FoldBy, Fold::HoursOfDay);
  // Compare and the Years period were not touched after loading, so they must survive the changes
  // to the other choices.
  EXPECT_TRUE(stored.Compare);
  EXPECT_EQ(stored.PeriodR, Years);
}

TEST(ViewEditOptions, OkRefusesAFoldTheGroupingCannotHave) {
  test::FakePlatform platform;
  Project project;
  TfrmViewEdit dialog(project, platform);
  dialog.show();
  // A total for a week belongs to no single weekday, so a fold by weekday cannot go with Weeks.
  // Changing the grouping to Days, with the fold left as it is, is enough for the same dialog to
  // be accepted.
  dialog.grouping(Weeks)->setChecked(true);
  dialog.fold()->setCurrentIndex(static_cast<int>(Fold::Weekdays));
  dialog.okButton()->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(platform.errors.size(), 1);
  EXPECT_TRUE(platform.errors[0].contains("days of the week need"))
      << platform.errors[0].toStdString();
  EXPECT_EQ(dialog.pageControl()->currentWidget(), dialog.tsDisplay());
  dialog.grouping(Days)->setChecked(true);
  dialog.okButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace vt
