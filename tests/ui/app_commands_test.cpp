// The window's commands as a desktop user meets them: the close paths and the modified flag,
// counters and chart after Open, Append and New, Delete of views and categories, Print, the
// keyboard, refusals that say why, and very long view names.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include <filesystem>

#include "AppFixture.h"
#include "AskToSave.h"
#include "FormKit.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "ProjectFile.h"
#include "Series.h"
#include "ViewEdit.h"

namespace vt {
namespace {

using test::AppTest;

// Adds to the window fixture a maker of saved project files and a check for the state in which no
// view is shown. The tests queue their dialog answers in platform_ before the action that opens
// the dialog, because a dialog with an empty queue fails the test.
class AppCommandsTest : public AppTest {
 protected:
  // AskToSave lives outside the fixture, so it is set on both sides of a test: a test starts with
  // the question on, and a value it leaves behind does not reach the next one.
  AppCommandsTest() { AskToSave = true; }
  ~AppCommandsTest() override { AskToSave = true; }

  // A project file of two views and visits on three days of December 2026 (one today).
  std::string WriteProject(const std::string& name, const std::string& host) {
    Project p;
    AddView(p, MakeView("Week", Days, Days, 6, 0));
    AddView(p, MakeView("Today", Hours, Days, 0, 0));
    p.LogFileName = WriteLog(
        {LogLine(host, "22/Dec/2026:10:00:00"), LogLine(host + "1", "21/Dec/2026:10:00:00"),
         LogLine(host + "2", "20/Dec/2026:10:00:00")},
        (name + ".log").c_str());
    // The log is read before the save, so the file already carries its visits; the fake clock
    // makes the 22 December line the one of today.
    RefreshLog(p, platform_.now);
    const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    SaveProject(p, path);
    return path;
  }
  void ExpectNothingShown() {
    EXPECT_EQ(SelectedRow(List()), -1);
    EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 0);
    EXPECT_EQ(window_.spanText(), "");
  }
};

// The three attempts with changes build on one another: a close that fails must leave the project
// modified, or the next one would not ask and its queued answer would stay unused.
TEST_F(AppCommandsTest, CloseAsksOnlyAfterAChangeAndACancelledOrFailedSaveKeepsTheWindow) {
  EXPECT_TRUE(window_.FormCloseQuery()) << "nothing changed, nothing to ask";
  EXPECT_TRUE(platform_.questions.isEmpty());

  AddViews({MakeView("Week", Days, Days, 6, 0)});
  // AddViews puts the views straight into the project, past the commands that raise the flag, so
  // the test raises it itself.
  window_.MarkModified();
  EXPECT_TRUE(window_.isWindowModified());
  // Yes, then the Save As dialog cancelled: the window stays, the view too.
  platform_.answers.push_back(Answer::Yes);
  platform_.saveAnswers.push_back(std::nullopt);
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(window_.project().ViewCount, 1);

  // Yes, then a save that fails: the error is shown and the window stays.
  platform_.answers.push_back(Answer::Yes);
  // The folder does not exist, so the file cannot be created and the save itself fails after a
  // name was given.
  platform_.saveAnswers.push_back(dir_.filePath("no-such-folder/x.vtq"));
  EXPECT_FALSE(window_.close());
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(window_.isVisible());

  // Yes and a name: saved, and then it closes.
  const QString target = dir_.filePath("kept.vtq");
  platform_.answers.push_back(Answer::Yes);
  platform_.saveAnswers.push_back(target);
  EXPECT_TRUE(window_.close());
  EXPECT_TRUE(std::filesystem::exists(target.toStdString()));
  EXPECT_FALSE(window_.isWindowModified());
  EXPECT_EQ(window_.statusText(), "Saved " + target);
}

TEST_F(AppCommandsTest, CommandsThatChangeTheProjectMarkItModified) {
  window_.project().LogFileName = WriteLog({LogLine("10.0.0.1", "22/Dec/2026:10:00:00")});
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  // The steps share one window and run in this order: the view made by New is the row 0 that Edit
  // and then Delete click.
  const Step steps[] = {
      {"Refresh that adds visits", [&] { RefreshAndWait(); }},
      {"New view",
       [&] {
         platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& d) {
           d.okButton()->click();
           return d.result();
         });
         window_.NewClick();
       }},
      {"Edit",
       [&] {
         ClickLine(0);
         platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& d) {
           d.okButton()->click();
           return d.result();
         });
         window_.EditClick();
       }},
      {"Delete",
       [&] {
         ClickLine(0);
         platform_.confirmAnswers.push_back(true);
         window_.DeleteClick();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Lowered before each step, so a flag left by the one before cannot pass for this one's.
    window_.setWindowModified(false);
    step.run();
    EXPECT_TRUE(window_.isWindowModified());
  }
  // Cancelling the editor changes nothing.
  window_.setWindowModified(false);
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& d) {
    d.cancelButton()->click();
    return d.result();
  });
  window_.NewClick();
  EXPECT_FALSE(window_.isWindowModified());
  EXPECT_TRUE(platform_.errors.isEmpty());
}

