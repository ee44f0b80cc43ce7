// The Options dialog says how many visits each exclusion left out in the window's last count.
#include <QLabel>
#include <QTest>

#include "AppFixture.h"
#include "Options.h"

namespace vt {
namespace {

// A log of made-up visits is counted twice, first with robots let in and then with the exclusions
// on, and the note of the Options dialog is read after each count. The dialog opens inside
// GeneralClick, so its queued answer has filled the local string by the time the click returns.
class OptionsLeftOutTest : public test::AppTest {
 protected:
  static std::string Line(const std::string& host, const char* path, const char* agent) {
    return host + " - - [22/Dec/2026:09:00:00 +0000] \"GET " + path +
           " HTTP/1.1\" 200 512 \"-\" \"" + agent + "\"";
  }
  // The note the dialog shows, and cancels.
  QString NoteShown() {
    QString note;
    platform_.OnModal<TfrmOptions>([&](TfrmOptions& d) {
      note = d.leftOutNote()->text();
      return int(QDialog::Rejected);
    });
    window_.GeneralClick();
    return note;
  }
};

TEST_F(OptionsLeftOutTest, SaysWhatEachRuleLeftOutInTheLastCount) {
  // Five hosts with one visit each: two robot agents, one request for /robots.txt alone, one host
  // under 10.9. and one plain visit. With everything on, 5 - 4 leaves the total of 1 checked
  // below.
  window_.project().LogFileName =
      WriteLog({Line("10.0.0.1", "/", "Mozilla/5.0 (compatible; YandexBot/3.0)"),
                Line("10.0.0.2", "/", "Scrapy/2.11 (+https://scrapy.org)"),
                Line("10.0.0.3", "/robots.txt", "Firefox"), Line("10.0.0.4", "/", "Firefox"),
                Line("10.9.0.5", "/", "Firefox")});
  window_.project().Exclude.LeaveOutRobots = false;
  RefreshAndWait();
  EXPECT_EQ(NoteShown(), "The last count left no visit out.");

  window_.project().Exclude.LeaveOutRobots = true;
  window_.project().Exclude.RobotsByRules = true;
  window_.project().Exclude.ExcludedHosts = {"10.9."};
  // The note tells of the last count, so the changed rules need a new one before it is read.
  RefreshAndWait();
  EXPECT_EQ(window_.visitsTotal()->text(), "1");
  EXPECT_EQ(NoteShown(),
            "The last count left out visits: 1 by the robot list, 1 by the rules, 1 asking only "
            "for /robots.txt, 1 of left-out hosts.");
}

}  // namespace
}  // namespace vt
