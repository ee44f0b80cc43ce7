#include "ProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Error.h"

namespace vt {
namespace {

constexpr std::chrono::milliseconds kRetryStep{50};

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string HolderText() {
  return HostName() + " " + std::to_string(::getpid()) + "\n";
}

bool SameFile(int fd, const std::string& path) {
  struct stat open = {};
  struct stat named = {};
  if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string HolderPhrase(const std::optional<LockHolder>& holder) {
  if (!holder) return "another process";
  return "process " + std::to_string(holder->pid) + " on " + holder->host;
}

}  // namespace

std::string ProjectLock::LockPathOf(const std::string& projectPath) {
  return std::filesystem::absolute(projectPath).lexically_normal().string() + ".lock";
}

std::optional<LockHolder> ProjectLock::HolderOf(const std::string& projectPath) {
  int fd = ::open(LockPathOf(projectPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[300] = {};
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const char* space = std::strchr(text, ' ');
  if (space == nullptr || space == text) return std::nullopt;
  LockHolder holder{std::string(text, static_cast<size_t>(space - text)),
                    std::strtol(space + 1, nullptr, 10)};
  if (holder.pid <= 0) return std::nullopt;
  return holder;
}

ProjectLock::ProjectLock(const std::string& projectPath, std::chrono::milliseconds wait)
    : project_(std::filesystem::absolute(projectPath).lexically_normal().string()),
      lockPath_(project_ + ".lock") {
  // Waiting is counted in steps, not read off the clock: a step that finds the lock taken sleeps.
  for (auto waited = std::chrono::milliseconds(0);; waited += kRetryStep) {
    if (TryTake()) return;
    if (waited >= wait) break;
    std::this_thread::sleep_for(kRetryStep);
  }
  throw Error(Quoted(projectPath) + " is in use by " + HolderPhrase(HolderOf(projectPath)) +
              " (its lock " + Quoted(lockPath_) + "); try again when it is done");
}

bool ProjectLock::TryTake() {
  int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;  // see the constructor's contract
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw Error("cannot lock " + Quoted(project_) + ": " + std::strerror(error));
  }
  // The holder before may have removed the file between its open and its lock here: a lock on a
  // file that no longer has the name locks nothing.
  if (!SameFile(fd, lockPath_)) {
    ::close(fd);
    return false;
  }
  const std::string text = HolderText();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
    // The lock holds without its note; only a message about it would lack the holder.
  }
  fd_ = fd;
  return true;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

ProjectLock::~ProjectLock() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no one takes a lock on the name that is going away.
  ::unlink(lockPath_.c_str());
  ::close(fd_);
}

}  // namespace vt
