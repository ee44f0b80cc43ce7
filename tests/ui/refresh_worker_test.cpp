// Refresh on the worker thread: the window keeps drawing while a big log is read, the commands
// that touch the visit tree wait for the tree to come back, and closing asks about the Refresh.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../log/ReadLogFile.h"
#include "AppFixture.h"
#include "AskToSave.h"
#include "B23Verify.h"
#include "BackgroundRefresh.h"
#include "Graph.h"
#include "LogLoader.h"
#include "ModeBtn.h"

namespace vt::test {
namespace {

class RefreshWorkerTest : public AppTest {
 protected:
  RefreshWorkerTest() { AskToSave = false; }
  ~RefreshWorkerTest() override { AskToSave = true; }

  // A log of `count` lines: 5000 visitors, one line each a second apart, minute after minute.
  std::string BigLog(int count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
      const int visitor = i % 5000;
      const int minute = i / 5000;
      lines.push_back(
          LogLine("10." + std::to_string(visitor / 250) + ".0." + std::to_string(visitor % 250),
                  "21/Dec/2026:" + Two(10 + minute / 60) + ":" + Two(minute % 60) + ":" +
                      Two(visitor % 60)));
    }
    return WriteLog(lines, "big.log");
  }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  static std::string Contents(const B23Tree<AVisits>& tree) {
    std::string text;
    tree.ForEach([&](const AVisits& v) { text += DescribeVisit(v) + "\n"; });
    return text;
  }

  bool WaitForLoad() {
    return QTest::qWaitFor([&] { return !window_.Loading(); }, 120000);
  }
};

TEST_F(RefreshWorkerTest, TheWindowKeepsDrawingWhileA200kLineLogIsRead) {
  window_.project().LogFileName = BigLog(200000);
  // A timer of the window's thread: while the worker reads, its ticks keep coming.
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] { ticks.push_back(clock.elapsed()); });
  clock.start();
  timer.start();
  window_.RefreshClick();
  ASSERT_TRUE(window_.Loading());
  EXPECT_TRUE(window_.loadBar()->isVisible());
  EXPECT_TRUE(window_.cancelLoadButton()->isVisible());
  ASSERT_TRUE(WaitForLoad());
  const qint64 loadTime = clock.elapsed();
  timer.stop();
  ticks.push_back(loadTime);
  qint64 longestGap = ticks.front();
  for (size_t i = 1; i < ticks.size(); ++i)
    longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  // Blocked, the thread would see one gap as long as the whole load. The margin leaves room for
  // a busy machine, where the loader's threads can keep the window's thread waiting a while.
  EXPECT_GE(ticks.size(), 3u);
  EXPECT_LT(longestGap * 4, loadTime * 3) << "longest gap " << longestGap << " ms of " << loadTime;
  EXPECT_FALSE(window_.loadBar()->isVisible());
  EXPECT_TRUE(window_.statusText().startsWith("200000 lines read, 200000 new, 0 skipped"))
      << window_.statusText().toStdString();
  EXPECT_EQ(window_.visitsTotal()->text(), "5000");
  EXPECT_TRUE(verifyVisits(window_.project().VisitTree, true).ok());
}

// Escape stops the read part way; every line read stays, the tree is sound, and the next Refresh
// ends with the tree an uninterrupted one builds.
TEST_F(RefreshWorkerTest, ACancelledRefreshKeepsWhatItReadAndTheNextOneCompletesIt) {
  const std::string log = BigLog(200000);
  window_.project().LogFileName = log;
  // The worker waits at its first report of progress until Escape has asked it to stop, so that
  // the stop surely comes in the middle of the log.
  BackgroundRefresh* run = window_.refreshRun();
  run->WatchProgress([run] {
    if (run->BytesDone() == 0) return;
    for (int waited = 0; !run->Stopping() && waited < 60000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  window_.RefreshClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return run->BytesDone() > 0; }, 60000));
  QTest::keyClick(&window_, Qt::Key_Escape);
  ASSERT_TRUE(WaitForLoad());
  run->WatchProgress(nullptr);
  EXPECT_TRUE(window_.statusText().startsWith("Refresh stopped: "))
      << window_.statusText().toStdString();
  const int readFirst = window_.statusText().mid(17).section(' ', 0, 0).toInt();
  EXPECT_GT(readFirst, 0);
  EXPECT_LT(readFirst, 200000) << "the read went on to the end";
  B23Check check = verifyVisits(window_.project().VisitTree, true);
  EXPECT_TRUE(check.ok()) << check.fault;

  RefreshAndWait();
  B23Tree<AVisits> whole;
  ReadLogFile(log, whole);
  // The same visits with the same hits, in order; the tree's shape may differ with the order of
  // insertion.
  EXPECT_TRUE(Contents(window_.project().VisitTree) == Contents(whole));
}