// Open and New show another project, with nothing selected; Append adds visits to the view shown.
TEST_F(AppCommandsTest, OpenAppendAndNewShowTheirOwnCounters) {
  // The two projects have no host in common (10.0.0.x and 10.0.1.x), so the append adds up: 3 + 3
  // visits in all and 1 + 1 today.
  const std::string first = WriteProject("first.vtq", "10.0.0.1");
  const std::string second = WriteProject("second.vtq", "10.0.1.1");
  window_.OpenProjectFile(QString::fromStdString(first));
  EXPECT_EQ(window_.visitsTotal()->text(), "3");
  EXPECT_EQ(window_.visitsToday()->text(), "1");
  EXPECT_EQ(window_.statusText(),
            "Opened " + QString::fromStdString(first) + ": 2 views, 3 visits");
  EXPECT_FALSE(window_.isWindowModified());
  ClickLine(0);
  // Week runs from 6 days ago to today, which makes 7 daily buckets with today in the last, index
  // 6.
  ASSERT_EQ(window_.graph()->GetSeries().Buckets(), 7);
  EXPECT_EQ(window_.graph()->GetSeries().At(0, 6), 1);

  platform_.openAnswers.push_back(QString::fromStdString(second));
  window_.appendAction()->trigger();
  EXPECT_EQ(window_.visitsTotal()->text(), "6");
  EXPECT_EQ(window_.visitsToday()->text(), "2");
  EXPECT_TRUE(window_.isWindowModified());
  EXPECT_EQ(SelectedRow(List()), 0);
  // No line was clicked since the append, so the step from 1 to 2 shows that the append itself
  // brought the chart up to date.
  EXPECT_EQ(window_.graph()->GetSeries().At(0, 6), 2);

  // New asks first (the append is unsaved); No starts an empty project.
  platform_.answers.push_back(Answer::No);
  window_.newFileAction()->trigger();
  EXPECT_EQ(window_.project().ViewCount, 0);
  EXPECT_EQ(window_.project().ProjectFileName, "");
  EXPECT_EQ(window_.project().LogFileName, "");
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(window_.visitsTotal()->text(), "0");
  EXPECT_EQ(window_.visitsToday()->text(), "0");
  // Qt keeps the [*] in the title text as the place of its modified mark, so it is there for an
  // unmodified window too.
  EXPECT_EQ(window_.windowTitle(), "Quorvane Vantrel[*]");
  EXPECT_FALSE(window_.isWindowModified());
  ExpectNothingShown();

  // A second Open replaces everything the first showed.
  ClickLine(0);  // nothing there
  window_.OpenProjectFile(QString::fromStdString(second));
  EXPECT_EQ(window_.visitsTotal()->text(), "3");
  ExpectNothingShown();
}

TEST_F(AppCommandsTest, FileDialogsStartInTheProjectsFolder) {
  const std::string file = WriteProject("here.vtq", "10.0.0.1");
  window_.OpenProjectFile(QString::fromStdString(file));
  platform_.saveAnswers.push_back(std::nullopt);
  window_.saveAsAction()->trigger();
  ASSERT_EQ(platform_.saveDialogs.size(), 1u);
  EXPECT_EQ(platform_.saveDialogs[0].initialDir, dir_.path());
}

