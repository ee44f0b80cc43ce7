// Tests of the File menu's project commands (Open, Append, Save, Save As) and of the question
// asked before the main window closes, on real project files in a temporary folder.
#include <QAction>
#include <QKeySequence>
#include <QListWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AskToSave.h"
#include "FakePlatform.h"
#include "ProjectFile.h"
#include "VTMain.h"

namespace vt {
namespace {

using test::FakePlatform;

// Runs the project commands of a main window against project files that the tests write
// themselves, with a fake platform supplying the dialog answers. Build fills a project with known
// views, categories and visits, and SaveProject turns it into a file for the window to open or
// append. Checks compare the project, the list and the caption, or two Snapshots where a command
// should change nothing. The later tests change the file behind an open window and follow what
// Save does with each answer. AskToSave is shared by the whole process, so tests that clear it
// must leave it set again.
std::string LogLine(const std::string& host, const std::string& time, const std::string& path) {
  return host + " - - [" + time + " +0000] \"GET " + path +
         " HTTP/1.0\" 200 512 \"-\" \"Mozilla/5.0\"";
}

// A project with the given view and category names, a log path and two visits of `host`.
void Build(Project& p, const std::vector<std::string>& views, const std::vector<std::string>& cats,
           const std::string& host) {
  // The log path is just text that the project carries, and no such log is written. It differs by
  // host, so a check can tell which project it came from.
  p.LogFileName = "/var/log/" + host + ".log";
  for (const std::string& name : views) {
    AViews view;
    view.Name = name;
    AddView(p, view);
  }
  for (const std::string& name : cats) {
    // Takes the next unused slot and raises the count in one step, so categories are added behind
    // those already in the project.
    ACats& slot = p.Cats[p.CatCount++];
    slot.Name = name;
    slot.Base = 1;
    Insert(new AEles(name + "-element", 0), slot.Elements);
  }
  // The two requests lie about 19 hours apart, so they count as two visits of one hit each. The
  // totals expected in the tests below build on this.
  Insert(new AVisits(LogLine(host, "10/Oct/2026:13:55:36", "/a")), p.VisitTree);
  Insert(new AVisits(LogLine(host, "11/Oct/2026:09:00:00", "/b")), p.VisitTree);
}

// Everything a command could change, to prove that a refused one changed nothing.
struct Snapshot {
  int16_t viewCount, catCount;
  QStringList lines, catNames;
  QString caption;
  std::string projectName, logName;
  int64_t visits, hits;
  // The defaulted comparison covers every field, so a new field joins all the checks by itself,
  // but Take() has to fill it.
  bool operator==(const Snapshot&) const = default;
};

class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() : main_(platform_) { AskToSave = true; }
  // Sets the flag again after the test that clears it.
  ~FileCommandsTest() override { AskToSave = true; }

  std::string Path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  // The file is built from a project of its own, so writing it does not touch the window's
  // project.
  std::string WriteProjectFile(const std::string& name, const std::vector<std::string>& views,
                               const std::vector<std::string>& cats, const std::string& host) {
    Project p;
    Build(p, views, cats, host);
    SaveProject(p, Path(name));
    return Path(name);
  }
  // Runs a File menu item as the user does, errors shown through the platform.
  void Choose(QAction* item, const std::optional<std::string>& file) {
    // Save As reads its name from the save queue, and the other commands passed here read theirs
    // from the open queue. An empty optional stands for a cancelled dialog.
    auto& queue = item == main_.saveAsAction() ? platform_.saveAnswers : platform_.openAnswers;
    if (file)
      queue.push_back(QString::fromStdString(*file));
    else
      queue.push_back(std::nullopt);
    // Triggered last, because the command asks for its file name while it runs and the answer must
    // be waiting.
    item->trigger();
  }
  Project& project() { return main_.project(); }
  // Read from the list widget and not from the project, so a list that was not refreshed after a
  // command shows up.
  QStringList Lines() const {
    QStringList lines;
    for (int i = 0; i < main_.viewList()->count(); ++i) lines << main_.viewList()->item(i)->text();
    return lines;
  }
  Snapshot Take() {
    // The values follow the order of the fields in Snapshot, so reordering the fields means
    // reordering them here. The category names and the two totals start empty and are filled in
    // below.
    Snapshot s{project().ViewCount,       project().CatCount,    Lines(), {}, main_.windowTitle(),
               project().ProjectFileName, project().LogFileName, 0,       0};
    for (int i = 0; i < project().CatCount; ++i)
      s.catNames << QString::fromStdString(project().Cats[i].Name);
    const VisitTally t = TallyVisits(project().VisitTree);
    s.visits = t.visits;
    s.hits = t.hits;
    return s;
  }
  // Opens a named project of two views so that later commands start from a loaded window.
  void OpenFirst() {
    Choose(main_.openAction(), WriteProjectFile("first.vtq", {"Daily", "Weekly"},
                                                {"Agents", "Pages", "Hosts"}, "10.0.0.1"));
    // An ASSERT in a helper leaves the helper, not the test that called it, so the test goes on
    // after a failure here.
    ASSERT_TRUE(platform_.errors.isEmpty()) << platform_.errors.join("\n").toStdString();
  }
  QString Caption(const std::string& path) const {
    return "Quorvane Vantrel - " + QString::fromStdString(path) + "[*]";
  }

