// The window's Times: Options offers "as written", this computer's zone and every zone; a change
// on a project with visits asks first (No keeps everything as it was), moves the visits or reads
// the logs again, and is refused with the missing file named; the status bar names the zone, the
// Refresh says how many lines named none, and "Visits Today" is the zone's today.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "AppFixture.h"
#include "BackgroundRefresh.h"
#include "Options.h"
#include "ProjectFile.h"
#include "ShotFolder.h"

namespace vt::test {
namespace {

class ZoneWindowTest : public AppTest {
 protected:
  // The computer's clock reads 12:00 of 22 December 2026 in UTC.
  ZoneWindowTest() { setenv("TZ", "UTC", 1); }
  ~ZoneWindowTest() override { unsetenv("TZ"); }

  // Options, with Times set to `zone` and OK.
  void ChooseTimes(const std::string& zone) {
    platform_.OnModal<TfrmOptions>([zone](TfrmOptions& dialog) {
      dialog.LoadTimeZone(zone);
      dialog.okButton()->click();
      return dialog.result();
    });
    window_.GeneralClick();
  }
  // 20:00 UTC of 21 December: 05:00 of the 22nd in Tokyo; then a line that names no zone.
  void ReadLog() {
    window_.project().LogFileName = WriteLog(
        {LogLine("10.0.0.1", "21/Dec/2026:20:00:00"),
         "10.0.0.2 - - [22/Dec/2026:10:00:00] \"GET / HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\""});
    RefreshAndWait();
  }
};

TEST_F(ZoneWindowTest, OptionsOfferAsWrittenThisComputersZoneAndEveryZone) {
  setenv("TZ", "Asia/Tokyo", 1);
  platform_.OnModal<TfrmOptions>([](TfrmOptions& dialog) {
    QComboBox* times = dialog.timeZone();
    EXPECT_EQ(times->currentIndex(), 0);
    EXPECT_EQ(times->itemText(0), "As written");
    EXPECT_EQ(times->itemText(1), "This computer's zone (Asia/Tokyo)");
    EXPECT_GE(times->findText("Europe/Berlin"), 2);
    times->setCurrentIndex(1);
    EXPECT_EQ(dialog.StoreTimeZone(), "Asia/Tokyo");
    dialog.LoadTimeZone("Nowhere/Gone");  // kept by a project from another computer
    EXPECT_EQ(times->currentText(), "Nowhere/Gone");
    dialog.LoadTimeZone("Asia/Tokyo");
    EXPECT_EQ(times->currentText(), "Asia/Tokyo");
    return int(QDialog::Rejected);
  });
  window_.GeneralClick();
  EXPECT_TRUE(platform_.modals.empty());
}

TEST_F(ZoneWindowTest, AZoneOnTheClockOfEveryLineAndOfToday) {
  ChooseTimes("Asia/Tokyo");  // no visits yet: no question
  EXPECT_TRUE(platform_.confirmations.isEmpty());
  EXPECT_EQ(window_.project().TimeZone, "Asia/Tokyo");
  EXPECT_EQ(window_.zoneText(), "Asia/Tokyo");
  ReadLog();
  EXPECT_TRUE(window_.statusText().contains("; lines without a zone: 1, taken as Asia/Tokyo time"))
      << window_.statusText().toStdString();
  // Now is 21:00 of the 22nd in Tokyo, where both lines fall.
  EXPECT_EQ(window_.visitsToday()->text(), "2");

  platform_.confirmAnswers.push_back(true);
  ChooseTimes("");  // back to as written: the log is read again, after the question
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  ASSERT_EQ(platform_.confirmations.size(), 1);
  EXPECT_TRUE(platform_.confirmations[0].contains("read again"));
  EXPECT_EQ(window_.statusText(),
            "Times: as written; the logs read again: 2 lines read, 2 new, 0 skipped");
  EXPECT_EQ(window_.zoneText(), "");
  EXPECT_EQ(window_.visitsToday()->text(), "1");
}

TEST_F(ZoneWindowTest, NoToTheQuestionKeepsTheProjectAsItWas) {
  ChooseTimes("Asia/Tokyo");
  ReadLog();
  const std::string before = ProjectBytes(window_.project());
  platform_.confirmAnswers.push_back(false);
  ChooseTimes("Europe/Berlin");
  EXPECT_EQ(platform_.confirmations.size(), 1);
  EXPECT_EQ(ProjectBytes(window_.project()), before);
  EXPECT_EQ(window_.zoneText(), "Asia/Tokyo");

  platform_.confirmAnswers.push_back(true);
  ChooseTimes("Europe/Berlin");
  EXPECT_EQ(window_.project().TimeZone, "Europe/Berlin");
  EXPECT_EQ(window_.zoneText(), "Europe/Berlin");
  EXPECT_EQ(window_.statusText(),
            "Times: Europe/Berlin; the visits moved from the clock of Asia/Tokyo");
  EXPECT_EQ(window_.visitsToday()->text(), "1");  // 21:00 of the 21st in Berlin is yesterday
}

TEST_F(ZoneWindowTest, AStoppedReadAgainLeavesTheProjectAsItWas) {
  Project& project = window_.project();
  project.MoreLogFiles = {WriteLog({LogLine("10.0.0.9", "22/Dec/2026:11:00:00")}, "second.log")};
  project.LogFormats = {CombinedEntry(), CombinedEntry()};  // as Options' OK keeps them
  ReadLog();
  const std::string before = ProjectBytes(project);
  // The worker waits after the first file until Cancel has asked it to stop, so that the
  // second file is surely not read.
  BackgroundRefresh* run = window_.refreshRun();
  run->WatchProgress([run] {
    if (run->FilesDone() == 0) return;
    for (int waited = 0; !run->Stopping() && waited < 60000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  platform_.confirmAnswers.push_back(true);
  ChooseTimes("Asia/Tokyo");
  ASSERT_TRUE(window_.Loading());
  EXPECT_EQ(window_.statusText(), "Reading the logs again...");
  ASSERT_TRUE(QTest::qWaitFor([&] { return run->FilesDone() > 0; }, 60000));
  window_.cancelLoadButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  run->WatchProgress(nullptr);
  EXPECT_EQ(window_.statusText(),
            "The logs were not read again in full: the times stay as written");
  EXPECT_TRUE(platform_.errors.isEmpty());
  EXPECT_EQ(ProjectBytes(project), before);
  EXPECT_EQ(window_.zoneText(), "");
}

TEST_F(ZoneWindowTest, AChangeThatWouldLoseVisitsIsRefusedNamingTheFile) {
  ReadLog();
  EXPECT_EQ(window_.zoneText(), "");
  const std::string before = ProjectBytes(window_.project());
  std::filesystem::remove(window_.project().LogFileName);
  ChooseTimes("Asia/Tokyo");
  EXPECT_TRUE(platform_.confirmations.isEmpty());
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].contains("no longer there"));
  EXPECT_TRUE(platform_.errors[0].contains(QString::fromStdString(window_.project().LogFileName)));
  EXPECT_EQ(ProjectBytes(window_.project()), before);
}

// The status bar of a project on a zone's clock, with a view shown, to look at.
TEST_F(ZoneWindowTest, DISABLED_SaveScreenshot) {
  ChooseTimes("Europe/Berlin");
  ReadLog();
  AddViews({MakeView("Week", Days, Days, 6, 0)});
  ClickLine(0);
  QCoreApplication::processEvents();  // the status bar lays out its labels' new texts
  ASSERT_TRUE(window_.grab().save(ShotPath(QStringLiteral("zone-status.png"))));
}

}  // namespace
}  // namespace vt::test