TEST_F(AppCommandsTest, DeleteRemovesTheSelectedViewAfterAsking) {
  AddViews({MakeView("One", Days, Days, 6, 0), MakeView("Two", Hours, Days, 0, 0),
            MakeView("Three", Days, Days, 2, 0)});
  ClickLine(1);
  platform_.confirmAnswers.push_back(false);
  QTest::mouseClick(window_.deleteButton(), Qt::LeftButton);
  EXPECT_EQ(window_.project().ViewCount, 3);
  ASSERT_EQ(platform_.confirmations.size(), 1);
  EXPECT_EQ(platform_.confirmations[0], "Delete View|Delete the view \"Two\"?");

  platform_.confirmAnswers.push_back(true);
  QTest::mouseClick(window_.deleteButton(), Qt::LeftButton);
  ASSERT_EQ(window_.project().ViewCount, 2);
  EXPECT_EQ(window_.project().Views[1].Name, "Three");
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), "Three");
  // The view that moved into its place is selected and shown.
  EXPECT_EQ(SelectedRow(List()), 1);
  // The bucket count tells which view is drawn: Three covers 2 days ago to today, 3 buckets, while
  // One covers 7.
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 3);

  platform_.confirmAnswers.push_back(true);
  window_.DeleteClick();  // the last line: the one before it is shown
  EXPECT_EQ(SelectedRow(List()), 0);
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 7);
  platform_.confirmAnswers.push_back(true);
  window_.DeleteClick();
  EXPECT_EQ(window_.project().ViewCount, 0);
  ExpectNothingShown();

  // With no view left there is nothing to confirm: no answer is queued, so a question here would
  // fail the test.
  window_.DeleteClick();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_EQ(window_.statusText(), "Select the view to delete first");
}

// Views refer to a category by its index, so deleting index 1 has two effects: the view that used
// it loses its category (UseCat false, Category -1), and the view on index 2 is moved to 1 so that
// it still means Third.
TEST_F(AppCommandsTest, DeletingACategoryInTheEditorMovesTheViewsOfLaterOnes) {
  for (const char* name : {"First", "Second", "Third"}) {
    ACats cat;
    cat.Name = name;
    AddCategory(window_.project(), cat);
  }
  AViews second = MakeView("uses Second", Days, Days, 6, 0);
  second.UseCat = true;
  second.Category = 1;
  AViews third = MakeView("uses Third", Days, Days, 6, 0);
  third.UseCat = true;
  third.Category = 2;
  third.WhichEles = 1;
  third.HowMany = 4;
  AddViews({second, third});
  ClickLine(0);
  // Captures the fixture because the confirmation opens inside the dialog's own delete, so its
  // answer is queued from within the callback.
  platform_.OnModal<TfrmViewEdit>([this](TfrmViewEdit& dialog) {
    SelectRow(dialog.categories(), -1);
    dialog.DeleteClick();  // nothing selected
    EXPECT_EQ(dialog.categoryNote()->text(), "Select the category to delete first");
    SelectRow(dialog.categories(), 1);
    platform_.confirmAnswers.push_back(true);
    dialog.DeleteClick();
    EXPECT_EQ(dialog.categories()->count(), 2);
    EXPECT_EQ(dialog.categories()->item(1)->text(), "Third");
    // Cancel does not bring the category back: the deletion has already reached the project, and
    // the checks after EditClick expect it there.
    dialog.cancelButton()->click();
    return dialog.result();
  });
  window_.EditClick();
  const Project& p = window_.project();
  ASSERT_EQ(p.CatCount, 2);
  EXPECT_FALSE(p.Views[0].UseCat);
  EXPECT_EQ(p.Views[0].Category, -1);
  EXPECT_TRUE(p.Views[1].UseCat);
  EXPECT_EQ(p.Views[1].Category, 1);
  EXPECT_EQ(p.Views[1].HowMany, 4);
  EXPECT_TRUE(window_.isWindowModified()) << "a cancelled editor still changed the categories";
  EXPECT_EQ(platform_.beeps, 1);
}

// The first gap is taken, not the number after the highest: with 1 and 3 in use the name is
// Untitled2. OK keeps that view, so 1 to 3 are then in use and the next offer is Untitled4.
TEST_F(AppCommandsTest, NewViewsAreNamedUntitledWithTheFirstFreeNumber) {
  AddViews({MakeView("Untitled1", Days, Days, 6, 0), MakeView("Untitled3", Days, Days, 6, 0)});
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    EXPECT_EQ(dialog.name()->text(), "Untitled2");
    dialog.okButton()->click();
    return dialog.result();
  });
  window_.NewClick();
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    EXPECT_EQ(dialog.name()->text(), "Untitled4");
    dialog.cancelButton()->click();
    return dialog.result();
  });
  window_.NewClick();
}

