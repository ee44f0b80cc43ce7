/*
 * Keeps each setting under its own text key in store_, with a fallback where a value may be
 * missing or odd. Thread counts pass through ValidThreads in both directions, and each change to
 * the recent list starts from the cleaned list of RecentFiles(). NameApplication() has to run
 * before an AppSettings is constructed, because a default QSettings takes its names when it is
 * created.
 */
#include "AppSettings.h"

#include <QDir>
#include <QStandardPaths>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "LoadTypes.h"

namespace vt {
namespace {

const char* const kGeometryKey = "window/geometry";
const char* const kRecentKey = "recent/projects";
const char* const kThreadsKey = "load/threads";
const char* const kSecretKey = "addresses/secretFile";

int ValidThreads(int threads) {
  // A negative count becomes 0, so -3 reads as the automatic choice.
  return threads < 0 ? 0 : (threads > kMaxLoadThreads ? kMaxLoadThreads : threads);
}

QString FolderKey(FileKind kind) {
  return kind == FileKind::Project ? "folders/project" : "folders/log";
}

}  // namespace

void NameApplication() {
  QApplication::setOrganizationName("Quorvane");
  QApplication::setOrganizationDomain("quorvane.org");
  QApplication::setApplicationName("Vantrel");
  QApplication::setApplicationVersion(VANTREL_VERSION);
  QGuiApplication::setDesktopFileName(kDesktopId);
  QApplication::setWindowIcon(QIcon::fromTheme(kDesktopId));
}

QByteArray AppSettings::WindowGeometry() const {
  return store_.value(kGeometryKey).toByteArray();
}

void AppSettings::SetWindowGeometry(const QByteArray& geometry) {
  store_.setValue(kGeometryKey, geometry);
}

QString AppSettings::LastFolder(FileKind kind) const {
  return store_.value(FolderKey(kind)).toString();
}

void AppSettings::SetLastFolderOf(FileKind kind, const QString& filePath) {
  store_.setValue(FolderKey(kind), QFileInfo(filePath).absolutePath());
}

QString AppSettings::StartFolder(FileKind kind) const {
  const QString last = LastFolder(kind);
  // The folder may have gone since it was stored, so it is tested on each call.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QStringList AppSettings::RecentFiles() const {
  QStringList files = store_.value(kRecentKey).toStringList();
  // Cleaning comes before the cut, so blanks and repeats use up none of the kMaxRecentFiles
  // places.
  files.removeAll(QString());
  files.removeDuplicates();
  return files.mid(0, kMaxRecentFiles);
}

void AppSettings::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  // Matched as exact text: with A, B, C stored, adding C gives C, A, B, but another spelling of
  // the same path is a new entry.
  files.removeAll(path);
  files.prepend(path);
  store_.setValue(kRecentKey, files.mid(0, kMaxRecentFiles));
}

void AppSettings::RemoveRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  store_.setValue(kRecentKey, files);
}

int AppSettings::LoadThreads() const {
  bool ok = false;
  int threads = store_.value(kThreadsKey).toInt(&ok);
  // A missing or non-numeric value clears ok and counts as 0.
  return ok ? ValidThreads(threads) : 0;
}

void AppSettings::SetLoadThreads(int threads) {
  store_.setValue(kThreadsKey, ValidThreads(threads));
}

QString AppSettings::AddressSecretFile() const {
  return store_.value(kSecretKey).toString();
}

void AppSettings::SetAddressSecretFile(const QString& path) {
  store_.setValue(kSecretKey, path);
}

}  // namespace vt
