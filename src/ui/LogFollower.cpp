#include "LogFollower.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vt {

LogFollower::LogFollower(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  poll_.setInterval(kPollMs);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogFollower::Noticed);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogFollower::Noticed);
  connect(&settle_, &QTimer::timeout, this, &LogFollower::Changed);
  connect(&poll_, &QTimer::timeout, this, &LogFollower::Poll);
}

void LogFollower::Follow(const QStringList& files) {
  if (files == files_) return;
  files_ = files;
  seen_.clear();
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  settle_.stop();
  if (files_.isEmpty()) {
    poll_.stop();
    return;
  }
  Watch();
  for (const QString& file : files_) seen_[file] = Signature(file);
  poll_.start();
}

// A watched file that was renamed or removed drops out of the watcher; once a file of that name
// is there again, it is watched again.
void LogFollower::Watch() {
  for (const QString& file : files_) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!watcher_.directories().contains(folder) && QFileInfo::exists(folder))
      watcher_.addPath(folder);
    if (!watcher_.files().contains(file) && QFileInfo::exists(file)) watcher_.addPath(file);
  }
}

void LogFollower::Noticed() {
  Watch();
  for (const QString& file : files_) seen_[file] = Signature(file);
  // The first notice of a burst starts the wait; the notices that follow within it are told
  // with it. A log written without pause is so read every settle time.
  if (!settle_.isActive()) settle_.start();
}

void LogFollower::Poll() {
  for (const QString& file : files_) {
    if (Signature(file) != seen_.value(file)) {
      Noticed();
      return;
    }
  }
}

QString LogFollower::Signature(const QString& file) const {
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
  return QString("%1:%2:%3.%4")
      .arg(st.st_ino)
      .arg(st.st_size)
      .arg(st.st_mtim.tv_sec)
      .arg(st.st_mtim.tv_nsec);
}

}  // namespace vt
