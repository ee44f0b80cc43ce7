// Tests of the main window: Refresh and its counters, the view commands with the view editor,
// the view list, the chart/list toggle, the animation and the status bar.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include "AppFixture.h"
#include "Breakdown.h"
#include "Error.h"
#include "FormKit.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "ProjectFile.h"
#include "Series.h"
#include "SeriesOf.h"
#include "StatusBar.h"
#include "ViewEdit.h"

namespace vt {
namespace {

using test::AppTest;

// Drives the main window the way a user would and reads back what it shows: counters, status
// texts, the view list and the graph's series. The fixture supplies the window, a temporary folder
// and a fake platform that holds the clock, counts beeps and dialogs and collects sounds and
// errors. A typical test writes a log, puts its path in the project, refreshes, adds views, clicks
// a line and compares the result. The path has to be set before the refresh, and a dialog's answer
// registered before the command that opens it. The expected dates rest on a clock that stands on
// 22 Dec 2026.
class AppWindowTest : public AppTest {
 protected:
  // Three visits (today, yesterday, a week ago) and one line that is no request.
  std::string SampleLog() {
    // The third line counts as read and as skipped, so a first refresh reports 4 read, 3 new and 1
    // skipped. The dates also test a seven-day window: 16 to 22 Dec takes in two visits and leaves
    // out the one of 15 Dec.
    return WriteLog({LogLine("10.0.0.1", "22/Dec/2026:10:00:00"),
                     LogLine("10.0.0.2", "21/Dec/2026:09:00:00"), "not a request",
                     LogLine("10.0.0.3", "15/Dec/2026:23:00:00")});
  }
};

TEST_F(AppWindowTest, StartsEmpty) {
  // Qt keeps the [*] in windowTitle() and shows an asterisk in its place only while the window is
  // marked modified, so the raw text is compared.
  EXPECT_EQ(window_.windowTitle(), "Quorvane Vantrel[*]");
  EXPECT_FALSE(window_.isWindowModified());
  EXPECT_EQ(List()->count(), 0);
  EXPECT_EQ(window_.visitsTotal()->text(), "0");
  EXPECT_EQ(window_.visitsToday()->text(), "0");
  EXPECT_EQ(window_.graph()->Mode(), 0);
  // Glyph 1 goes with the chart, mode 0; the first GraphTextClick turns it to 2 for the list.
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 1);
  EXPECT_EQ(window_.navMode()->CurrentGlyph(), 1);
  EXPECT_EQ(window_.navMode()->toolTip(), "Shift");
  EXPECT_FALSE(window_.animate()->isActive());
  // The interval is in milliseconds, so the 20 ticks that a chart needs to grow take about 200 ms.
  EXPECT_EQ(window_.animate()->interval(), 10);
}

TEST_F(AppWindowTest, RefreshWithoutLogPathOnlyBeeps) {
  // The 7 is a marker: a refresh that touched the counter although it had no log to read would
  // overwrite it.
  window_.visitsTotal()->setText("7");
  RefreshAndWait();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_EQ(window_.statusText(), "No log to read: choose one in Options > General");
  // An unset path is not handled as an error: no loading sound and no error message, just the beep
  // and the status text.
  EXPECT_TRUE(platform_.sounds.isEmpty());
  EXPECT_TRUE(platform_.errors.isEmpty());
  EXPECT_EQ(window_.visitsTotal()->text(), "7");
}

TEST_F(AppWindowTest, RefreshReadsTheLogAndShowsTheCounters) {
  window_.project().LogFileName = SampleLog();
  RefreshAndWait();
  EXPECT_EQ(platform_.sounds, QStringList{"LoadLog"});
  EXPECT_EQ(platform_.beeps, 0);
  EXPECT_TRUE(platform_.errors.isEmpty());
  EXPECT_EQ(window_.visitsTotal()->text(), "3");
  EXPECT_EQ(window_.visitsToday()->text(), "1");
  EXPECT_EQ(window_.statusText(),
            "4 lines read, 3 new, 1 skipped (mostly too few fields); visits from 15 Dec 2026 to 22 "
            "Dec 2026");
  // Qt's override cursor holds for the whole application, so one still set after a refresh would
  // show over every window.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  RefreshAndWait();  // an unchanged log: nothing to read
  EXPECT_EQ(window_.visitsTotal()->text(), "3");
  // The three numbers describe this refresh alone, while the dates still cover the visits kept
  // from the first one.
  EXPECT_EQ(window_.statusText(),
            "0 lines read, 0 new, 0 skipped; visits from 15 Dec 2026 to 22 Dec 2026");
}

// In the narrowest window a Refresh's message and a long view's span do not fit side by side: the
// message ends in an ellipsis before the span, and reads whole as the bar's tooltip.
TEST_F(AppWindowTest, ALongMessageEndsInAnEllipsisBeforeTheSpan) {
  window_.resize(window_.minimumSize());
  window_.project().LogFileName = SampleLog();
  // From 60 days back through today is 61 days, and 61 * 24 = 1464 hours. The long span text takes
  // room away from the message.
  AddViews({MakeView("Hours", Hours, Days, 60, 0)});
  RefreshAndWait();
  ClickLine(0);
  QApplication::processEvents();  // lays out the bar
  auto* bar = qobject_cast<TvtStatusBar*>(window_.statusBar());
  ASSERT_NE(bar, nullptr);
  const QString whole =
      "4 lines read, 3 new, 1 skipped (mostly too few fields); visits from 15 Dec 2026 to 22 Dec "
      "2026";
  // The full message stays available to code and tooltip; shortening affects what the bar paints
  // and nothing else.
  EXPECT_EQ(window_.statusText(), whole);
  EXPECT_EQ(bar->toolTip(), whole);
  const QString shown = bar->ShownMessage();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // The ellipsis is a single character, so chopped(1) leaves the kept part, which has to be an
  // exact beginning of the message.
  EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
  EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), bar->MessageRect().width());
  const QLabel* span = window_.findChild<QLabel*>("spanText");
  ASSERT_NE(span, nullptr);
  EXPECT_FALSE(span->text().isEmpty());
  // The message's rectangle has to end left of the label, or the two texts would overlap.
  EXPECT_LT(bar->MessageRect().right(), span->x());
}

