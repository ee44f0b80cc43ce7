// "Follow the log": lines the server adds reach the counters without Refresh, also across a
// rotation (the log renamed, a new one begun) and a copytruncate (the log emptied in place).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppFixture.h"
#include "AskToSave.h"
#include "Graph.h"
#include "LogFollower.h"
#include "Options.h"

namespace vt::test {
namespace {

class FollowTest : public AppTest {
 protected:
  FollowTest() {
    AskToSave = false;
    log_ = WriteLog({LogLine("10.0.0.1", "22/Dec/2026:09:00:00")});
  }
  ~FollowTest() override { AskToSave = true; }

  // Turns following on through the Options dialog, as the user does.
  void TurnOn() {
    platform_.OnModal<TfrmOptions>([&](TfrmOptions& d) {
      d.logFile()->setText(QString::fromStdString(log_));
      d.followLog()->setChecked(true);
      d.okButton()->click();
      return d.result();
    });
    window_.GeneralClick();
    ASSERT_TRUE(window_.project().FollowLog);
    ASSERT_TRUE(window_.follower()->Following());
  }
  void Append(const std::string& host, const std::string& date) {
    std::ofstream(log_, std::ios::app) << LogLine(host, date) << "\n";
  }
  bool TotalBecomes(const char* total) {
    return QTest::qWaitFor([&] { return window_.visitsTotal()->text() == total; }, 10000);
  }

  std::string log_;
};

TEST_F(FollowTest, AppendedLinesRotationAndCopytruncateReachTheCounters) {
  TurnOn();
  EXPECT_TRUE(window_.followText()->isVisible());
  Append("10.0.0.2", "22/Dec/2026:09:01:00");
  ASSERT_TRUE(TotalBecomes("2")) << window_.visitsTotal()->text().toStdString();
  EXPECT_TRUE(window_.followText()->text().contains("last line read at 12:00:00"))
      << window_.followText()->text().toStdString();
  EXPECT_TRUE(platform_.sounds.isEmpty()) << "following makes no sound";

  // Rotation: the log moves away and the server begins a new one under the old name.
  std::filesystem::rename(log_, log_ + ".1");
  Append("10.0.0.3", "22/Dec/2026:09:02:00");
  ASSERT_TRUE(TotalBecomes("3"));

  // copytruncate: the log is copied away and emptied where it is, then written again.
  std::filesystem::copy_file(log_, log_ + ".2");
  std::ofstream(log_, std::ios::trunc).close();
  Append("10.0.0.4", "22/Dec/2026:09:03:00");
  ASSERT_TRUE(TotalBecomes("4"));
  EXPECT_EQ(window_.project().VisitTree.CountRecords(), 4u);
}

// A log set named by a pattern: a file that comes to match it is read, and then followed.
TEST_F(FollowTest, AFileThatComesToMatchThePatternIsFollowed) {
  const std::string pattern = log_ + "*";
  platform_.OnModal<TfrmOptions>([&](TfrmOptions& d) {
    d.logFile()->setText(QString::fromStdString(pattern));
    d.followLog()->setChecked(true);
    d.okButton()->click();
    return d.result();
  });
  window_.GeneralClick();
  ASSERT_TRUE(window_.follower()->Following());
  RefreshAndWait();
  ASSERT_EQ(window_.visitsTotal()->text(), "1");

  const std::string other = log_ + ".other";
  std::ofstream(other) << LogLine("10.0.0.5", "22/Dec/2026:09:05:00") << "\n";
  ASSERT_TRUE(TotalBecomes("2")) << window_.visitsTotal()->text().toStdString();
  std::ofstream(other, std::ios::app) << LogLine("10.0.0.6", "22/Dec/2026:09:06:00") << "\n";
  ASSERT_TRUE(TotalBecomes("3")) << window_.visitsTotal()->text().toStdString();
}

TEST_F(FollowTest, TheSelectedViewChangesInPlaceAndOffStopsFollowing) {
  TurnOn();
  RefreshAndWait();
  AddViews({MakeView("Today", Hours, Hours, 23, 0)});
  ClickLine(0);
  window_.animate()->stop();
  ASSERT_EQ(window_.graph()->GetSeries().At(0, 20), 1);  // 09:00 of today
  Append("10.0.0.9", "22/Dec/2026:09:30:00");
  ASSERT_TRUE(TotalBecomes("2"));
  EXPECT_EQ(window_.graph()->GetSeries().At(0, 20), 2);
  EXPECT_FALSE(window_.animate()->isActive()) << "no grow animation";
  EXPECT_EQ(window_.SelectedView(), 0);

  platform_.OnModal<TfrmOptions>([&](TfrmOptions& d) {
    d.followLog()->setChecked(false);
    d.okButton()->click();
    return d.result();
  });
  window_.GeneralClick();
  EXPECT_FALSE(window_.follower()->Following());
  EXPECT_FALSE(window_.followText()->isVisible());
}

// A followed log that is deleted is said in the status bar, never in a box, and following goes on:
// the log begun again under its name is read.
TEST_F(FollowTest, ADeletedLogIsSaidInTheStatusBarAndFollowedOn) {
  TurnOn();
  Append("10.0.0.2", "22/Dec/2026:09:01:00");
  ASSERT_TRUE(TotalBecomes("2"));
  std::filesystem::remove(log_);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_.followText()->text().contains("No such file or directory"); }, 10000))
      << window_.followText()->text().toStdString();
  EXPECT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  Append("10.0.0.3", "22/Dec/2026:09:02:00");
  ASSERT_TRUE(TotalBecomes("3")) << window_.followText()->text().toStdString();
  EXPECT_TRUE(platform_.errors.isEmpty());
}

}  // namespace
}  // namespace vt::test
