// The window's address handling: the Addresses tab of Options keeps the mode in the project and
// the secret file for this computer, refuses hashing without a secret it can read, and leaves the
// mode of a project with visits alone; Refresh hashes with that secret, and says what to do
// when there is none.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Addresses.h"
#include "AppSettings.h"
#include "FakePlatform.h"
#include "Options.h"
#include "ProjectFile.h"
#include "VTMain.h"

namespace vt {
namespace {

// These tests drive a real main window over a fake platform, which supplies queued answers to
// dialogs and file choosers and records the errors shown. A test queues what it will do in the
// Options dialog, opens it through the window, then checks the project, the settings and the
// recorded errors. The path of the secret passes from the dialog to Refresh through AppSettings,
// which outlives the fixture, so each test relies on settings being emptied before it starts.
class OptionsAddressesTest : public ::testing::Test {
 protected:
  OptionsAddressesTest() {
    secretFile_ = Write("site.key", "the same secret\n");
    // Two hosts give two visits to tell apart, so the refresh test can see that different
    // addresses get different hashes.
    window_.project().LogFileName =
        Write("access.log",
              "10.0.0.1 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"A\"\n"
              "10.0.0.2 - - [22/Dec/2026:09:01:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"A\"\n");
  }

  std::string Write(const char* name, const std::string& text) const {
    const std::string path = dir_.filePath(name).toStdString();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned. Binary mode keeps the newlines as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // No test writes this name, so opening it fails with the system's "No such file or directory",
  // which the expected messages quote.
  std::string Missing() const { return dir_.filePath("none.key").toStdString(); }

  // The answer must be queued before the click, since the dialog runs inside it. The empty queue
  // afterwards proves that the dialog did open; otherwise the checks inside the answer would be
  // skipped unnoticed.
  void General(std::function<int(TfrmOptions&)> answer) {
    platform_.OnModal<TfrmOptions>(std::move(answer));
    window_.GeneralClick();
    EXPECT_TRUE(platform_.modals.empty());
  }

  // Being a set, the result ignores visit order and merges equal hosts.
  std::set<std::string> Hosts() {
    std::set<std::string> hosts;
    WalkInOrder(window_.project().VisitTree,
                [&](const AVisits& v) { hosts.insert(std::string(v.Host.view())); });
    return hosts;
  }

  QTemporaryDir dir_;
  std::string secretFile_;
  // Declared before the window, which is built from it; members are destroyed in reverse, so the
  // window goes before the platform and the scratch folder.
  test::FakePlatform platform_;
  TfrmVTMain window_{platform_};
};

TEST_F(OptionsAddressesTest, HashingIsKeptOnlyWithASecretFileItCanRead) {
  // This answer is for the chooseSecret click near the end; the refused rounds type their paths
  // straight into the field and leave it queued.
  platform_.openAnswers = {QString::fromStdString(secretFile_)};
  General([this](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.optionPages()->tabText(3), "Addresses");
    EXPECT_EQ(dialog.StoreAddressMode(), AddressMode::Kept);
    EXPECT_TRUE(dialog.addressMode()->isEnabled());
    EXPECT_FALSE(dialog.secretFile()->isEnabled()) << "only hashing takes a secret";
    dialog.addressMode()->setCurrentIndex(2);
    EXPECT_EQ(dialog.StoreAddressMode(), AddressMode::Hashed);
    EXPECT_TRUE(dialog.secretFile()->isEnabled());
    // The last case holds nothing but a newline and still counts as empty, so a line ending is no
    // part of a secret.
    const std::pair<std::string, QString> refused[] = {
        {"", "Hashed addresses need the file of a secret: choose one"},
        {Missing(), QString::fromStdString("Cannot read the address secret \"" + Missing() +
                                           "\": No such file or directory")},
        {Write("empty.key", "\n"),
         QString::fromStdString("The address secret \"" + dir_.filePath("empty.key").toStdString() +
                                "\" is empty")},
    };
    for (const auto& [file, message] : refused) {
      platform_.errors.clear();
      // Leaving the Addresses tab first makes the last check of the round meaningful: the refusal
      // itself has to bring that tab back.
      dialog.optionPages()->setCurrentWidget(dialog.logFilePage());
      dialog.secretFile()->setText(QString::fromStdString(file));
      dialog.okButton()->click();
      EXPECT_EQ(dialog.result(), int(QDialog::Rejected)) << file;
      EXPECT_EQ(platform_.errors, QStringList{message});
      EXPECT_EQ(dialog.optionPages()->currentWidget(), dialog.addressesPage());
    }
    dialog.chooseSecret()->click();
    EXPECT_EQ(dialog.secretFile()->text().toStdString(), secretFile_);
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().Addresses, AddressMode::Hashed);
  EXPECT_TRUE(window_.isWindowModified());
  EXPECT_EQ(AppSettings().AddressSecretFile().toStdString(), secretFile_);
  // Searching for the bare file name finds the path whether it were stored absolute or relative.
  const std::string bytes = ProjectBytes(window_.project());
  EXPECT_EQ(bytes.find("site.key"), std::string::npos) << "the secret file is this computer's";
  EXPECT_EQ(bytes.find("the same secret"), std::string::npos);
}

// Visits read one way would not join those read another: the mode of a project with visits is
// shown, not offered; its secret file may still change.
TEST_F(OptionsAddressesTest, AProjectWithVisitsKeepsItsHandling) {
  window_.project().Addresses = AddressMode::Masked;
  // A single visit is enough to lock the mode.
  Insert(new AVisits(std::string_view(
             "10.0.0.0 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"A\"")),
         window_.project().VisitTree);
  General([](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.StoreAddressMode(), AddressMode::Masked);
    EXPECT_FALSE(dialog.addressMode()->isEnabled());
    EXPECT_TRUE(dialog.addressNote()->text().startsWith("The project holds visits"));
    // Masked addresses need no secret, so OK is accepted with none set, and accepting an unchanged
    // mode must not mark the project as modified.
    dialog.okButton()->click();
    return dialog.result();
  });
  EXPECT_EQ(window_.project().Addresses, AddressMode::Masked);
  EXPECT_FALSE(window_.isWindowModified());
}

// Refresh reads the secret from the file this computer keeps; without one it starts nothing and
// says what to do, and nothing of the log is read.
TEST_F(OptionsAddressesTest, RefreshHashesWithTheChosenSecretOrSaysWhyNot) {
  window_.project().Addresses = AddressMode::Hashed;
  const QString noFile =
      "The project hashes addresses: choose the file of its secret in Options > General, on the "
      "Addresses tab";
  const QString unreadable = QString::fromStdString("Cannot read the address secret \"" +
                                                    Missing() + "\": No such file or directory");
  for (const auto& [file, message] : {std::pair<std::string, QString>{"", noFile},
                                      std::pair<std::string, QString>{Missing(), unreadable}}) {
    platform_.errors.clear();
    // The path goes directly into the settings because the dialog would refuse both of these
    // values.
    AppSettings().SetAddressSecretFile(QString::fromStdString(file));
    window_.RefreshClick();
    EXPECT_FALSE(window_.Loading());
    EXPECT_EQ(platform_.errors, QStringList{message});
    EXPECT_TRUE(window_.project().VisitTree.empty());
    EXPECT_TRUE(platform_.sounds.isEmpty());
  }
  platform_.errors.clear();
  AppSettings().SetAddressSecretFile(QString::fromStdString(secretFile_));
  window_.RefreshClick();
  // Loading goes on after the click returns, and qWaitFor keeps events running for up to 60
  // seconds. ASSERT ends the test on a timeout, before Hosts() walks a tree that may still be
  // filling.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  EXPECT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join('\n').toStdString();
  // The file holds "the same secret\n", yet the expected hashes use the text without its newline.
  EXPECT_EQ(Hosts(), (std::set<std::string>{HashedHost("10.0.0.1", "the same secret"),
                                            HashedHost("10.0.0.2", "the same secret")}));
}

}  // namespace
}  // namespace vt
