#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "Error.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

std::string SystemReason() {
  return std::strerror(errno);
}

// The file a save writes: where a chain of symbolic links ends, also when nothing is there yet.
std::string FinalTarget(const std::string& path) {
  fs::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current.string();
    fs::path next = fs::read_symlink(current, ec);
    if (ec) return current.string();
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  throw Error("Cannot save " + Quoted(path) + ": Too many levels of symbolic links");
}

// A name of a few characters that no file in the folder has yet: the target's own name may
// already be as long as a name can be.
std::string ShortName(const std::string& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".vtq-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return (fs::path(folder) / name).string();
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), target_(FinalTarget(path)) {
  folder_ = fs::path(target_).parent_path().string();
  if (folder_.empty()) folder_ = ".";
  struct stat old {};
  bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) throw Error(Quoted(path) + " is not a regular file");
  // The mode bits are asked too: the system lets root write anywhere, yet a file that nobody may
  // write was protected on purpose.
  if (exists && (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 ||
                 (old.st_mode & 0222) == 0)) {
    throw Error("Cannot save " + Quoted(path) + ": the file is write-protected");
  }
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      tempName_ = ShortName(folder_);
      fd_ = ::open(tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) tempName_.clear();
  }
  if (fd_ < 0) throw Error("Cannot create " + Quoted(path) + ": " + SystemReason());
  if (exists) {
    // Owner and group first: changing them clears the set-id bits, which the mode then restores.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0)
      (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd_, old.st_mode & 07777);
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
}

void ReplacingFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      throw Error("Cannot write " + Quoted(path_) + ": " + SystemReason());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Gives the unnamed new contents a short name in the target's folder.
void ReplacingFile::Name() {
  if (!tempName_.empty()) return;
  std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ShortName(folder_);
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself can be linked where the process has the right to.
    if (linked != 0 && errno == ENOENT)
      linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      tempName_ = name;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw Error("Cannot save " + Quoted(path_) + ": " + SystemReason());
}

void ReplacingFile::Commit() {
  if (::fsync(fd_) != 0) throw Error("Cannot write " + Quoted(path_) + ": " + SystemReason());
  Name();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Error("Cannot write " + Quoted(path_) + ": " + SystemReason());
  if (::rename(tempName_.c_str(), target_.c_str()) != 0) {
    throw Error("Cannot save " + Quoted(path_) + ": " + SystemReason());
  }
  tempName_.clear();
  // The file itself is safe now; syncing the folder makes the rename last through a crash.
  int folder = ::open(folder_.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace vt
