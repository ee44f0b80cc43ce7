/*
 * Redraws a terminal line only when its per-mille figure moves, so frequent calls cause little
 * output.
 */
#include "ProgressMeter.h"

#include <cstdio>

namespace vt {

ProgressMeter::~ProgressMeter() {
  if (on_ && shown_ >= 0) out_ << "\r\x1b[K" << std::flush;
}

void ProgressMeter::Show(uint64_t done, uint64_t total) {
  if (!on_) return;
  // A total of 0 counts as complete; 2 of 3 gives 666, shown as 66.6%.
  const int permille =
      total == 0 ? 1000 : static_cast<int>((done < total ? done : total) * 1000 / total);
  if (permille == shown_) return;
  shown_ = permille;
  char line[96];
  std::snprintf(line, sizeof line, "\r%s %3d.%d%% (%llu of %llu MB)", what_.c_str(), permille / 10,
                permille % 10, static_cast<unsigned long long>(done >> 20),
                static_cast<unsigned long long>(total >> 20));
  // The erase code removes what a longer earlier line left behind.
  out_ << line << "\x1b[K" << std::flush;
}

}  // namespace vt
