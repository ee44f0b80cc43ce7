// Tests of what the main window keeps between runs (geometry, last folders, the recent projects of
// File > Open Recent) and of files dropped on it. Settings live in the test process's scratch
// store (main.cpp), emptied before each test.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "AppSettings.h"
#include "AskToSave.h"
#include "Options.h"
#include "ProjectFile.h"

namespace vt::test {
namespace {

// Opens real TfrmVTMain windows against a fake platform and checks what reaches the settings
// store. Answers and dialog handlers are queued before the action that uses them, and errors and
// questions are read back from the platform afterwards. Settings are read through a fresh
// AppSettings object, and several tests build another window to see what it takes over from the
// store. The temporary folder, the platform and a first window come from the base fixture, so that
// first window exists before a test body writes any setting.
class DesktopTest : public AppTest {
 protected:
  // AskToSave is a global that the windows share. It is set here and again in the destructor, so a
  // test that clears it does not affect the next one, even when an ASSERT ends it early.
  DesktopTest() { AskToSave = true; }
  ~DesktopTest() override { AskToSave = true; }

  // A project file of the temporary folder holding one view of that name.
  QString WriteProject(const QString& name, const std::string& viewName = "Daily") {
    // The name may include a subfolder, but that folder must already exist, because saving does
    // not create it.
    Project p;
    AddView(p, MakeView(viewName, 1, 1, 6, 0));
    const QString path = dir_.filePath(name);
    SaveProject(p, path.toStdString());
    return path;
  }

  // The texts come in menu order, so the first one is the newest project.
  QStringList RecentItems() const {
    QStringList texts;
    for (QAction* item : window_.recentMenu()->actions()) texts << item->text();
    return texts;
  }