// Records the status bar's message each time it is painted.
class PaintSpy : public QObject {
 public:
  // The spy does not own the bar, which has to outlive it. Qt drops the filter when the spy is
  // destroyed, so a local spy needs no cleanup.
  explicit PaintSpy(QStatusBar* bar) : bar_(bar) { bar->installEventFilter(this); }
  QStringList painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The filter runs before the bar handles the event, so this is the message about to be drawn.
    // One that is replaced before any paint is not recorded.
    if (event->type() == QEvent::Paint) painted << bar_->currentMessage();
    // False passes the event on and lets the bar paint itself; true would swallow the paint.
    return false;
  }

 private:
  QStatusBar* bar_;
};

TEST_F(AppWindowTest, RefreshPaintsItsProgressWhileReading) {
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    // Each line gets its own address with valid parts: i = 29999 gives 29999 / 250 = 119 and 29999
    // % 250 = 249, hence 10.0.119.249.
    lines.push_back(LogLine("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                            "21/Dec/2026:10:00:00"));
  }
  window_.project().LogFileName = WriteLog(lines);  // about 3 MiB
  // Paints still pending from the window's start are worked off before the spy exists, so that its
  // first entry comes from the refresh.
  QApplication::processEvents();
  PaintSpy spy(window_.statusBar());
  RefreshAndWait();
  // This has to be an ASSERT, since first() may not be called on an empty list.
  ASSERT_GE(spy.painted.size(), 1);
  EXPECT_TRUE(spy.painted.first().startsWith("Reading the log..."))
      << spy.painted.first().toStdString();
  EXPECT_EQ(window_.statusText(),
            "30000 lines read, 30000 new, 0 skipped; visits from 21 Dec 2026 to 21 Dec 2026");
}

TEST_F(AppWindowTest, VisitsTodayFollowsThePlatformClock) {
  window_.project().LogFileName = SampleLog();
  // The clock stands at 08:00 and the visit of that day at 09:00; it still counts, because the
  // calendar day decides and not the time.
  platform_.now = {2026, 12, 21, 8, 0, 0};
  RefreshAndWait();
  EXPECT_EQ(window_.visitsToday()->text(), "1");
  platform_.now = {2026, 12, 23, 8, 0, 0};
  // No line is new this time, yet the counter falls to 0: today's visits are counted afresh
  // against the clock on each of these refreshes.
  RefreshAndWait();
  EXPECT_EQ(window_.visitsToday()->text(), "0");
}

TEST_F(AppWindowTest, RefreshOfAMissingLogShowsTheErrorAndKeepsTheCounters) {
  window_.project().LogFileName = dir_.filePath("missing.log").toStdString();
  // Another marker value, to show that a failed read leaves the counter as it was.
  window_.visitsTotal()->setText("5");
  RefreshAndWait();
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].contains("missing.log"));
  EXPECT_EQ(window_.visitsTotal()->text(), "5");
  // A failure is reported through the platform's error message, and no progress text may be left
  // behind in the bar.
  EXPECT_EQ(window_.statusText(), "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AppWindowTest, SelectingAViewShowsItsSeriesAndSpan) {
  window_.project().LogFileName = SampleLog();
  RefreshAndWait();
  // The 6 and 0 are days back from today for the first and last period, both included, which makes
  // seven buckets.
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  const Series& shown = window_.graph()->GetSeries();
  ASSERT_EQ(shown.Buckets(), 7);
  EXPECT_EQ(shown.Rows(), 1);
  // The buckets run from 16 to 22 Dec. The visits of 21 and 22 Dec fall into the last two, and
  // that of 15 Dec lies before the first.
  const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(std::vector<int32_t>(shown.Row(0).begin(), shown.Row(0).end()), expected);
  EXPECT_EQ(window_.spanText(), "16 Dec 2026 \u2013 22 Dec 2026, 7 days");
}

