// Tests of the options dialog through the main window's General command: OK, Cancel, Enter,
// an empty path, and browsing for the log file.
#include "Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "AppSettings.h"
#include "FakePlatform.h"
#include "LogLoader.h"
#include "ShotFolder.h"
#include "VTMain.h"
#include "VisitIndex.h"

namespace vt {
namespace {

// Answers the options dialog as a user would and checks what the main window does with the
// outcome. A test hands General a lambda, which the fake platform runs against the modal dialog.
// The lambda edits fields and presses buttons, then usually returns dialog.result(), so that the
// window acts on what the buttons did. Once General is back, the test looks at the project, the
// stored settings or the window's modified mark. The disabled screenshot test builds a dialog of
// its own instead.
class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() { window_.project().LogFileName = "/var/log/old.log"; }

  // Runs General with the dialog answered by `answer`.
  void General(std::function<int(TfrmOptions&)> answer) {
    // The answer must be in place before the click, since the click is what opens the dialog.
    platform_.OnModal<TfrmOptions>(std::move(answer));
    window_.GeneralClick();
    // An answer still waiting here means that the dialog never opened. The checks inside the
    // lambda would then not have run, and the test could pass without testing them.
    EXPECT_TRUE(platform_.modals.empty());
  }

  // Declared ahead of window_, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  test::FakePlatform platform_;
  TfrmVTMain window_{platform_};
};

TEST_F(OptionsTest, OpensOnTheLogFileTabWithTheCurrentPath) {
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.optionPages()->currentWidget(), dialog.logFilePage());
    EXPECT_EQ(dialog.optionPages()->tabText(1), "Domain");
    EXPECT_EQ(dialog.logFile()->text(), "/var/log/old.log");
    // Ends the dialog as cancelled without pressing any button.
    return int(QDialog::Rejected);
  });
}

