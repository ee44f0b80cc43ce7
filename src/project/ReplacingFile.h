// ReplacingFile: new contents for a file, written beside it and put in its place only when
// complete, so that a failed or interrupted save leaves the old file as it was.
//
// The new contents go into an unnamed file in the target's folder (O_TMPFILE), which the system
// drops by itself if the process dies; it gets a short name only just before it is renamed over
// the target. Where the file system has no unnamed files, a short-named file stands in for it.
// The target keeps what the user set on it: a symbolic link stays a link and its target (even a
// missing one) is what is written; an existing file keeps its mode, and its owner and group where
// the process may set them. A file without write permission for the user is not replaced. A hard
// link is split: the other names keep the old contents, as with every save by rename.
#pragma once

#include <string>
#include <string_view>

namespace vt {

class ReplacingFile {
 public:
  // Checks the target and opens the new contents. Throws vt::Error with the message for the user;
  // messages name `path` as given.
  explicit ReplacingFile(const std::string& path);
  // Without Commit, the new contents are dropped.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes);
  // Flushes the new contents to the disk and puts them in the target's place.
  void Commit();

 private:
  void Name();

  std::string path_;    // as given, for messages
  std::string target_;  // the file that is replaced
  std::string folder_;
  std::string tempName_;  // empty while the new contents have no name
  int fd_ = -1;
};

}  // namespace vt
