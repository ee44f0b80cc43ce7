// The main window's side of the desktop: its geometry and the recent projects kept between runs
// (AppSettings), File > Open Recent, and files dropped on the window.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <algorithm>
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
  SetLogSet(project_, QFile::encodeName(path).toStdString(), {});
  project_.LiteralLogPaths = {project_.LogFileName};  // a file's name, not a pattern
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

// Qt's own record of the place, which also keeps the screen and the maximised state; a place
// saved on another screen or at another scale may lie partly off every screen now, so the window
// is then shrunk to the screen it is on and moved inside it.
void TfrmVTMain::RestoreWindowGeometry() {
  const QByteArray geometry = AppSettings().WindowGeometry();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) return;
  KeepOnScreen();
}

void TfrmVTMain::KeepOnScreen() {
  const QScreen* on = QGuiApplication::screenAt(geometry().center());
  if (!on) on = QGuiApplication::primaryScreen();
  if (!on || isMaximized() || isFullScreen()) return;
  const QRect room = on->availableGeometry();
  // The frame is not known before the window is first shown: leave room for a title bar.
  constexpr int kTitleBar = 32;
  QRect place = geometry();
  place.setWidth(std::min(place.width(), room.width()));
  place.setHeight(std::min(place.height(), room.height() - kTitleBar));
  place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), room.top() + kTitleBar,
                           std::max(room.top() + kTitleBar, room.bottom() + 1 - place.height())));
  if (place != geometry()) setGeometry(place);
}

void TfrmVTMain::SaveWindowGeometry() {
  AppSettings().SetWindowGeometry(saveGeometry());
}

}  // namespace vt
