// RegularFile: a file opened once for reading, checked to be a regular file, and read no further
// than the size it had when it was opened.
//
// A path is only a name: between a check and an open it may come to name a FIFO (whose open
// blocks until a writer comes), a device that never ends, or another file. So the path is opened
// once, without blocking, and what was opened is what is checked and read. A file that grows
// while it is read is read up to its size at the open; the rest waits for the next read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

class RegularFile {
 public:
  // Opens `path` for reading. Throws vt::Error ("Cannot open \"PATH\": REASON", "\"PATH\" is not
  // a regular file").
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int fd() const { return fd_; }
  // The file as it was when opened (its size is the bound of Read; device and inode name it).
  const struct stat& Status() const { return status_; }
  uint64_t Size() const { return static_cast<uint64_t>(status_.st_size); }
  uint64_t Position() const { return position_; }

  // Moves the read position to `offset` (at most Size()).
  void Seek(uint64_t offset);
  // Reads up to `capacity` bytes, never past Size(); 0 at that bound or at the file's end (it
  // may have shrunk). Throws vt::Error ("Cannot read \"PATH\": REASON").
  size_t Read(char* buffer, size_t capacity);
  // Bytes [from, from + length) without moving the read position; fewer where the file ends
  // first or a read fails.
  std::string ReadAt(uint64_t from, size_t length) const;

 private:
  std::string path_;
  int fd_ = -1;
  struct stat status_ {};
  uint64_t position_ = 0;
};

}  // namespace vt
