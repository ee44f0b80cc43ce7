// What the window shows stays true after every change: Open asks before it replaces a changed
// project, a Refresh recomputes the view shown, a status message goes when the moment it speaks
// of has passed, and Copy gives the table the report tool prints.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <fstream>

#include "AppFixture.h"
#include "AppSettings.h"
#include "AskToSave.h"
#include "Breakdown.h"
#include "FormKit.h"
#include "Graph.h"
#include "LogFollower.h"
#include "ModeBtn.h"
#include "ProjectFile.h"

namespace vt {
namespace {

class AppTruthTest : public test::AppTest {
 protected:
  AppTruthTest() { AskToSave = true; }

  // A saved project of one week view over `hosts` visits of today.
  std::string WriteProject(const char* name, int hosts) {
    Project p;
    AddView(p, MakeView("Week", Days, Days, 6, 0));
    std::vector<std::string> lines;
    for (int i = 0; i < hosts; ++i) {
      lines.push_back(LogLine("10.0.0." + std::to_string(i), "22/Dec/2026:10:00:00"));
    }
    p.LogFileName = WriteLog(lines, (std::string(name) + ".log").c_str());
    RefreshLog(p, platform_.now);
    const std::string path = dir_.filePath(name).toStdString();
    SaveProject(p, path);
    return path;
  }

  void AddLogLines(const std::string& log, int from, int to) {
    std::ofstream out(log, std::ios::app);
    for (int i = from; i < to; ++i)
      out << LogLine("10.2.0." + std::to_string(i), "22/Dec/2026:11:00:00") << "\r\n";
  }

  int32_t Newest() {
    const Series& s = window_.graph()->GetSeries();
    return s.Buckets() == 0 ? -1 : s.At(0, s.Buckets() - 1);
  }

  // Chooses the File menu's item with the mouse, as the user does, and moves on over the menu
  // bar: its titles have no hints, so each passing over them sends the window an empty one.
  void ChooseFromFileMenu(QAction* item) {
    QMenuBar* bar = window_.menuBar();
    QAction* file = bar->actions().at(0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
    QMenu* menu = file->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    QStatusTipEvent passing{QString()};
    QApplication::sendEvent(&window_, &passing);
  }
};

TEST_F(AppTruthTest, OpenAsksBeforeItReplacesAChangedProject) {
  const std::string first = WriteProject("first.vtq", 2);
  const std::string second = WriteProject("second.vtq", 5);
  window_.OpenProjectFile(QString::fromStdString(first));
  AddViews({MakeView("New view", Hours, Days, 0, 0)});
  window_.MarkModified();

  // Cancel: no file dialog, the changed project stays.
  platform_.answers.push_back(Answer::Cancel);
  window_.openAction()->trigger();
  ASSERT_EQ(platform_.questions.size(), 1);
  EXPECT_EQ(platform_.questions[0], "Vantrel|Do you want to save the changes you made to " +
                                        QString::fromStdString(first) + "?");
  EXPECT_TRUE(platform_.openDialogs.empty());
  EXPECT_EQ(window_.project().ViewCount, 2);
  EXPECT_TRUE(window_.isWindowModified());

  // No: the other project opens in its place.
  platform_.answers.push_back(Answer::No);
  platform_.openAnswers.push_back(QString::fromStdString(second));
  window_.openAction()->trigger();
  EXPECT_EQ(platform_.questions.size(), 2);
  EXPECT_EQ(window_.project().ViewCount, 1);
  EXPECT_EQ(window_.visitsTotal()->text(), "5");
  EXPECT_FALSE(window_.isWindowModified());

  // Nothing changed since: no question.
  platform_.openAnswers.push_back(std::nullopt);
  window_.openAction()->trigger();
  EXPECT_EQ(platform_.questions.size(), 2);
  EXPECT_TRUE(platform_.errors.isEmpty());
}

// F5, the button and Append change the visits: the chart or list shown counts them at once, in
// place, without growing again.
TEST_F(AppTruthTest, EveryChangeOfTheVisitsRecomputesTheViewShown) {
  const std::string log = WriteLog({LogLine("10.1.0.1", "22/Dec/2026:10:00:00")});
  window_.project().LogFileName = log;
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  for (int tick = 0; tick < 20; ++tick) window_.AnimateTimer();
  EXPECT_EQ(Newest(), 0);

  struct Way {
    const char* name;
    std::function<void()> refresh;
  };
  const Way ways[] = {
      {"F5", [&] { window_.refreshAction()->trigger(); }},
      {"the button",
       [&] {
         TModeButton* b = window_.refreshButton();
         QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
       }},
  };
  int lines = 1;
  for (const Way& way : ways) {
    for (bool list : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (list ? ", list" : ", chart"));
      while (window_.graphText()->CurrentGlyph() != (list ? 2 : 1)) window_.GraphTextClick();
      AddLogLines(log, lines, lines + 3);
      lines += 3;
      way.refresh();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
      QApplication::processEvents();
      EXPECT_EQ(window_.visitsTotal()->text(), QString::number(lines));
      EXPECT_EQ(Newest(), lines);
      EXPECT_EQ(window_.graph()->Step(), 100) << "in place, not grown again";
      EXPECT_EQ(SelectedRow(List()), 0);
    }
  }

