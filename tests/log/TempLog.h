// A log file in the temporary folder for the length of a test, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vt::testing {

class TempLog {
 public:
  explicit TempLog(const std::string& bytes) {
    path_ = std::filesystem::temp_directory_path() /
            ("vantrel-log-" + std::to_string(getpid()) + "-" + std::to_string(counter_++) + ".log");
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempLog() { std::filesystem::remove(path_); }
  TempLog(const TempLog&) = delete;
  TempLog& operator=(const TempLog&) = delete;
  std::string path() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace vt::testing