TEST_F(AppWindowTest, StatusBarNamesTheSpanOfEachKindOfView) {
  struct Case {
    const char* name;
    AViews view;
    const char* status;
  };
  // Ends are included: 0 to 6 is seven days running backwards, and 1 to 1 is yesterday alone. The
  // last case asks for 4201 * 24 = 100824 hours and keeps the first 100000. These are 4166 whole
  // days and 16 hours, so the span stops at 15:00 on 18 Nov and the hours nearest now are cut off.
  const Case cases[] = {
      {"backward days", MakeView("b", Days, Days, 0, 6), "22 Dec 2026 \u2013 16 Dec 2026, 7 days"},
      {"today by hour", MakeView("h", Hours, Days, 0, 0),
       "22 Dec 2026 00:00 \u2013 22 Dec 2026 23:00, 24 hours"},
      {"one day", MakeView("d", Days, Days, 1, 1), "21 Dec 2026 \u2013 21 Dec 2026, 1 day"},
      {"60 days by hour", MakeView("long", Hours, Days, 60, 0),
       "23 Oct 2026 00:00 \u2013 22 Dec 2026 23:00, 1464 hours"},
      {"more periods than a series holds", MakeView("longer", Hours, Days, 4200, 0),
       "23 Jun 2015 00:00 \u2013 18 Nov 2026 15:00, first 100000 of 100824 hours shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the count back to 0 lets the next view take slot 0, so that ClickLine(0) chooses
    // this case's view.
    window_.project().ViewCount = 0;
    AddViews({c.view});
    ClickLine(0);
    EXPECT_EQ(window_.spanText().toStdString(), c.status);
  }
  // The last case is the one that overflows, so the graph still holds a series cut to the limit. A
  // case added after it would break this check.
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), kMaxBuckets);
}

TEST_F(AppWindowTest, ViewsWithoutPeriodsSaySo) {
  AViews off = MakeView("off", Days, Days, 6, 0);
  // The same range would give seven periods; switching UseTime off is what takes them away.
  off.UseTime = false;
  AViews absolute =
      AbsoluteView("abs", 0, Compose(2026, 12, 1, 0, 0, 0), Compose(2026, 12, 2, 0, 0, 0));
  AddViews({off, absolute});
  ClickLine(0);
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 0);
  EXPECT_TRUE(window_.spanText().startsWith("No periods"));
  // The absolute view ends up without periods too, although it has a start and an end a day apart.
  ClickLine(1);
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 0);
  EXPECT_TRUE(window_.spanText().startsWith("No periods"));
}