TEST_F(OptionsTest, OkTakesTheTypedPathUnchecked) {
  General([](TfrmOptions& dialog) {
    dialog.logFile()->setText("/nowhere/new.log");
    // click() runs the connected slots before it returns, so result() on the next line already
    // holds the outcome.
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/nowhere/new.log");
}

TEST_F(OptionsTest, CancelKeepsThePathEvenAfterEditing) {
  General([](TfrmOptions& dialog) {
    dialog.logFile()->setText("/edited.log");
    dialog.cancelButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/var/log/old.log");
}

TEST_F(OptionsTest, EscapeCancels) {
  General([](TfrmOptions& dialog) {
    dialog.logFile()->setText("/edited.log");
    // The key goes to the text field, as it would while typing. The field has no use for Escape
    // and passes it up to the dialog, which rejects.
    QTest::keyClick(dialog.logFile(), Qt::Key_Escape);
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/var/log/old.log");
}

TEST_F(OptionsTest, EnterInThePathPressesOk) {
  General([](TfrmOptions& dialog) {
    // keyClicks inserts at the cursor, so without this the typed text would be joined to the old
    // path.
    dialog.logFile()->clear();
    QTest::keyClicks(dialog.logFile(), "/typed/access.log");
    QTest::keyClick(dialog.logFile(), Qt::Key_Return);
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/typed/access.log");
}

TEST_F(OptionsTest, EmptyPathConfirmedEmptiesTheLogPath) {
  General([](TfrmOptions& dialog) {
    dialog.logFile()->clear();
    dialog.okButton()->click();
    return dialog.result();
  });
  // An empty text counts as an answer of its own; it is not taken to mean that the old path should
  // stay.
  EXPECT_EQ(window_.project().LogFileName, "");
}

TEST_F(OptionsTest, BrowseShowsTheChosenFileAndKeepsTheTextOnCancel) {
  // One answer for each press of the browse button, taken in order: nullopt is a cancelled file
  // dialog, the string a chosen file.
  platform_.openAnswers = {std::nullopt, QString("/srv/www/access.log")};
  General([](TfrmOptions& dialog) {
    dialog.button1()->click();
    EXPECT_EQ(dialog.logFile()->text(), "/var/log/old.log");
    dialog.button1()->click();
    EXPECT_EQ(dialog.logFile()->text(), "/srv/www/access.log");
    dialog.okButton()->click();
    return dialog.result();
  });
  // ASSERT, because the lines below index both entries and must not run on a shorter list.
  ASSERT_EQ(platform_.openDialogs.size(), 2u);
  EXPECT_EQ(platform_.openDialogs[0].title, "Select Log File");
  EXPECT_EQ(platform_.openDialogs[0].filter, "");
  // The field held /var/log/old.log when this dialog opened, yet no file name is proposed.
  EXPECT_EQ(platform_.openDialogs[1].fileName, "");
  EXPECT_EQ(window_.project().LogFileName, "/srv/www/access.log");
}

TEST_F(OptionsTest, DomainTabShowsTheExclusionsAndOkCountsAgainAtOnce) {
  Project& p = window_.project();
  for (const char* line :
       {"10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Firefox\"",
        "10.0.0.2 - - [20/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Googlebot\"",
        "192.168.0.9 - - [20/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"Lynx\""})
    VisitIndex(p.VisitTree).Add(line);
  p.Exclude.OwnDomains = {"mysite.org"};
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.ownDomains()->toPlainText(), "mysite.org");
    EXPECT_FALSE(dialog.leaveOutRobots()->isChecked());
    EXPECT_FALSE(dialog.robotAgents()->isEnabled()) << "the list waits for Leave out robots";
    EXPECT_TRUE(dialog.robotAgents()->toPlainText().contains("crawl"));
    // The spaces and the blank line must be dropped; otherwise the list checked below would hold
    // more than the one clean entry.
    dialog.excludedHosts()->setPlainText("  192.168.0.0/16 \n\n");
    dialog.leaveOutRobots()->click();
    EXPECT_TRUE(dialog.robotAgents()->isEnabled());
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(p.Exclude.ExcludedHosts, std::vector<std::string>{"192.168.0.0/16"});
  EXPECT_TRUE(p.Exclude.LeaveOutRobots);
  // The untouched default list survives the trip into the dialog's text and back unchanged.
  EXPECT_EQ(p.Exclude.RobotAgents, DefaultRobotAgents());
  EXPECT_EQ(window_.visitsTotal()->text(), "1");
  EXPECT_TRUE(window_.isWindowModified()) << "the exclusions are saved with the project";

  General([](TfrmOptions& dialog) {
    // The dialog opens with the box ticked from the first round, so this click unticks it.
    dialog.leaveOutRobots()->click();
    dialog.excludedHosts()->clear();
    dialog.okButton()->click();
    return dialog.result();
  });
  // Exclusions only affect the counting. The visits stayed in the tree, so all three count again
  // without reading a log.
  EXPECT_EQ(window_.visitsTotal()->text(), "3") << "the left-out visits come back";
}

TEST_F(OptionsTest, CancelKeepsTheExclusionsAndDefaultsRefillTheRobotList) {
  Project& p = window_.project();
  p.Exclude.LeaveOutRobots = true;
  p.Exclude.RobotAgents = {"mine"};
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.robotAgents()->toPlainText(), "mine");
    dialog.defaultAgents()->click();
    // Only the first two entries are pinned, so the rest of the default list can change without
    // breaking this test.
    EXPECT_TRUE(dialog.robotAgents()->toPlainText().startsWith("bot\ncrawl\n"));
    dialog.ownDomains()->setPlainText("other.org");
    dialog.cancelButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(p.Exclude.RobotAgents, std::vector<std::string>{"mine"});
  EXPECT_TRUE(p.Exclude.OwnDomains.empty());
  // The assignments at the top of the test write to the project directly and do not set the mark,
  // so a set mark could only come from the dialog.
  EXPECT_FALSE(window_.isWindowModified());
}

// The thread count is a setting of this computer: automatic (the cores free) until OK keeps
// another, which the next dialog shows; Cancel keeps the old one; the project does not change.
TEST_F(OptionsTest, LoadingTabKeepsTheThreadCountForThisComputer) {
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.optionPages()->tabText(2), "Loading");
    // The value 0 is what the box shows as "Automatic". It is expected here only as long as no
    // thread count is stored when the test starts.
    EXPECT_EQ(dialog.loadThreads()->value(), 0);
    EXPECT_EQ(dialog.loadThreads()->text(), "Automatic");
    EXPECT_EQ(dialog.loadThreads()->maximum(), kMaxLoadThreads);
    dialog.loadThreads()->setValue(3);
    dialog.okButton()->click();
    return dialog.result();
  });
  // A newly made AppSettings finds the 3, so OK stored it outside the dialog and the project.
  EXPECT_EQ(AppSettings().LoadThreads(), 3);
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.loadThreads()->value(), 3);
    dialog.loadThreads()->setValue(5);
    dialog.cancelButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(AppSettings().LoadThreads(), 3);
  EXPECT_FALSE(window_.isWindowModified());
}

// Run with --gtest_also_run_disabled_tests to write options-domain.png and the other pages into
// the shot folder (ShotFolder.h).
TEST(OptionsShots, DISABLED_SaveScreenshot) {
  test::FakePlatform platform;
  TfrmOptions dialog(platform);
  Exclusions ex;
  ex.OwnDomains = {"example.org", "example.net"};
  ex.ExcludedHosts = {"10.0.", "192.168.0.0/16", "*.office.lan"};
  ex.LeaveOutRobots = true;
  dialog.LoadExclusions(ex);
  dialog.optionPages()->setCurrentWidget(dialog.domainPage());
  dialog.show();
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("options-domain.png"))));
  // The dialog stays open throughout; each image shows whichever page was made current before its
  // grab.
  dialog.optionPages()->setCurrentWidget(dialog.loadingPage());
  dialog.LoadTimeZone("Europe/Berlin");
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("options-loading.png"))));
  dialog.LoadAddresses(AddressMode::Hashed, true, "/home/ana/.config/vantrel/address-secret");
  dialog.optionPages()->setCurrentWidget(dialog.addressesPage());
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("options-addresses.png"))));
  // The same page again in its other state, so that both appearances are saved.
  dialog.LoadAddresses(AddressMode::Kept, false, "");
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("options-addresses-new.png"))));
  dialog.logFile()->setText("/var/log/apache2/access.log*");
  dialog.SetMoreLogTexts({"/var/log/apache2/other_vhosts_access.log*", "/srv/caddy/*.json"});
  // Formats follow the order of the entries, the log file first. These two cover the log file and
  // the first further log; the third entry gets none.
  dialog.SetEntryFormats({{"auto", HostChoice::Client}, {"vhost_combined", HostChoice::Client}});
  dialog.optionPages()->setCurrentWidget(dialog.logFilePage());
  ASSERT_TRUE(dialog.grab().save(test::ShotPath(QStringLiteral("options-logfile.png"))));
}