  // The order of these members matters: the window is built with a reference to the platform, so
  // the platform must be constructed before it and destroyed after it.
  QTemporaryDir dir_;
  FakePlatform platform_;
  TfrmVTMain main_;
};

TEST_F(FileCommandsTest, MenuItemsHaveTheirShortcutsAndDialogs) {
  EXPECT_EQ(main_.openAction()->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(main_.saveAction()->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(main_.saveAsAction()->shortcut(), QKeySequence("Ctrl+Shift+S"));

  // All three dialogs are cancelled, which is enough to record how each was set up and leaves the
  // project unnamed.
  Choose(main_.openAction(), std::nullopt);
  Choose(main_.appendAction(), std::nullopt);
  Choose(main_.saveAsAction(), std::nullopt);
  ASSERT_EQ(platform_.openDialogs.size(), 2u);
  ASSERT_EQ(platform_.saveDialogs.size(), 1u);
  for (const FileDialogSetup& dialogSetup :
       {platform_.openDialogs[0], platform_.openDialogs[1], platform_.saveDialogs[0]}) {
    EXPECT_EQ(dialogSetup.filter, "Vantrel File (*.vtq)");
    EXPECT_EQ(dialogSetup.defaultSuffix, "vtq");
    EXPECT_FALSE(dialogSetup.initialDir.isEmpty());
  }
  EXPECT_TRUE(platform_.saveDialogs[0].confirmOverwrite)
      << "a project must not be replaced unasked";
  EXPECT_EQ(main_.windowTitle(), "Quorvane Vantrel[*]");
  EXPECT_TRUE(platform_.errors.isEmpty());
}

TEST_F(FileCommandsTest, OpenReplacesViewsCategoriesAndCaption) {
  OpenFirst();
  // Three views and one category against the first project's two and three, so leftovers would
  // show whether a list grows or shrinks.
  const std::string second = WriteProjectFile("second.vtq", {"A", "B", "C"}, {"Only"}, "10.0.0.2");
  Choose(main_.openAction(), second);
  EXPECT_EQ(project().ViewCount, 3);
  EXPECT_EQ(Lines(), QStringList({"A", "B", "C"}));
  EXPECT_EQ(project().CatCount, 1);
  EXPECT_EQ(project().Cats[0].Name, "Only");
  ASSERT_NE(EleAt(project().Cats[0].Elements, 0), nullptr);
  EXPECT_EQ(EleAt(project().Cats[0].Elements, 0)->Text, "Only-element");
  // Slot 1 held "Pages" from the first project. Lowering the count is not enough, the slot itself
  // must be emptied.
  EXPECT_EQ(project().Cats[1].Name, "") << "the first project's categories are gone";
  EXPECT_TRUE(project().Cats[1].Elements.empty());
  EXPECT_EQ(project().ProjectFileName, second);
  EXPECT_EQ(main_.windowTitle(), Caption(second));
  EXPECT_EQ(project().LogFileName, "/var/log/10.0.0.2.log");
  // Two and not four: opening replaces the visits, where Append would add them.
  EXPECT_EQ(TallyVisits(project().VisitTree).visits, 2);

  Choose(main_.openAction(), WriteProjectFile("empty.vtq", {}, {}, "10.0.0.3"));
  EXPECT_EQ(project().ViewCount, 0);
  EXPECT_EQ(main_.viewList()->count(), 0);
  EXPECT_EQ(project().CatCount, 0);
}

TEST_F(FileCommandsTest, OpenOfARelativeNameShowsTheFullName) {
  const std::string file = WriteProjectFile("rel.vtq", {"V"}, {}, "10.0.0.4");
  // The current folder belongs to the whole process, so it is kept here and put back right after
  // the open, before any check.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path().toStdString());
  Choose(main_.openAction(), std::string("rel.vtq"));
  std::filesystem::current_path(cwd);
  // With the full name stored, a later Save does not depend on the current folder.
  EXPECT_EQ(project().ProjectFileName, file);
  EXPECT_EQ(main_.windowTitle(), Caption(file));
}

TEST_F(FileCommandsTest, AppendAddsOnlyVisits) {
  OpenFirst();
  const Snapshot before = Take();
  // The file brings a view, a category and a log path of its own, all of which must be ignored.
  // Its host is new to the project, so its visits cannot join existing ones.
  Choose(main_.appendAction(), WriteProjectFile("more.vtq", {"X"}, {"Y"}, "10.0.0.9"));
  EXPECT_TRUE(platform_.errors.isEmpty());
  Snapshot after = Take();
  EXPECT_EQ(after.visits, before.visits + 2);
  EXPECT_EQ(after.hits, before.hits + 2);
  // The two totals that were meant to change are set back, so one comparison covers everything
  // else.
  after.visits = before.visits;
  after.hits = before.hits;
  EXPECT_TRUE(after == before) << "views, categories, log path, name and caption must stay";
}

TEST_F(FileCommandsTest, ADamagedMissingOrOtherwiseAddressedFileChangesNothing) {
  OpenFirst();
  std::string bytes;
  {
    std::ifstream in(WriteProjectFile("whole.vtq", {"P", "Q", "R"}, {"C"}, "10.0.0.5"),
                     std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string damaged = Path("damaged.vtq");
  // Cutting the last three bytes leaves a file that starts correctly and ends too early. The
  // unnamed stream closes at the end of the statement, so the file is complete on disk before it
  // is opened.
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
  // Visits of masked addresses would not join this project's kept ones.
  Project masked;
  Build(masked, {"M"}, {}, "10.0.0.0");
  masked.Addresses = AddressMode::Masked;
  const std::string maskedFile = Path("masked.vtq");
  SaveProject(masked, maskedFile);
  struct Case {
    const char* name;
    QAction* item;
    std::string file;
    // Compared with the start of the message only, so the rest of the wording may differ. The
    // messages for damaged files start with a quotation mark.
    std::string messageStart;
  } cases[] = {
      {"open damaged", main_.openAction(), damaged, "\""},
      {"append damaged", main_.appendAction(), damaged, "\""},
      {"open missing", main_.openAction(), Path("missing.vtq"), "Cannot open"},
      {"append missing", main_.appendAction(), Path("missing.vtq"), "Cannot open"},
      {"append masked", main_.appendAction(), maskedFile,
       "\"" + maskedFile +
           "\" keeps addresses masked, the project kept: its visits would not "
           "join, so it is not appended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case. The same window goes through all the cases, so the errors are
    // cleared as well to keep the count at one.
    const Snapshot before = Take();
    platform_.errors.clear();
    Choose(c.item, c.file);
    ASSERT_EQ(platform_.errors.size(), 1);
    EXPECT_TRUE(platform_.errors[0].startsWith(QString::fromStdString(c.messageStart)))
        << platform_.errors[0].toStdString();
    EXPECT_TRUE(Take() == before);
  }
}

TEST_F(FileCommandsTest, SaveOfAnUnnamedProjectRunsSaveAs) {
  // Fills the window's project directly, without a file, so it has contents but no name yet.
  Build(project(), {"V"}, {"C"}, "10.0.0.6");
  platform_.saveAnswers.push_back(std::nullopt);
  main_.saveAction()->trigger();
  EXPECT_EQ(platform_.saveDialogs.size(), 1u);
  EXPECT_TRUE(project().ProjectFileName.empty());
  EXPECT_EQ(main_.windowTitle(), "Quorvane Vantrel[*]");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path().toStdString())) << "cancel writes nothing";

  const std::string target = Path("saved.vtq");
  platform_.saveAnswers.push_back(QString::fromStdString(target));
  main_.saveAction()->trigger();
  EXPECT_EQ(project().ProjectFileName, target);
  EXPECT_EQ(main_.windowTitle(), Caption(target));

  // Named now: Save writes there without asking, and the file reads back whole.
  Insert(new AVisits(LogLine("10.0.0.7", "12/Oct/2026:08:00:00", "/c")), project().VisitTree);
  main_.saveAction()->trigger();
  // Still two, the cancelled dialog and the answered one, so this last Save asked for nothing.
  EXPECT_EQ(platform_.saveDialogs.size(), 2u);
  Project back;
  OpenProject(back, target);
  EXPECT_EQ(back.ViewCount, 1);
  EXPECT_EQ(back.CatCount, 1);
  // The two visits from Build and the one inserted after the first save, which shows that the
  // second Save wrote the file again.
  EXPECT_EQ(TallyVisits(back.VisitTree).visits, 3);
  EXPECT_TRUE(platform_.errors.isEmpty());
}

TEST_F(FileCommandsTest, SaveAsThatFailsKeepsTheOldName) {
  OpenFirst();
  const Snapshot before = Take();
  Choose(main_.saveAsAction(), Path("no-such-folder/x.vtq"));
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].startsWith("Cannot create")) << platform_.errors[0].toStdString();
  // The snapshot holds the project name and the caption, so a new name taken over before the write
  // succeeded would be caught here.
  EXPECT_TRUE(Take() == before);
}

TEST_F(FileCommandsTest, CloseQuestionAnswers) {
  struct Case {
    const char* name;
    bool named;
    Answer answer;
    bool closes;
    size_t saveDialogs;  // Yes on an unnamed project asks for a name (answered cancel here)
  } cases[] = {
      {"unnamed yes, then Save As cancelled", false, Answer::Yes, false, 1},
      {"unnamed no", false, Answer::No, true, 0},
      {"unnamed cancel", false, Answer::Cancel, false, 0},
      {"named yes", true, Answer::Yes, true, 0},
      {"named no", true, Answer::No, true, 0},
      {"named cancel", true, Answer::Cancel, false, 0},
  };
  const std::string file = Path("named.vtq");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own platform and window, so the counts of questions and dialogs start at
    // zero.
    FakePlatform platform;
    TfrmVTMain window(platform);
    if (c.named) {
      window.project().ProjectFileName = file;
      // The "named yes" case writes this file. Without the removal, "named no" would find it and
      // the check for its existence would fail.
      std::filesystem::remove(file);
    }
    window.project().ViewCount = 0;
    window.MarkModified();
    platform.answers.push_back(c.answer);
    // Queued just for the case that reaches Save As. Cancelling it must keep the window open,
    // because the changes are still unsaved.
    if (c.saveDialogs) platform.saveAnswers.push_back(std::nullopt);
    EXPECT_EQ(window.FormCloseQuery(), c.closes);
    ASSERT_EQ(platform.questions.size(), 1);
    EXPECT_EQ(platform.questions[0],
              c.named ? "Vantrel|Do you want to save the changes you made to " +
                            QString::fromStdString(file) + "?"
                      : "Vantrel|Do you want to save the changes to this project? It has not "
                        "been saved yet.");
    EXPECT_EQ(platform.saveDialogs.size(), c.saveDialogs);
    // The file may exist after Yes on a named project alone, so No and Cancel are shown to write
    // nothing.
    EXPECT_EQ(std::filesystem::exists(file), c.named && c.answer == Answer::Yes);
    EXPECT_TRUE(platform.errors.isEmpty());
  }
}

TEST_F(FileCommandsTest, CloseKeepsTheWindowWhenSavingFails) {
  // The folder does not exist, so answering Yes leads to a save that fails. Closing anyway would
  // lose the changes.
  project().ProjectFileName = Path("no-such-folder/x.vtq");
  main_.MarkModified();
  platform_.answers.push_back(Answer::Yes);
  EXPECT_FALSE(main_.FormCloseQuery());
  ASSERT_EQ(platform_.errors.size(), 1);
  EXPECT_TRUE(platform_.errors[0].startsWith("Cannot create")) << platform_.errors[0].toStdString();

  // The same question arrives through the window's close.
  platform_.answers.push_back(Answer::Cancel);
  main_.show();
  EXPECT_FALSE(main_.close());
  // One question from the direct call and one from close().
  EXPECT_EQ(platform_.questions.size(), 2);
}

TEST_F(FileCommandsTest, NoQuestionWhileAskToSaveIsClear) {
  AskToSave = false;
  EXPECT_TRUE(main_.FormCloseQuery());
  EXPECT_TRUE(platform_.questions.isEmpty());
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// Another program saved the project's file after the window opened it: Save asks first, and each
// answer does what it says to the file and the window.
TEST(FileChangedOnDisk, SaveAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    const char* name;
    DiskChoice answer;
    // The window holds the 2 visits it opened plus 1 inserted, and the other program's file holds
    // 2. Overwrite leaves 3 on disk, Append 3 + 2 = 5, while Cancel and Reload leave the file's
    // own 2.
    int64_t visitsOnDisk;  // after the Save
    // The window opened two views and the other program's project has one, so 1 appears just after
    // Reload. Append takes over visits but keeps the window's views.
    int16_t viewsShown;
    bool modified;
  } cases[] = {
      {"cancel", DiskChoice::Cancel, 2, 2, true},
      {"overwrite", DiskChoice::Overwrite, 3, 2, false},
      {"append", DiskChoice::Append, 5, 2, false},
      {"reload", DiskChoice::Reload, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the question about the changed file is the one under test. This test has no
    // fixture, so it sets the flag back itself at the end of each round.
    AskToSave = false;
    QTemporaryDir dir;
    const std::string file = dir.filePath("site.vtq").toStdString();
    {
      Project first;
      Build(first, {"Daily", "Weekly"}, {}, "10.0.0.1");
      SaveProject(first, file);
    }
    FakePlatform platform;
    TfrmVTMain main(platform);
    platform.openAnswers.push_back(QString::fromStdString(file));
    main.openAction()->trigger();
    Insert(new AVisits(LogLine("10.0.0.7", "12/Oct/2026:08:00:00", "/c")),
           main.project().VisitTree);
    // The visit went straight into the tree, past the window, so the window has to be told that it
    // has unsaved changes.
    main.setWindowModified(true);
    {
      Project other;  // as a server's refresh would save it
      Build(other, {"Server"}, {}, "10.0.0.9");
      // Written after the window has read the file, so what is on disk no longer matches what the
      // window opened.
      SaveProject(other, file);
    }
    platform.diskAnswers.push_back(c.answer);
    main.saveAction()->trigger();
    EXPECT_EQ(platform.diskQuestions.size(), 1);
    EXPECT_TRUE(platform.errors.isEmpty()) << platform.errors.join("\n").toStdString();
    // Read into a separate project, so the count comes from the file and not from the window's
    // memory.
    Project onDisk;
    OpenProject(onDisk, file);
    EXPECT_EQ(TallyVisits(onDisk.VisitTree).visits, c.visitsOnDisk);
    EXPECT_EQ(main.project().ViewCount, c.viewsShown);
    EXPECT_EQ(main.isWindowModified(), c.modified);
    // Once saved or reloaded, the file is as the window knows it: the next Save asks nothing.
    if (c.answer != DiskChoice::Cancel) {
      main.saveAction()->trigger();
      EXPECT_EQ(platform.diskQuestions.size(), 1);
    }
    AskToSave = true;
  }
}

}  // namespace
}  // namespace vt
