// ProjectLock: the advisory lock of a project file, taken by whoever reads or saves it, so that a
// save from the window and one from the report tool (or its refresh timer) do not collide.
//
// A save replaces the file by a rename (ReplacingFile), so a lock on the file itself would stay on
// the old one; the lock is a file beside the project, NAME.vtq.lock, holding the host name and
// process id of its holder ("HOST PID"), on which the holder keeps an exclusive flock(2). The
// system drops that lock when its holder ends in any way, so the lock of a killed holder is taken
// over at once; the file it leaves behind says nothing then. The holder removes the file when it
// lets go.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vt {

// Who holds a project's lock, as its lock file says.
struct LockHolder {
  std::string host;
  long pid = 0;
};

class ProjectLock {
 public:
  // Takes the lock of the project file at `projectPath`, waiting up to `wait` while another
  // process holds it. Throws vt::Error naming the project and its holder when the wait ends. In a
  // folder where no lock file can be made (missing, read-only, not the user's) there is no lock:
  // no one saves there either, and the file's own reading or saving says what is wrong.
  ProjectLock(const std::string& projectPath, std::chrono::milliseconds wait);
  ~ProjectLock();
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

  // The absolute path of the project file it locks.
  const std::string& Project() const { return project_; }

  // The lock file of a project file: its absolute path with ".lock" added.
  static std::string LockPathOf(const std::string& projectPath);
  // What the lock file of a project says of its holder; none when there is no such file or it
  // says nothing readable.
  static std::optional<LockHolder> HolderOf(const std::string& projectPath);

 private:
  bool TryTake();

  std::string project_;
  std::string lockPath_;
  int fd_ = -1;
};

// Which file is at a path and how it was last written: a save by anyone else (by rename or in
// place) changes it.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path`; none when there is no file there.
std::optional<FileStamp> StampOf(const std::string& path);

// How long a save waits for another process's lock: the report tool a minute (a refresh of large
// logs may hold it that long), the window a few seconds before it says who holds it.
inline constexpr std::chrono::milliseconds kToolLockWait{60000};
inline constexpr std::chrono::milliseconds kWindowLockWait{3000};

}  // namespace vt