TEST_F(AppWindowTest, AnimationGrowsTheChartInTwentyTicks) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  EXPECT_EQ(window_.graph()->Step(), 0);
  EXPECT_TRUE(window_.animate()->isActive());
  // Calling the tick directly keeps the count exact, without waiting for the timer. Each tick adds
  // 5, so 19 ticks give 95.
  for (int tick = 1; tick <= 19; ++tick) window_.AnimateTimer();
  EXPECT_EQ(window_.graph()->Step(), 95);
  EXPECT_TRUE(window_.animate()->isActive());
  window_.AnimateTimer();
  EXPECT_EQ(window_.graph()->Step(), 100);
  // The tick that reaches 100 also stops the timer; otherwise it would go on firing with nothing
  // left to draw.
  EXPECT_FALSE(window_.animate()->isActive());
}

TEST_F(AppWindowTest, ListModeNeedsOneTick) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  window_.GraphTextClick();
  ClickLine(0);
  // The list has nothing to grow, so its selection starts at 95 and the first tick brings it to
  // 100.
  EXPECT_EQ(window_.graph()->Step(), 95);
  window_.AnimateTimer();
  EXPECT_EQ(window_.graph()->Step(), 100);
  EXPECT_FALSE(window_.animate()->isActive());
}

TEST_F(AppWindowTest, GraphTextTogglesListAndChart) {
  window_.GraphTextClick();
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 2);
  EXPECT_EQ(window_.graph()->Mode(), 1);
  // In list mode the graph takes its own size and the scroll box must not stretch it, or a list
  // larger than the box could not scroll.
  EXPECT_EQ(window_.graph()->GetAlign(), TvtGraph::Align::None);
  EXPECT_FALSE(window_.scrollBox()->widgetResizable());

  // The button steps through three states, chart, list and summary, so two more clicks are needed
  // to come back to the chart.
  window_.GraphTextClick();  // the summary
  window_.GraphTextClick();
  EXPECT_EQ(window_.graphText()->CurrentGlyph(), 1);
  EXPECT_EQ(window_.graph()->Mode(), 0);
  EXPECT_EQ(window_.graph()->GetAlign(), TvtGraph::Align::Client);
  EXPECT_TRUE(window_.scrollBox()->widgetResizable());
  // With Align::Client the short chart fills the viewport exactly.
  EXPECT_EQ(window_.graph()->size(), window_.scrollBox()->viewport()->size());
}

TEST_F(AppWindowTest, SelectingAgainRestartsTheAnimation) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // The 20 ticks finish the first animation, so the zero step and the running timer checked below
  // come from the second click.
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  ClickLine(0);
  EXPECT_EQ(window_.graph()->Step(), 0);
  EXPECT_TRUE(window_.animate()->isActive());
}

TEST_F(AppWindowTest, ClickOnAnEmptyLineOnlyBeeps) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // No count of visits is negative, so -77 can't come from a computed series; if the click
  // recomputed anything, the marker would be gone.
  const Series marker = test::SeriesOf({-77});
  window_.graph()->SetSeries(marker);
  ClickBelowLines();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_EQ(SelectedRow(List()), 0);
  EXPECT_EQ(window_.graph()->GetSeries(), marker);
}

TEST_F(AppWindowTest, KeyboardMovesChooseAView) {
  AddViews({MakeView("Week", Days, Days, 6, 0), MakeView("Today", Hours, Days, 0, 0)});
  ClickLine(0);
  QTest::keyClick(List(), Qt::Key_Down);
  EXPECT_EQ(SelectedRow(List()), 1);
  // Moving the selection by key computes the series just as a click does: one day by hour gives 24
  // buckets.
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 24);
}

