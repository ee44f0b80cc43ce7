/*
 * Opens a path, keeps the fstat result of that moment, and serves bytes in two ways. Seek and Read
 * move the descriptor's offset and position_ together; ReadAt uses pread and touches neither. The
 * constructor, Seek and Read throw on failure, while ReadAt returns what it got.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Error.h"

namespace vt {
namespace {

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

RegularFile::RegularFile(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared once the file
  // is known to be regular, where it means nothing anyway.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw Error("Cannot open " + Quoted(path) + ": " + Reason());
  if (::fstat(fd_, &status_) != 0) {
    // Taken before close, which may change errno; the close is by hand since a throwing
    // constructor runs no destructor.
    std::string reason = Reason();
    ::close(fd_);
    throw Error("Cannot open " + Quoted(path) + ": " + reason);
  }
  if (!S_ISREG(status_.st_mode)) {
    ::close(fd_);
    throw Error(Quoted(path) + " is not a regular file");
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      position_(other.position_) {}

void RegularFile::Seek(uint64_t offset) {
  // Keeps position_ within Size(), so the subtraction in Read cannot wrap.
  if (offset > Size()) offset = Size();
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw Error("Cannot read " + Quoted(path_) + ": " + Reason());
  }
  position_ = offset;
}

size_t RegularFile::Read(char* buffer, size_t capacity) {
  uint64_t left = Size() - position_;
  // With Size() 100 and position_ 90, a capacity of 64 becomes 10.
  if (capacity > left) capacity = static_cast<size_t>(left);
  if (capacity == 0) return 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) {
      position_ += static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) throw Error("Cannot read " + Quoted(path_) + ": " + Reason());
  }
}

// Not bounded by Size(): bytes appended since the open can be returned.
std::string RegularFile::ReadAt(uint64_t from, size_t length) const {
  std::string bytes(length, '\0');
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd_, bytes.data() + got, length - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file's end; without this stop the loop would never finish.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace vt