TEST_F(RefreshWorkerTest, CommandsThatTouchTheTreeWaitForItToComeBack) {
  window_.project().LogFileName = BigLog(100000);
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  window_.RefreshClick();
  ASSERT_TRUE(window_.Loading());
  // The worker holds the tree; the window's project has none meanwhile.
  EXPECT_TRUE(window_.project().VisitTree.empty());
  for (QAction* action :
       {window_.openAction(), window_.appendAction(), window_.saveAction(), window_.saveAsAction(),
        window_.newFileAction(), window_.generalAction()}) {
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  }
  for (QWidget* control : std::initializer_list<QWidget*>{
           window_.refreshButton(), window_.newButton(), window_.editButton(),
           window_.deleteButton(), window_.left(), window_.bigRight(), List()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  // Shortcuts and a second Refresh do nothing either.
  window_.saveAction()->trigger();
  EXPECT_TRUE(platform_.saveDialogs.empty());
  const int beeps = platform_.beeps;
  window_.RefreshClick();
  EXPECT_EQ(platform_.beeps, beeps + 1);
  ASSERT_TRUE(WaitForLoad());
  EXPECT_TRUE(window_.saveAction()->isEnabled());
  EXPECT_TRUE(List()->isEnabled());
  EXPECT_EQ(window_.project().VisitTree.CountRecords(), 5000u);
  ClickLine(0);
  EXPECT_EQ(window_.graph()->GetSeries().Buckets(), 7);
}

TEST_F(RefreshWorkerTest, ClosingDuringALoadAsksWhetherToStopIt) {
  window_.project().LogFileName = BigLog(100000);
  window_.RefreshClick();
  ASSERT_TRUE(window_.Loading());
  platform_.confirmAnswers = {false};
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isVisible());
  ASSERT_EQ(platform_.confirmations.size(), 1);
  EXPECT_TRUE(platform_.confirmations[0].contains("still being read"));
  platform_.confirmAnswers = {true};
  EXPECT_TRUE(window_.close());
  EXPECT_FALSE(window_.Loading());
  EXPECT_TRUE(verifyVisits(window_.project().VisitTree, true).ok());
}

// The worker reads with a copy of every setting and gives back only the visits and the read
// state: settings changed in the window meanwhile stay as the window left them.
TEST_F(RefreshWorkerTest, TheWorkerTakesACopyOfTheSettingsAndGivesBackTheTreeAlone) {
  Project project;
  const std::string log = WriteLog(
      {LogLine("10.0.0.1", "22/Dec/2026:09:00:00"), LogLine("10.0.0.2", "22/Dec/2026:09:00:00")});
  // A relative entry: the worker finds the log only from the project file's folder.
  project.LogFileName = "access.log";
  project.ProjectFileName = dir_.filePath("site.vtq").toStdString();
  project.Exclude.ExcludedHosts = {"10.0.0.2"};
  BackgroundRefresh refresh;
  refresh.Start(project, CivilTime{2026, 12, 22, 12, 0, 0});
  EXPECT_TRUE(project.VisitTree.empty()) << "the worker holds the tree";
  EXPECT_TRUE(project.ReadState.empty()) << "and what describes it";
  project.Exclude.ExcludedHosts.clear();
  project.FollowLog = true;
  const RefreshOutcome outcome = refresh.Finish(project);
  EXPECT_EQ(outcome.counts.total, 1) << "the worker counted with the exclusions it was given";
  EXPECT_EQ(CountRecords(project.VisitTree), 2u);
  ASSERT_EQ(project.ReadState.size(), 1u);
  EXPECT_EQ(project.ReadState[0].path, log);
  EXPECT_TRUE(project.Exclude.ExcludedHosts.empty());
  EXPECT_TRUE(project.FollowLog);
}

}  // namespace
}  // namespace vt::test
