// Tests of the options dialog through the main window's General command: OK, Cancel, Enter,
// an empty path, and browsing for the log file.
#include "Options.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "VTMain.h"

namespace vt {
namespace {

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() { window_.project().LogFileName = "/var/log/old.log"; }

  // Runs General with the dialog answered by `answer`.
  void General(std::function<int(TfrmOptions&)> answer) {
    platform_.OnModal<TfrmOptions>(std::move(answer));
    window_.GeneralClick();
    EXPECT_TRUE(platform_.modals.empty());
  }

  test::FakePlatform platform_;
  TfrmVTMain window_{platform_};
};

TEST_F(OptionsTest, OpensOnTheLogFileTabWithTheCurrentPath) {
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "frmOptions");
    EXPECT_EQ(dialog.optionPages()->currentWidget(), dialog.logFilePage());
    EXPECT_EQ(dialog.optionPages()->tabText(1), "Domain");
    EXPECT_EQ(dialog.logFile()->text(), "/var/log/old.log");
    return int(QDialog::Rejected);
  });
}

TEST_F(OptionsTest, OkTakesTheTypedPathUnchecked) {
  General([](TfrmOptions& dialog) {
    dialog.logFile()->setText("/nowhere/new.log");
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
    QTest::keyClick(dialog.logFile(), Qt::Key_Escape);
    return dialog.result();
  });
  EXPECT_EQ(window_.project().LogFileName, "/var/log/old.log");
}

TEST_F(OptionsTest, EnterInThePathPressesOk) {
  General([](TfrmOptions& dialog) {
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
  EXPECT_EQ(window_.project().LogFileName, "");
}

TEST_F(OptionsTest, BrowseShowsTheChosenFileAndKeepsTheTextOnCancel) {
  platform_.openAnswers = {std::nullopt, QString("/srv/www/access.log")};
  General([](TfrmOptions& dialog) {
    dialog.button1()->click();
    EXPECT_EQ(dialog.logFile()->text(), "/var/log/old.log");
    dialog.button1()->click();
    EXPECT_EQ(dialog.logFile()->text(), "/srv/www/access.log");
    dialog.okButton()->click();
    return dialog.result();
  });
  ASSERT_EQ(platform_.openDialogs.size(), 2u);
  EXPECT_EQ(platform_.openDialogs[0].title, "Select Log File");
  EXPECT_EQ(platform_.openDialogs[0].filter, "");
  EXPECT_EQ(platform_.openDialogs[1].fileName, "");
  EXPECT_EQ(window_.project().LogFileName, "/srv/www/access.log");
}

}  // namespace
}  // namespace vt