  // Sends a drag of the URLs onto the window, then the drop; true when the window took the drag.
  bool Drop(const QList<QUrl>& urls) {
    // The events keep a pointer to this object and do not copy it, so it must outlive both of
    // them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window_.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &enter);
    // A refused drag gets no drop event, as in a real drag and drop, so false can mean that either
    // step was refused.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &drop);
    // The window handles the dropped file once the drop has returned.
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }
};

TEST_F(DesktopTest, GeometryIsTheLayoutsFirstThenWhatTheLastWindowHad) {
  EXPECT_EQ(window_.pos(), QPoint(199, 110));
  EXPECT_EQ(window_.width(), 719);
  // The right edge is at 60 + 700 = 760 and the bottom at 70 + 480 = 550, so the place fits and
  // has no need to be moved or shrunk when restored.
  const QRect moved(60, 70, 700, 480);  // on the test screen of 800 x 600
  window_.setGeometry(moved);
  // Without this a close could stop at the save question. The close must succeed, since the next
  // window is to show the place it left.
  AskToSave = false;
  ASSERT_TRUE(window_.close());

  TfrmVTMain next(platform_);
  next.show();
  EXPECT_EQ(next.geometry(), moved);
}

TEST_F(DesktopTest, ARefusedCloseKeepsTheOldGeometry) {
  const QRect first = window_.geometry();
  // A size of 800 by 500 differs from the layout's, whose width is 719, so a place stored by the
  // refused close would show in the next window's size.
  window_.setGeometry(300, 200, 800, 500);
  window_.MarkModified();
  platform_.answers.push_back(Answer::Cancel);
  EXPECT_FALSE(window_.close());
  TfrmVTMain next(platform_);
  EXPECT_EQ(next.geometry().size(), first.size());
}

TEST_F(DesktopTest, RecentProjectsNewestFirstWithoutRepeatsAtMostEight) {
  EXPECT_FALSE(window_.recentMenu()->isEnabled()) << "nothing to offer before the first open";
  std::vector<QString> files;
  // files[i - 1] holds the name of project i. After ten opens the list runs from p10 down to p3,
  // with p1 and p2 pushed out by the limit of eight.
  for (int i = 1; i <= 10; ++i) {
    files.push_back(WriteProject(QString("p%1.vtq").arg(i)));
    window_.OpenProjectFile(files.back());
  }
  window_.OpenProjectFile(files[5]);  // p6 again: it moves up, it is not listed twice

  // p6 moves from fifth place to the front and the rest keep their order: p6, p10, p9, p8, p7, p5,
  // p4, p3. Nothing further drops out, because the count stays at eight.
  const QStringList expected = {files[5], files[9], files[8], files[7],
                                files[6], files[4], files[3], files[2]};
  EXPECT_EQ(AppSettings().RecentFiles(), expected);
  ASSERT_EQ(RecentItems().size(), 8);
  // The ampersand makes the digit the item's keyboard mnemonic in Qt.
  EXPECT_EQ(RecentItems().first(), "&1 " + files[5]);
  EXPECT_EQ(RecentItems().last(), "&8 " + files[2]);
  EXPECT_TRUE(window_.recentMenu()->isEnabled());

  // The first window is still open here, so the list must be stored as projects are opened, not
  // when a window closes.
  TfrmVTMain next(platform_);
  EXPECT_EQ(next.recentMenu()->actions().size(), 8) << "the list outlives the window";
}

TEST_F(DesktopTest, SaveAsAppendAndOptionsKeepTheirFolders) {
  // The folders are made first because the project files and the Save As target below need them to
  // exist.
  QDir(dir_.path()).mkpath("projects");
  QDir(dir_.path()).mkpath("logs");
  QDir(dir_.path()).mkpath("more");
  platform_.openAnswers.push_back(WriteProject("more/appended.vtq"));
  window_.appendAction()->trigger();
  EXPECT_EQ(AppSettings().LastFolder(FileKind::Project), dir_.filePath("more"));
  EXPECT_TRUE(AppSettings().RecentFiles().isEmpty()) << "an appended file is not the project";

  const QString saved = dir_.filePath("projects/saved.vtq");
  // Save As names the project, so unlike Append it adds a recent entry. It also moves the project
  // folder from "more" to "projects".
  platform_.saveAnswers.push_back(saved);
  window_.saveAsAction()->trigger();
  ASSERT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  EXPECT_EQ(AppSettings().RecentFiles(), QStringList{saved});
  EXPECT_EQ(AppSettings().LastFolder(FileKind::Project), dir_.filePath("projects"));

  const QString log = dir_.filePath("logs/access.log");
  // The handler has to be registered before the action is triggered, because it plays the user
  // while the modal dialog is open. It returns the result that the OK click left in the dialog.
  platform_.OnModal<TfrmOptions>([&](TfrmOptions& dialog) -> int {
    dialog.logFile()->setText(log);
    dialog.okButton()->click();
    return dialog.result();
  });
  window_.generalAction()->trigger();
  EXPECT_EQ(AppSettings().LastFolder(FileKind::Log), dir_.filePath("logs"));
  // Log and project folders are stored apart, so choosing a log leaves the project folder alone.
  EXPECT_EQ(AppSettings().LastFolder(FileKind::Project), dir_.filePath("projects"));
}

TEST_F(DesktopTest, ARecentProjectOpensAfterTheCloseQuestion) {
  const QString file = WriteProject("recent.vtq", "Weekly");
  AppSettings().AddRecentFile(file);
  // A second window is needed: the fixture's window was built before the entry was added to the
  // store.
  TfrmVTMain window(platform_);
  window.MarkModified();

  platform_.answers.push_back(Answer::Cancel);
  window.recentMenu()->actions().at(0)->trigger();
  EXPECT_EQ(window.project().ViewCount, 0) << "a cancelled question opens nothing";

  // No discards the changes and lets the open go on, while Cancel above stopped it.
  platform_.answers.push_back(Answer::No);
  window.recentMenu()->actions().at(0)->trigger();
  ASSERT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  EXPECT_EQ(window.viewList()->count(), 1);
  EXPECT_EQ(window.viewList()->item(0)->text(), "Weekly");
  // Qt replaces [*] with the modified mark when it draws the title, but windowTitle() returns the
  // placeholder itself.
  EXPECT_EQ(window.windowTitle(), "Quorvane Vantrel - " + file + "[*]");
  EXPECT_FALSE(window.isWindowModified());
}

TEST_F(DesktopTest, AMissingRecentProjectIsDroppedWithAMessage) {
  const QString kept = WriteProject("kept.vtq");
  const QString gone = WriteProject("gone.vtq");
  AppSettings().AddRecentFile(kept);
  AppSettings().AddRecentFile(gone);
  TfrmVTMain window(platform_);
  // The file goes after the window has built its menu, so its entry is still there to choose. It
  // was added last and is therefore item 0.
  QFile::remove(gone);

  window.recentMenu()->actions().at(0)->trigger();
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].contains(gone)) << platform_.errors[0].toStdString();
  EXPECT_TRUE(platform_.questions.isEmpty()) << "nothing to open, so nothing to ask";
  EXPECT_EQ(window.project().ViewCount, 0);
  EXPECT_EQ(AppSettings().RecentFiles(), QStringList{kept});
  ASSERT_EQ(window.recentMenu()->actions().size(), 1);
  // The entry leaves the open window's menu as well as the store, and the remaining project is
  // renumbered from 2 to 1.
  EXPECT_EQ(window.recentMenu()->actions().at(0)->text(), "&1 " + kept);
}

