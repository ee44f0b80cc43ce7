// The File menu's project commands of the main window: open, append, save, save as, and the
// question before closing. The project file functions read and check a whole file before they
// change anything, so a command that fails leaves the project, its name and the caption as they
// were; the error reaches the user through Guarded().
#include <QCoreApplication>
#include <QFile>

#include <exception>
#include <filesystem>

#include "AskToSave.h"
#include "Platform.h"
#include "ProjectFile.h"
#include "VTMain.h"

namespace vt {

bool AskToSave = true;

namespace {

FileDialogSpec ProjectFileDialog() {
  FileDialogSpec dialogSpec;
  dialogSpec.filter = QCoreApplication::translate("vt::TfrmVTMain", "Vantrel File (*.vtq)");
  dialogSpec.defaultSuffix = "vtq";
  dialogSpec.initialDir = ".";
  dialogSpec.confirmOverwrite = true;  // replacing a project unasked would lose it
  return dialogSpec;
}

std::string LocalPath(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QString DisplayPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

void TfrmVTMain::OpenClick() {
  const std::optional<QString> chosen = platform_.OpenFileName(this, ProjectFileDialog());
  if (!chosen) return;
  OpenProjectFile(*chosen);
}

void TfrmVTMain::AppendClick() {
  const std::optional<QString> chosen = platform_.OpenFileName(this, ProjectFileDialog());
  if (!chosen) return;
  AppendProject(project_, LocalPath(*chosen));
  RememberProjectFolder(*chosen);
}

void TfrmVTMain::SaveClick() {
  if (project_.ProjectFileName.empty()) {
    SaveAsClick();
    return;
  }
  SaveProject(project_, project_.ProjectFileName);
}

void TfrmVTMain::SaveAsClick() {
  const std::optional<QString> chosen = platform_.SaveFileName(this, ProjectFileDialog());
  if (!chosen) return;
  const std::string path =
      std::filesystem::absolute(LocalPath(*chosen)).lexically_normal().string();
  SaveProject(project_, path);
  // The name changes only once the file is written, so a failed save keeps the old one.
  project_.ProjectFileName = path;
  ShowCaption();
  RememberProjectFile();
}

bool TfrmVTMain::FormCloseQuery() {
  if (!AskToSave) return true;
  const QString text =
      tr("Do you want to save changes you made to %1").arg(DisplayPath(project_.ProjectFileName));
  switch (platform_.AskYesNoCancel(this, "Vantrel", text)) {
    case Answer::Yes:
      try {
        SaveClick();
      } catch (const std::exception& e) {
        // A save that failed keeps the window open: closing now would lose the project.
        platform_.ShowError(this, QString::fromStdString(e.what()));
        return false;
      }
      return true;
    case Answer::No:
      return true;
    case Answer::Cancel:
      break;
  }
  return false;
}

}  // namespace vt