// Tabbing into the list makes its first line current but chooses no view: no beep, and what the
// last command said stays.
TEST_F(AppWindowTest, FocusComingToTheListChoosesNothing) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  window_.project().LogFileName = SampleLog();
  RefreshAndWait();
  const QString said = window_.statusText();
  // The event is sent by hand, so the test does not depend on the window system granting the
  // focus.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(List(), &focusIn);
  EXPECT_EQ(List()->currentRow(), 0);
  // Qt keeps the current row and the selected row apart. The view commands go by the selection, so
  // a row that is merely current must not count as chosen.
  EXPECT_EQ(SelectedRow(List()), -1);
  EXPECT_EQ(platform_.beeps, 0);
  EXPECT_EQ(window_.statusText(), said);
}

TEST_F(AppWindowTest, NewOkAddsAViewLine) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // The answer is registered first because NewClick does not return until the dialog has its
  // result. The handler runs in place of the user and passes that result back.
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    EXPECT_EQ(dialog.name()->text(), "Untitled1");
    dialog.okButton()->click();
    return dialog.result();
  });
  window_.NewClick();
  ASSERT_EQ(window_.project().ViewCount, 2);
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), "Untitled1");
  EXPECT_EQ(SelectedRow(List()), 0);  // the new view is not chosen
  const AViews& added = window_.project().Views[1];
  // The editor was confirmed untouched, so these are the values a new view starts with.
  EXPECT_EQ(added.Grouping, Days);
  EXPECT_EQ(added.Length, -5);
  EXPECT_EQ(added.Category, -1);
}

TEST_F(AppWindowTest, NewCancelChangesNothing) {
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    // The name is changed before Cancel, so the test would notice an edit that was stored in spite
    // of it.
    dialog.name()->setText("Never");
    dialog.cancelButton()->click();
    return dialog.result();
  });
  window_.NewClick();
  EXPECT_EQ(window_.project().ViewCount, 0);
  EXPECT_EQ(List()->count(), 0);
}

TEST_F(AppWindowTest, NewWithFifteenViewsBeeps) {
  std::vector<AViews> views(kMaxViews, MakeView("v", Days, Days, 6, 0));
  AddViews(views);
  window_.NewClick();
  EXPECT_EQ(platform_.beeps, 1);
  // The limit is checked before the dialog opens, so nobody fills in a view that can't be added.
  EXPECT_EQ(platform_.modalsShown, 0);
  EXPECT_EQ(window_.project().ViewCount, kMaxViews);
}

TEST_F(AppWindowTest, EditOfTheSecondOfThreeViews) {
  AddViews({MakeView("One", Days, Days, 6, 0), MakeView("Two", Hours, Days, 0, 0),
            MakeView("Three", Weeks, Weeks, 11, 0)});
  ClickLine(1);
  // Running the animation out first gives the last check its meaning: a timer active after the
  // edit could only have been restarted by it.
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  window_.project().Views[1].Start = 9;  // navigated
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    EXPECT_EQ(dialog.name()->text(), "Two");
    // The dialog shows the view's stored start, 0, and not the 9 just set; OK then puts Start back
    // to 0.
    EXPECT_EQ(dialog.startR()->text(), "0");
    dialog.name()->setText("Second");
    dialog.okButton()->click();
    return dialog.result();
  });
  window_.EditClick();
  ASSERT_EQ(List()->count(), 3);
  EXPECT_EQ(List()->item(0)->text(), "One");
  EXPECT_EQ(List()->item(1)->text(), "Second");
  EXPECT_EQ(List()->item(2)->text(), "Three");
  EXPECT_EQ(SelectedRow(List()), 1);
  EXPECT_EQ(window_.project().Views[1].Start, 0);
  EXPECT_EQ(window_.project().Views[1].Grouping, Hours);
  EXPECT_FALSE(window_.animate()->isActive());  // not recomputed until chosen again
}

TEST_F(AppWindowTest, EditKeepsTheDialogOpenUntilTheNumbersAreRight) {
  AddViews({MakeView("One", Days, Days, 6, 0)});
  ClickLine(0);
  platform_.OnModal<TfrmViewEdit>([this](TfrmViewEdit& dialog) {
    dialog.name()->setText("Renamed");
    dialog.finishR()->setText("six");
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    // The handler runs while the dialog is open, so the refusal can be checked between two presses
    // of OK.
    EXPECT_EQ(platform_.errors, QStringList{"'six' is not a valid integer value"});
    // The name was valid and is still not stored: one wrong number holds back the whole edit.
    EXPECT_EQ(window_.project().Views[0].Name, "One");
    dialog.finishR()->setText("2");
    dialog.okButton()->click();
    return dialog.result();
  });
  window_.EditClick();
  EXPECT_EQ(window_.project().Views[0].Name, "Renamed");
  EXPECT_EQ(window_.project().Views[0].FinishR, 2);
  EXPECT_EQ(List()->item(0)->text(), "Renamed");
}

