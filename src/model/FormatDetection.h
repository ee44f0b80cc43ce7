// Choosing a file's format from its first lines: of the presets, the one that reads the most of
// the first kDetectLines lines that are neither empty nor directives (ties: the presets' order),
// when it reads at least half of them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LineFormat.h"

namespace vt {

inline constexpr int kDetectLines = 64;

struct Detection {
  LineFormatPtr format;  // nullptr: no preset reads half the lines (or there were none)
  int lines = 0;         // lines looked at
  // How many lines each preset read, in the presets' order.
  std::vector<std::pair<std::string_view, int>> reads;
};

// Looks at the whole lines of `head`, the first bytes of a file's text.
Detection DetectLineFormat(std::string_view head, HostChoice host);

// The message for a file no preset reads: it names the file and the presets that came closest.
std::string UndetectedMessage(const std::string& path, const Detection& detection);

}  // namespace vt