TEST_F(AppCommandsTest, RefusalsBeepAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void()> run;
    QString why;
  };
  // The 16th view comes last because it fills the project for good; the cases before it rely on no
  // more than the single view added below.
  const Case cases[] = {
      {"Refresh without a log", [&] { window_.RefreshClick(); },
       "No log to read: choose one in Options > General"},
      {"an arrow without a view", [&] { window_.LeftClick(); }, "Select a view to move its span"},
      {"Edit without a view", [&] { window_.EditClick(); }, "Select the view to edit first"},
      {"Print without a view", [&] { window_.PrintClick(); }, "Select the view to print first"},
      {"a contraction past one period",
       [&] {
         ClickLine(0);
         // Two presses take the mode button to Contract. The view covers 2 days, and contracting
         // by the whole span would leave no period, so the step is refused.
         window_.NavModeClick();
         window_.NavModeClick();  // Contract
         window_.BigLeftClick();  // by the whole span of two days
       },
       "The span cannot contract any further"},
      {"a 16th view",
       [&] {
         // Starts at 1 because the project already holds one view: 14 more make the 15 that are
         // allowed.
         for (int i = 1; i < kMaxViews; ++i)
           AddView(window_.project(), MakeView("v", Days, Days, 0, 0));
         window_.NewClick();
       },
       "A project holds at most 15 views: delete one first"},
  };
  AddViews({MakeView("Two days", Days, Days, 1, 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectRow(List(), -1);
    const int beeps = platform_.beeps;
    c.run();
    EXPECT_EQ(platform_.beeps, beeps + 1);
    EXPECT_EQ(window_.statusText(), c.why);
  }
  // No editor opened, so the 16th view was turned down before the dialog and not on its OK.
  EXPECT_EQ(platform_.modalsShown, 0);
}

TEST_F(AppCommandsTest, KeysReachTheirCommands) {
  EXPECT_EQ(window_.exitAction()->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(window_.openAction()->shortcut(), QKeySequence(QKeySequence::Open));
  EXPECT_EQ(window_.printAction()->shortcut(), QKeySequence(QKeySequence::Print));
  EXPECT_EQ(window_.refreshAction()->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(window_.newViewAction()->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(window_.editViewAction()->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(window_.deleteViewAction()->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(window_.stepAction(1)->shortcut(), QKeySequence("Alt+Left"));
  EXPECT_EQ(window_.stepAction(3)->shortcut(), QKeySequence("Alt+Shift+Right"));

  AddViews({MakeView("Week", Days, Days, 6, 0)});
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  ClickLine(0);
  QTest::keyClick(&window_, Qt::Key_Left, Qt::AltModifier);
  // Week starts 6 days back, and one step left makes it 7. Shift steps by the whole span of 7
  // days, so the next key brings Start from 7 to 0.
  EXPECT_EQ(window_.project().Views[0].Start, 7);
  QTest::keyClick(&window_, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(window_.project().Views[0].Start, 0);
  QTest::keyClick(&window_, Qt::Key_M, Qt::AltModifier);
  EXPECT_EQ(window_.navMode()->CurrentGlyph(), 2);
  QTest::keyClick(&window_, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(window_.graph()->Mode(), 1);

  // Enter on the list and F2 both edit the view.
  for (auto key : {Qt::Key_Return, Qt::Key_F2}) {
    platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
      EXPECT_EQ(dialog.name()->text(), "Week");
      dialog.cancelButton()->click();
      return dialog.result();
    });
    // Return is sent to the list itself, while F2 is sent to the window, where it is the shortcut
    // of editViewAction.
    QTest::keyClick(key == Qt::Key_Return ? static_cast<QWidget*>(List()) : &window_, key);
  }
  EXPECT_EQ(platform_.modalsShown, 2);
  platform_.confirmAnswers.push_back(false);
  QTest::keyClick(&window_, Qt::Key_Delete);
  EXPECT_EQ(platform_.confirmations.size(), 1);
  platform_.answers.push_back(Answer::Cancel);
  window_.MarkModified();
  QTest::keyClick(&window_, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(platform_.questions.size(), 1) << "Exit closes as the close box does";
  EXPECT_TRUE(window_.isVisible());
}

// Tab runs from the list through the buttons in reading order, and a button with the focus
// presses on Space.
TEST_F(AppCommandsTest, TabOrderAndSpaceOnAButton) {
  std::vector<QWidget*> order = {List(),
                                 window_.refreshButton(),
                                 window_.newButton(),
                                 window_.editButton(),
                                 window_.deleteButton(),
                                 window_.graphText(),
                                 window_.navMode(),
                                 window_.bigLeft(),
                                 window_.bigRight(),
                                 window_.left(),
                                 window_.right()};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    SCOPED_TRACE(i);
    // The chain also holds widgets that take no focus, such as labels, and these are passed over
    // before comparing with the next stop.
    QWidget* next = order[i]->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, order[i + 1]);
  }
  window_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  window_.navMode()->setFocus();
  QTest::keyClick(window_.navMode(), Qt::Key_Space);
  EXPECT_EQ(window_.navMode()->CurrentGlyph(), 2);
}

TEST_F(AppCommandsTest, PrintWritesTheShownViewUnderItsTitle) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  platform_.printPdf = dir_.filePath("week.pdf");
  // The answers are used in order: the first trigger is cancelled, the second prints to printPdf,
  // which therefore has to be set beforehand.
  platform_.printAnswers = {false, true};
  window_.printAction()->trigger();
  EXPECT_FALSE(QFile::exists(platform_.printPdf)) << "a cancelled print dialog prints nothing";
  window_.printAction()->trigger();
  EXPECT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  QFile pdf(platform_.printPdf);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
  EXPECT_EQ(window_.statusText(), "Printed \"Week\"");
}

TEST_F(AppCommandsTest, VeryLongViewNamesAreCutInTheList) {
  // The name is 1 << 20 = 1,048,576 characters long; the list shows fewer than 200 and ends in an
  // ellipsis (U+2026), so the cut belongs to the list text alone.
  AddViews(
      {MakeView(std::string(1 << 20, 'x'), Days, Days, 6, 0), MakeView("Short", Days, Days, 6, 0)});
  EXPECT_LT(List()->item(0)->text().size(), 200);
  EXPECT_TRUE(List()->item(0)->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(List()->item(1)->text(), "Short");
  EXPECT_EQ(window_.project().Views[0].Name.size(), size_t{1} << 20) << "the name itself stays";
}

TEST_F(AppCommandsTest, TheSpanTextOutlivesPassingMessages) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // A temporary message covers the ordinary content of a status bar; once it is cleared, the span
  // must still be there without another click on the view.
  window_.statusBar()->showMessage("a menu's hint");
  window_.statusBar()->clearMessage();
  EXPECT_EQ(window_.spanText(), "16 Dec 2026 \u2013 22 Dec 2026, 7 days");
  EXPECT_GE(window_.minimumSizeHint().width(), 481);
}

// A long list of problems is summed up in the error box, every one of them a click away.
TEST_F(AppCommandsTest, ALongListOfRefreshProblemsIsSummedUpWithTheDetailsAClickAway) {
  window_.project().LogFileName =
      WriteLog({LogLine("10.0.0.1", "22/Dec/2026:10:00:00")}, "access.log");
  for (int i = 0; i < 7; ++i) {
    // Each link points to a name that does not exist, so the pattern finds an entry, access.log.0
    // to access.log.6, that cannot be opened.
    const std::string gone = dir_.filePath("access.log." + QString::number(i)).toStdString();
    std::filesystem::create_symlink(gone + ".nowhere", gone);
  }
  // Now access.log* matches eight entries: the real log and the seven broken links.
  window_.project().LogFileName += "*";
  RefreshAndWait();
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].startsWith("7 files could not be read in full; the first: "))
      << platform_.errors[0].toStdString();
  EXPECT_EQ(platform_.errorDetails[0].count("Cannot open"), 7);
  // The readable log still counts: its one visit arrives although the other seven files failed.
  EXPECT_EQ(window_.project().VisitTree.CountRecords(), 1u);
}

}  // namespace
}  // namespace vt
