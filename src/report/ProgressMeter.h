// ProgressMeter: the one-line meter of a long command on a terminal. Each Show() redraws the line
// in place (carriage return) when the figure changes; the destructor clears the line, so that
// what the command prints afterwards starts on a clean line. Off, it writes nothing at all: output
// that goes to a file or a pipe stays free of it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace vt {

class ProgressMeter {
 public:
  ProgressMeter(std::ostream& terminal, bool on, std::string what)
      : out_(terminal), on_(on), what_(std::move(what)) {}
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void Show(uint64_t done, uint64_t total);

 private:
  std::ostream& out_;
  bool on_;
  std::string what_;
  int shown_ = -1;  // the per-mille figure on the line, -1 before the first
};

}  // namespace vt