// Gives the entries in row order, so a comparison also checks their order; an empty list gives an
// empty vector.
std::vector<std::string> Texts(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
  return texts;
}

// The further logs of the set: shown in the list, added by typing or browsing, removed, and
// taken back only with OK (empty entries left out).
TEST_F(OptionsTest, MoreLogsAreAddedRemovedAndBrowsedFor) {
  window_.project().MoreLogFiles = {"/var/log/old.log.1", "/var/log/old.log.*.gz"};
  platform_.openAnswers = {std::nullopt, QString("/srv/other/access.log")};
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(Texts(dialog.moreLogs()),
              (std::vector<std::string>{"/var/log/old.log.1", "/var/log/old.log.*.gz"}));
    // Remove acts on the current row, so a row has to be chosen first.
    dialog.moreLogs()->setCurrentRow(0);
    dialog.removeLog()->click();
    dialog.addLog()->click();
    // Add opens an editor inside the list for the new row. The editor has the focus, so the keys
    // are sent to it and not to the list.
    QTest::keyClicks(dialog.moreLogs()->focusWidget(), "/var/log/new/*.log");
    QTest::keyClick(dialog.moreLogs()->focusWidget(), Qt::Key_Return);  // ends the edit only
    // Had Return also pressed OK, the result would be Accepted by now.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    dialog.addLog()->click();     // left empty
    dialog.browseLog()->click();  // cancelled
    dialog.browseLog()->click();
    // This browse button fills the list and leaves the main log file alone.
    EXPECT_EQ(dialog.logFile()->text(), "/var/log/old.log");
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/var/log/old.log");
  // The first entry was removed, the second stayed, then come the typed and the browsed one. The
  // row left empty and the cancelled browse add nothing.
  EXPECT_EQ(window_.project().MoreLogFiles,
            (std::vector<std::string>{"/var/log/old.log.*.gz", "/var/log/new/*.log",
                                      "/srv/other/access.log"}));
}

