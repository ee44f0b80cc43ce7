// LogFollower: says when the files of a followed log may have changed, so that the window can
// read what they gained.
//
// The files and their folders are watched (QFileSystemWatcher: a write to a file, a file renamed
// away or made anew in a folder, as a rotation does). Where the system sends no change notices
// (some network file systems), a slow poll of each file's size, time and inode stands in. Bursts
// are coalesced: Changed() comes a moment after the first change of a burst and tells of every
// change within that moment.
#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace vt {

class LogFollower : public QObject {
  Q_OBJECT

 public:
  explicit LogFollower(QObject* parent = nullptr);

  // Follows these files (absolute or relative paths); an empty list stops following.
  void Follow(const QStringList& files);
  bool Following() const { return !files_.isEmpty(); }

  static constexpr int kSettleMs = 800;  // the moment a burst is gathered for
  static constexpr int kPollMs = 2000;   // the fallback poll

 signals:
  void Changed();

 private:
  void Watch();
  void Noticed();
  void Poll();
  QString Signature(const QString& file) const;

  QStringList files_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QTimer poll_;
  QHash<QString, QString> seen_;  // each file's signature at the last look
};

}  // namespace vt
