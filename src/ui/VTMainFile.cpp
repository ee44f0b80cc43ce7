// The File menu's project commands of the main window: open, append, save, save as, and the
// question before closing. The project file functions read and check a whole file before they
// change anything, so a command that fails leaves the project, its name and the caption as they
// were; the error reaches the user through Guarded().
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

#include <exception>
#include <filesystem>

#include "AppSettings.h"
#include "AskToSave.h"
#include "Platform.h"
#include "ProjectFile.h"
#include "ProjectLock.h"
#include "VTMain.h"

namespace vt {

bool AskToSave = true;

namespace {

std::string LocalPath(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QString DisplayPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

FileDialogSetup ProjectFileDialog(const Project& project) {
  FileDialogSetup dialogSetup;
  dialogSetup.filter = QCoreApplication::translate("vt::TfrmVTMain", "Vantrel File (*.vtq)");
  dialogSetup.defaultSuffix = "vtq";
  dialogSetup.initialDir = ProjectFolder(project);
  dialogSetup.confirmOverwrite = true;  // replacing a project unasked would lose it
  return dialogSetup;
}

}  // namespace

QString ProjectFolder(const Project& project) {
  if (project.ProjectFileName.empty()) return AppSettings().StartFolder(FileKind::Project);
  return QFileInfo(QFile::decodeName(QByteArray::fromStdString(project.ProjectFileName)))
      .absolutePath();
}

void TfrmVTMain::OpenClick() {
  // The project opened takes this one's place: the close question first, as New asks it.
  if (!FormCloseQuery()) return;
  const std::optional<QString> chosen = platform_.OpenFileName(this, ProjectFileDialog(project_));
  if (!chosen) return;
  OpenProjectFile(*chosen);
}

void TfrmVTMain::AppendClick() {
  const std::optional<QString> chosen = platform_.OpenFileName(this, ProjectFileDialog(project_));
  if (!chosen) return;
  AppendOutcome appended;
  {
    ProjectLock reading(LocalPath(*chosen), kWindowLockWait);
    appended = AppendProject(project_, LocalPath(*chosen), RefreshThreads());
  }
  RememberProjectFolder(*chosen);
  MarkModified();
  ShowVisits(CountProjectVisits(project_, Now()));
  QString said =
      tr("Appended the visits of %1: %2 visits in all").arg(*chosen, visitsTotal_->text());
  // A file on another clock is moved onto the project's, or said to be left as it was.
  if (!appended.zoneNote.empty()) said += "; " + QString::fromStdString(appended.zoneNote);
  Say(said, Topic::Visits);
}

void TfrmVTMain::SaveClick() {
  SaveForClose();
}

void TfrmVTMain::SaveAsClick() {
  SaveAsForClose();
}

DiskChoice TfrmVTMain::ChangedOnDisk(const std::string& path) {
  if (StampOf(path) == diskStamp_) return DiskChoice::Overwrite;
  return platform_.AskChangedOnDisk(
      this, "Vantrel",
      tr("%1 was changed on disk by someone else since it was opened or saved here. Reload it "
         "(your changes are lost), append its visits to yours before saving, or overwrite it?")
          .arg(DisplayPath(path)));
}

// The lock is held from the look at the file to the end of the save, so that no save from
// elsewhere comes in between unseen.
bool TfrmVTMain::SaveForClose() {
  if (project_.ProjectFileName.empty()) return SaveAsForClose();
  const std::string path = project_.ProjectFileName;
  {
    ProjectLock lock(path, kWindowLockWait);
    switch (ChangedOnDisk(path)) {
      case DiskChoice::Cancel:
        return false;
      case DiskChoice::Reload:
        break;
      case DiskChoice::Append:
        AppendProject(project_, path, RefreshThreads());
        ShowVisits(CountProjectVisits(project_, Now()));
        [[fallthrough]];
      case DiskChoice::Overwrite:
        SaveProject(project_, path, RefreshThreads());
        diskStamp_ = StampOf(path);
        setWindowModified(false);
        Say(tr("Saved %1").arg(DisplayPath(path)), Topic::Project);
        return true;
    }
  }
  OpenProjectFile(DisplayPath(path));
  return false;
}

bool TfrmVTMain::SaveAsForClose() {
  const std::optional<QString> chosen = platform_.SaveFileName(this, ProjectFileDialog(project_));
  if (!chosen) return false;
  const std::string path =
      std::filesystem::absolute(LocalPath(*chosen)).lexically_normal().string();
  // The name (and the entries' rebasing) changes only once the file is written, so a failed save
  // keeps the old one.
  {
    ProjectLock lock(path, kWindowLockWait);
    SaveProjectAs(project_, path, RefreshThreads());
    diskStamp_ = StampOf(path);
  }
  setWindowModified(false);
  ShowCaption();
  RememberProjectFile();
  Say(tr("Saved %1").arg(DisplayPath(path)), Topic::Project);
  return true;
}

bool TfrmVTMain::FormCloseQuery() {
  if (!StopRefreshBeforeClose()) return false;
  if (!AskToSave || !isWindowModified()) return true;
  const QString text =
      project_.ProjectFileName.empty()
          ? tr("Do you want to save the changes to this project? It has not been saved yet.")
          : tr("Do you want to save the changes you made to %1?")
                .arg(DisplayPath(project_.ProjectFileName));
  switch (platform_.AskYesNoCancel(this, "Vantrel", text)) {
    case Answer::Yes:
      try {
        // A cancelled Save As keeps the window open as a failed save does: closing now would
        // lose the project.
        return SaveForClose();
      } catch (const std::exception& e) {
        platform_.ShowError(this, QString::fromStdString(e.what()));
        return false;
      }
    case Answer::No:
      return true;
    case Answer::Cancel:
      break;
  }
  return false;
}

}  // namespace vt