TEST_F(OptionsTest, CancelKeepsTheMoreLogs) {
  window_.project().MoreLogFiles = {"/var/log/old.log.1"};
  General([](TfrmOptions& dialog) {
    dialog.moreLogs()->setCurrentRow(0);
    dialog.removeLog()->click();
    dialog.cancelButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().MoreLogFiles, std::vector<std::string>{"/var/log/old.log.1"});
}

// Browse gives a file's name, not a pattern: "a[1].log" stays that file. The list marks patterns
// with its check boxes, and a literal entry comes back as one.
TEST_F(OptionsTest, BrowsedNamesAreLiteralPathsAndTheListMarksPatterns) {
  window_.project().MoreLogFiles = {"/var/log/old.log.*.gz", "/var/log/b[2].log"};
  // An entry is literal when its exact text is also in this set, so both fields must spell it
  // alike.
  window_.project().LiteralLogPaths = {"/var/log/b[2].log"};
  platform_.openAnswers = {QString("/srv/a[1].log"), QString("/srv/c*.log")};
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.moreLogs()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.moreLogs()->item(1)->checkState(), Qt::Unchecked);
    dialog.button1()->click();
    dialog.browseLog()->click();
    // The name holds a star, yet it is unticked because it came from browsing.
    EXPECT_EQ(dialog.moreLogs()->item(2)->checkState(), Qt::Unchecked);
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/srv/a[1].log");
  // The main log file's path is recorded here too, while the ticked .gz pattern stays out.
  EXPECT_EQ(window_.project().LiteralLogPaths,
            (std::set<std::string>{"/srv/a[1].log", "/var/log/b[2].log", "/srv/c*.log"}));
}

// An excluded address block that can never match keeps the dialog open with the reason.
TEST_F(OptionsTest, AnAddressBlockThatCanNeverMatchIsRefusedOnOk) {
  General([this](TfrmOptions& dialog) {
    // An IPv4 address has 32 bits, so a prefix of 33 is impossible.
    dialog.excludedHosts()->setPlainText("10.0.0.0/33");
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(platform_.errors.size(), 1);
    // The correction is made in the same dialog, which shows that the refusal did not end it.
    dialog.excludedHosts()->setPlainText("10.0.0.0/8");
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().Exclude.ExcludedHosts, std::vector<std::string>{"10.0.0.0/8"});
}

// Each entry keeps its format: the row below the log file shows and edits the format of the entry
// chosen last; an entry of an older project reads as combined, a new one as auto; a wrong format
// is refused on OK.
TEST_F(OptionsTest, EachEntryHasItsFormatAndAWrongOneIsRefused) {
  window_.project().LogFileName = "/var/log/a.log";
  window_.project().MoreLogFiles = {"/var/log/b.log"};
  General([this](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.entryFormat()->currentText(), "combined");  // no format record
    dialog.entryFormat()->setEditText("vhost_combined");
    // Choosing a row moves the format field to that entry; the vhost_combined just typed must stay
    // with the log file.
    dialog.moreLogs()->setCurrentRow(0);
    EXPECT_EQ(dialog.entryFormat()->currentText(), "combined");
    dialog.entryFormat()->setEditText("nginx:$remote_addr [$time_local]");
    dialog.forwardedHost()->setChecked(true);
    dialog.addLog()->click();
    // Add makes the new row current, so this names the new entry.
    dialog.moreLogs()->currentItem()->setText("/var/log/c.log");
    EXPECT_EQ(dialog.entryFormat()->currentText(), "auto");
    // The brace is never closed, which makes the format invalid.
    dialog.entryFormat()->setEditText("apache:%h %{x");
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(platform_.errors.size(), 1);
    dialog.entryFormat()->setEditText("caddy");
    dialog.okButton()->click();
    return dialog.result();
  });
  // The log file comes first, then the further logs in list order. Only the second has Forwarded,
  // because the box was ticked while that entry was chosen.
  const std::vector<LogEntryFormat> want = {
      {"vhost_combined", HostChoice::Client},
      {"nginx:$remote_addr [$time_local]", HostChoice::Forwarded},
      {"caddy", HostChoice::Client}};
  EXPECT_EQ(window_.project().LogFormats, want);
  EXPECT_TRUE(window_.isWindowModified());
}

}  // namespace
}  // namespace vt