  // Append: the visits of another project join the view shown.
  platform_.openAnswers.push_back(QString::fromStdString(WriteProject("more.vtq", 4)));
  window_.appendAction()->trigger();
  EXPECT_EQ(Newest(), lines + 4);
  EXPECT_EQ(SelectedRow(List()), 0);
  EXPECT_TRUE(platform_.errors.isEmpty());
}

TEST_F(AppTruthTest, ARefusalGoesWhenAViewIsShown) {
  AddViews({MakeView("Week", Days, Days, 6, 0), MakeView("Today", Hours, Days, 0, 0)});
  window_.EditClick();
  EXPECT_EQ(window_.statusText(), "Select the view to edit first");
  ClickLine(0);
  EXPECT_EQ(window_.statusText(), "");
  EXPECT_EQ(window_.spanText().isEmpty(), false);

  // A click with Ctrl on the chosen line keeps it chosen: its chart shows, nothing is refused.
  const QRect box = List()->visualItemRect(List()->item(0));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier, box.center());
  EXPECT_EQ(window_.SelectedView(), 0);
  EXPECT_EQ(window_.statusText(), "");
  EXPECT_EQ(platform_.beeps, 1);

  // Delete says what it did; the view that took the place is shown.
  platform_.confirmAnswers.push_back(true);
  window_.DeleteClick();
  EXPECT_EQ(window_.statusText(), "Deleted the view \"Week\"");
  EXPECT_EQ(window_.SelectedView(), 0);
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 24);
}

// A message said after a command chosen from the menu stays when the menu's hints have passed.
TEST_F(AppTruthTest, OpenAndSaveSayWhatTheyDidAlsoFromTheMenu) {
  const std::string file = WriteProject("shown.vtq", 3);
  platform_.openAnswers.push_back(QString::fromStdString(file));
  ChooseFromFileMenu(window_.openAction());
  EXPECT_EQ(window_.statusText(), "Opened " + QString::fromStdString(file) + ": 1 views, 3 visits");
  window_.MarkModified();
  ChooseFromFileMenu(window_.saveAction());
  EXPECT_EQ(window_.statusText(), "Saved " + QString::fromStdString(file));
  // A hint of an item the pointer rests on still shows meanwhile.
  QStatusTipEvent hint("Opens a project");
  QApplication::sendEvent(&window_, &hint);
  EXPECT_EQ(window_.statusText(), "Opens a project");
}

TEST_F(AppTruthTest, WhatARefreshSaidGoesWhenAFollowedReadAddsLines) {
  AskToSave = false;
  const std::string log = WriteLog({LogLine("10.1.0.1", "22/Dec/2026:10:00:00")});
  window_.project().LogFileName = log;
  RefreshAndWait();
  EXPECT_TRUE(window_.statusText().startsWith("1 lines read"))
      << window_.statusText().toStdString();
  window_.project().FollowLog = true;
  window_.UpdateFollowing();
  AddLogLines(log, 0, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_.visitsTotal()->text() == "3"; }, 10000));
  EXPECT_EQ(window_.statusText(), "");
  EXPECT_TRUE(window_.followText()->text().contains("last line read"));
}

TEST_F(AppTruthTest, CopyOfABreakdownGivesTheRowsLineAndTheCounts) {
  Project& p = window_.project();
  p.LogFileName = WriteLog(
      {"10.0.0.1 - - [21/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Firefox\"",
       "66.249.0.1 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Googlebot\"",
       "10.0.0.3 - - [22/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Lynx\""});
  RefreshAndWait();
  ACats agents;
  agents.Name = "Agents";
  agents.Base = AgentBase;
  agents.Others = GroupOthers;
  agents.Elements.Insert(new AEles("Firefox", 0));
  auto* robots = new AEles("Robots\tand bots", 1);
  robots->Where = "bot";
  agents.Elements.Insert(robots);
  AddCategory(p, agents);
  AViews byAgent = MakeView("By agent", Days, Days, 1, 0);
  byAgent.UseCat = true;
  byAgent.Category = 0;
  AddViews({byAgent, MakeView("Plain", Days, Days, 1, 0)});

  ClickLine(0);
  window_.copyAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "rows\tFirefox\tRobots\\x09and bots\tOthers\n"
            "2026-12-21 00:00:00\t1\t0\t0\n"
            "2026-12-22 00:00:00\t0\t1\t1\n");
  ClickLine(1);
  window_.copyAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "2026-12-21 00:00:00\t1\n"
            "2026-12-22 00:00:00\t2\n");
}

// Export and the project dialogs of a project never saved open in the documents folder, never
// in the folder the program was started in; of a saved project, in its folder.
TEST_F(AppTruthTest, DialogsOpenInTheProjectsFolderOrTheDocuments) {
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  platform_.saveAnswers.push_back(std::nullopt);
  window_.exportAction()->trigger();
  platform_.saveAnswers.push_back(std::nullopt);
  window_.saveAsAction()->trigger();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString start = QDir(documents).exists() ? documents : QDir::homePath();
  ASSERT_EQ(platform_.saveDialogs.size(), 2u);
  for (const FileDialogSetup& d : platform_.saveDialogs) EXPECT_EQ(d.initialDir, start);
  window_.OpenProjectFile(QString::fromStdString(WriteProject("here.vtq", 1)));
  ClickLine(0);
  platform_.saveAnswers.push_back(std::nullopt);
  window_.exportAction()->trigger();
  EXPECT_EQ(platform_.saveDialogs.back().initialDir, dir_.path());
}

}  // namespace
}  // namespace vt