TEST_F(AppWindowTest, EditWithoutSelectionBeeps) {
  AddViews({MakeView("One", Days, Days, 6, 0)});
  window_.EditClick();
  EXPECT_EQ(platform_.beeps, 1);
  EXPECT_EQ(platform_.modalsShown, 0);
}

TEST_F(AppWindowTest, DoubleClickOnALineEditsIt) {
  AddViews({MakeView("One", Days, Days, 6, 0)});
  platform_.OnModal<TfrmViewEdit>([](TfrmViewEdit& dialog) {
    EXPECT_EQ(dialog.name()->text(), "One");
    // The dialog is turned down without pressing a button, since the test asks no more than that
    // it opens on the clicked view.
    return int(QDialog::Rejected);
  });
  DoubleClickLine(0);
  EXPECT_EQ(platform_.modalsShown, 1);
}

TEST_F(AppWindowTest, ButtonsRunTheirCommands) {
  AddViews({MakeView("One", Days, Days, 6, 0)});
  QTest::mouseClick(window_.editButton(), Qt::LeftButton);  // nothing selected
  EXPECT_EQ(platform_.beeps, 1);
  QTest::mouseClick(window_.navMode(), Qt::LeftButton);
  // Switching the navigation mode adds no beep, so the count below goes from 1 to 2 through the
  // refresh alone.
  EXPECT_EQ(window_.navMode()->toolTip(), "Expand");
  QTest::mouseClick(window_.refreshButton(), Qt::LeftButton);  // no log path
  EXPECT_EQ(platform_.beeps, 2);
}

TEST_F(AppWindowTest, MenusCarryTheirCaptions) {
  // The & marks the letter that Qt uses as the menu's keyboard access, so these texts pin the
  // letters as well: x for Exit, and none for Append.
  EXPECT_EQ(window_.newFileAction()->text(), "&New");
  EXPECT_EQ(window_.openAction()->text(), "&Open...");
  EXPECT_EQ(window_.appendAction()->text(), "Append...");
  EXPECT_EQ(window_.saveAction()->text(), "&Save");
  EXPECT_EQ(window_.saveAsAction()->text(), "Save &As...");
  EXPECT_EQ(window_.printAction()->text(), "&Print...");
  EXPECT_EQ(window_.exitAction()->text(), "E&xit");
  EXPECT_EQ(window_.generalAction()->text(), "&General...");
}

TEST_F(AppWindowTest, OpeningAProjectFileShowsItsViewsAndName) {
  Project saved;
  AddView(saved, MakeView("Last 7 days", Days, Days, 6, 0));
  AddView(saved, MakeView("Today", Hours, Days, 0, 0));
  const std::string path = dir_.filePath("demo.vtq").toStdString();
  SaveProject(saved, path);
  // This view has to vanish: opening a file replaces the views rather than adding to them, so the
  // count is 2 and not 3.
  AddViews({MakeView("Old", Days, Days, 6, 0)});

  window_.OpenProjectFile(QString::fromStdString(path));
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), "Today");
  EXPECT_EQ(window_.windowTitle(), QString::fromStdString("Quorvane Vantrel - " + path + "[*]"));

  // WriteLog serves here as a plain file writer, for a file that holds no project.
  const std::string damaged = WriteLog({"no project"}, "bad.vtq");
  // The error reaches the caller as an exception, and the project opened before keeps its views
  // and its title.
  EXPECT_THROW(window_.OpenProjectFile(QString::fromStdString(damaged)), Error);
  EXPECT_EQ(List()->count(), 2);
  EXPECT_EQ(window_.windowTitle(), QString::fromStdString("Quorvane Vantrel - " + path + "[*]"));
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A chart of more periods than its box holds scrolls, and opens at the end nearest now.
TEST_F(AppWindowTest, LongChartOpensAtTheEndNearestNow) {
  // The side follows from the direction: 999 to 0 ends today, at the right, while 0 to 999 begins
  // today, at the left. A year back by hour is 366 * 24 = 8784 periods.
  struct Case {
    const char* name;
    AViews view;
    bool atRight;
  } cases[] = {
      {"forward days", MakeView("f", Days, Days, 999, 0), true},
      {"backward days", MakeView("b", Days, Days, 0, 999), false},
      {"a year of hours", MakeView("h", Hours, Days, 365, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.project().ViewCount = 0;
    AddViews({c.view});
    ClickLine(0);
    const QScrollBar* bar = window_.scrollBox()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), c.atRight ? bar->maximum() : 0);
    const TvtGraph* graph = window_.graph();
    const GraphGeometry g =
        GraphGeometry::For(graph->width(), graph->height(), graph->GetSeries().Buckets(), 100);
    // Bars at their minimum width can shrink no further, which is why the chart outgrows its box
    // instead of squeezing in.
    EXPECT_EQ(g.barWidth, kMinBarWidth);
  }
}

