/*
 * Reads the sample's lines with one reader per preset, side by side, counting the lines each takes
 * as requests, and then picks the highest count. The readers and the counts share the presets'
 * order, so one index serves both. When no format is chosen, the same counts feed the message for
 * the user.
 */
#include "FormatDetection.h"

#include <algorithm>

#include "Error.h"

namespace vt {

Detection DetectLineFormat(std::string_view head, HostChoice host) {
  // The whole lines: what follows the last line end may be half written.
  const size_t last = head.find_last_of("\r\n");
  // The cut also means that each search for a line end below finds one, so `end + 1` never starts
  // from npos.
  head = last == std::string_view::npos ? std::string_view() : head.substr(0, last + 1);
  std::vector<std::string_view> names = PresetNames();
  std::vector<LineReading> readings;
  Detection d;
  for (std::string_view name : names) {
    readings.emplace_back(MakeLineFormat(name, host));
    d.reads.emplace_back(name, 0);
  }
  LineScratch scratch;
  for (size_t p = 0; p < head.size() && d.lines < kDetectLines;) {
    size_t end = head.find_first_of("\r\n", p);
    std::string_view line = head.substr(p, end - p);
    p = end + 1;
    // A CR LF pair gives an empty line between its two characters; it is dropped here.
    if (line.empty()) continue;
    const bool directive = line[0] == '#';
    for (size_t i = 0; i < readings.size(); ++i) {
      scratch.Clear();
      LineFields f = readings[i].Read(line, scratch);
      if (f.IsRequest()) ++d.reads[i].second;
    }
    // A line that is a directive to a format that takes them is not looked at.
    if (!directive) ++d.lines;
  }
  int best = -1;
  for (size_t i = 0; i < d.reads.size(); ++i)
    if (best < 0 || d.reads[i].second > d.reads[best].second) best = static_cast<int>(i);
  // With 5 lines, 3 reads are enough (6 >= 5) and 2 are not (4 < 5). A format that takes
  // directives is made anew, as its reader has already gone through the sample.
  if (d.lines > 0 && best >= 0 && d.reads[best].second * 2 >= d.lines)
    d.format = readings[best].Format()->TakesDirectives() ? MakeLineFormat(names[best], host)
                                                          : readings[best].Format();
  return d;
}

std::string UndetectedMessage(const std::string& path, const Detection& d) {
  std::vector<std::pair<std::string_view, int>> closest = d.reads;
  // Stable, so that presets with equal counts keep their order.
  std::stable_sort(closest.begin(), closest.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string message =
      Quoted(path) + " is in no format known: of its first " + std::to_string(d.lines) + " lines";
  for (size_t i = 0; i < closest.size() && i < 2; ++i) {
    message += (i == 0 ? " " : ", ") + std::string(closest[i].first) + " reads " +
               std::to_string(closest[i].second);
  }
  return message + " (give its format with --format or in Options)";
}

}  // namespace vt
