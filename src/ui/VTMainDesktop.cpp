// The main window's side of the desktop: its geometry and the recent projects kept between runs
// (AppSettings), File > Open Recent, and files dropped on the window.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <optional>

#include "AppSettings.h"
#include "Platform.h"
#include "VTMain.h"

namespace vt {
namespace {

// The first local file among the dragged URLs; a drag of anything else (a web address, a folder)
// is not taken.
std::optional<QString> DraggedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  }
  return std::nullopt;
}

bool IsProjectFile(const QString& path) {
  return path.endsWith(".vtq", Qt::CaseInsensitive);
}

QString ProjectFileText(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

}  // namespace

void TfrmVTMain::AddRecentMenu(QMenu* file) {
  recentMenu_ = file->addMenu(tr("Open &Recent"));
  FillRecentMenu();
}

void TfrmVTMain::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList files = AppSettings().RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files.at(i);
    QString label = QDir::toNativeSeparators(path);
    label.replace('&', "&&");
    QAction* item = recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(label));
    connect(item, &QAction::triggered, this,
            [this, path] { Guarded([this, path] { OpenRecentFile(path); }); });
  }
  recentMenu_->setEnabled(!files.isEmpty());
}

void TfrmVTMain::RememberProjectFile() {
  if (project_.ProjectFileName.empty()) return;
  const QString path = ProjectFileText(project_.ProjectFileName);
  AppSettings settings;
  settings.AddRecentFile(path);
  settings.SetLastFolderOf(FileKind::Project, path);
  FillRecentMenu();
}

void TfrmVTMain::RememberProjectFolder(const QString& projectPath) {
  AppSettings().SetLastFolderOf(FileKind::Project, projectPath);
}

void TfrmVTMain::OpenRecentFile(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    AppSettings().RemoveRecentFile(path);
    FillRecentMenu();
    platform_.ShowError(
        this, tr("\"%1\" is no longer there; it is removed from the recent projects.").arg(path));
    return;
  }
  if (!FormCloseQuery()) return;
  OpenProjectFile(path);
}

void TfrmVTMain::OpenDroppedFile(const QString& path) {
  if (IsProjectFile(path)) {
    if (!FormCloseQuery()) return;
    OpenProjectFile(path);
    return;
  }
  UseLogFile(path);
  RefreshClick();
}

// The dropped file becomes the whole log set.
void TfrmVTMain::UseLogFile(const QString& path) {
  project_.LogFileName = QFile::encodeName(path).toStdString();
  project_.MoreLogFiles.clear();
  RememberLogFolder(path);
}

void TfrmVTMain::RememberLogFolder(const QString& logPath) {
  if (!logPath.isEmpty()) AppSettings().SetLastFolderOf(FileKind::Log, logPath);
}

void TfrmVTMain::dragEnterEvent(QDragEnterEvent* event) {
  if (DraggedFile(event->mimeData())) event->acceptProposedAction();
}

void TfrmVTMain::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = DraggedFile(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  // The close question and the refresh run after the drop has returned, so the program the file
  // came from is not kept waiting on them.
  QMetaObject::invokeMethod(
      this, [this, file = *path] { Guarded([this, &file] { OpenDroppedFile(file); }); },
      Qt::QueuedConnection);
}

void TfrmVTMain::RestoreWindowGeometry() {
  const QByteArray geometry = AppSettings().WindowGeometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void TfrmVTMain::SaveWindowGeometry() {
  AppSettings().SetWindowGeometry(saveGeometry());
}

}  // namespace vt