// A long chart opens scrolled to now; its list, wider than the box with a column for each element
// of a breakdown, opens at its left edge, whether the switch or the selection comes first, and
// the chart comes back at now.
TEST_F(AppWindowTest, TheListOfALongChartOpensAtItsLeftEdge) {
  ACats agents;
  agents.Name = "Agents";
  agents.Base = AgentBase;
  // Twelve elements make twelve columns, enough to make the list wider than the box.
  for (int32_t i = 0; i < 12; ++i)
    agents.Elements.Insert(new AEles("Agent " + std::to_string(i), i));
  AddCategory(window_.project(), agents);
  AViews view = MakeView("f", Days, Days, 999, 0);
  view.UseCat = true;
  // The 0 is the table position of the category just added, not one of its elements.
  view.Category = 0;
  AddViews({view});
  ClickLine(0);
  const QScrollBar* bar = window_.scrollBox()->horizontalScrollBar();
  // Without this the later check for 0 would prove nothing, as the bar might never have moved.
  ASSERT_GT(bar->value(), 0);
  window_.GraphTextClick();
  EXPECT_EQ(window_.graph()->Mode(), 1);
  ASSERT_GT(bar->maximum(), 0) << "the list is wider than its box";
  EXPECT_EQ(bar->value(), 0);
  // Choosing the view again while the list is shown must not bring back the chart's jump to the
  // right end.
  ClickLine(0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(window_.graph()->AreaInSight().topLeft(), QPoint(0, 0));
  window_.GraphTextClick();  // the summary
  window_.GraphTextClick();
  EXPECT_EQ(window_.graph()->Mode(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Texts follow the desktop's palette: on a dark theme nothing stays black on dark grey.
TEST_F(AppWindowTest, TextsTakeTheirColoursFromThePalette) {
  // The palette belongs to the application and outlives this test, so the old one is kept for
  // putting back at the end.
  const QPalette light = QApplication::palette();
  QPalette dark = light;
  dark.setColor(QPalette::Window, QColor(45, 45, 50));
  dark.setColor(QPalette::WindowText, QColor(225, 225, 225));
  dark.setColor(QPalette::Base, QColor(30, 30, 34));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  QApplication::processEvents();  // the change reaches the widgets through their event queues
  EXPECT_EQ(window_.viewList()->palette().color(QPalette::Text), dark.color(QPalette::Text));
  for (const QLabel* counter : {window_.visitsTotal(), window_.visitsToday()}) {
    EXPECT_EQ(counter->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
  }
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  // A pixel close to the corner shows the graph's background, which has to be the palette's Base
  // and not a fixed white.
  EXPECT_EQ(window_.graph()->Image().pixel(2, 2), dark.color(QPalette::Base).rgb());
  // The checks above are EXPECTs, which let the test run on after a failure, so a failed colour
  // does not skip this step and leave later tests in dark colours.
  QApplication::setPalette(light);
  QApplication::processEvents();
}

}  // namespace
}  // namespace vt