TEST_F(DesktopTest, OnlyLocalFilesMayBeDropped) {
  EXPECT_TRUE(window_.acceptDrops());
  EXPECT_FALSE(Drop({QUrl("https://example.org/access.log")}));
  EXPECT_FALSE(Drop({QUrl::fromLocalFile(dir_.path())})) << "a folder is no log";
  EXPECT_FALSE(Drop({QUrl::fromLocalFile(dir_.filePath("missing.log"))}));
  EXPECT_FALSE(Drop({}));
  EXPECT_TRUE(platform_.questions.isEmpty());
  EXPECT_EQ(window_.project().LogFileName, "");
}

TEST_F(DesktopTest, ADroppedProjectOpensAfterTheCloseQuestion) {
  const QString file = WriteProject("dropped.vtq", "Monthly");
  window_.MarkModified();
  platform_.answers.push_back(Answer::Cancel);
  // The drop counts as accepted even though the question is then cancelled, because the window
  // handles the file after the drop has returned.
  EXPECT_TRUE(Drop({QUrl::fromLocalFile(file)}));
  EXPECT_EQ(window_.project().ViewCount, 0) << "a cancelled question opens nothing";

  platform_.answers.push_back(Answer::No);
  // A web address ahead of the local file does not spoil the drop: the local one is found and
  // opened.
  EXPECT_TRUE(Drop({QUrl("https://example.org/x"), QUrl::fromLocalFile(file)}));
  ASSERT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  ASSERT_EQ(List()->count(), 1);
  EXPECT_EQ(List()->item(0)->text(), "Monthly");
  EXPECT_EQ(AppSettings().RecentFiles(), QStringList{file});
}

TEST_F(DesktopTest, ADroppedLogBecomesTheLogAndIsRead) {
  const std::string log = WriteLog(
      {LogLine("10.0.0.1", "22/Dec/2026:09:00:00"), LogLine("10.0.0.2", "21/Dec/2026:10:00:00")},
      "dropped.log");
  EXPECT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(log))}));
  // The log is read while events run, so the totals are final once Loading() turns false. The wait
  // gives up after 60 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.Loading(); }, 60000));
  EXPECT_TRUE(platform_.questions.isEmpty()) << "the project stays, so nothing to ask";
  EXPECT_EQ(window_.project().LogFileName, log);
  EXPECT_EQ(window_.visitsTotal()->text(), "2");
  // Today is 22 December on the platform's clock, so the visit of the 21st counts in the total
  // alone.
  EXPECT_EQ(window_.visitsToday()->text(), "1");
  EXPECT_EQ(AppSettings().LastFolder(FileKind::Log), dir_.path());
}

}  // namespace
}  // namespace vt::test

namespace vt {
namespace {

// A place saved larger than the screen and beyond its edge (another screen, another scale) is
// restored inside the screen the window is on.
TEST(WindowPlaceTest, ARestoredPlaceKeepsTheWindowOnAScreen) {
  test::FakePlatform platform;
  {
    // The place goes straight into the settings instead of through a close, and the block destroys
    // this window before the second one is built.
    TfrmVTMain first(platform);
    first.setGeometry(4000, 3000, 3000, 2000);
    AppSettings().SetWindowGeometry(first.saveGeometry());
  }
  TfrmVTMain window(platform);
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  // The whole rectangle must lie inside the available area, so the restored window has to be both
  // shrunk and moved.
  EXPECT_TRUE(room.contains(window.geometry()))
      << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
      << "x" << window.geometry().height();
}

}  // namespace
}  // namespace vt
