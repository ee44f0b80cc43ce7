// Projects for the report tests: a small log read into a project, with views over it.
#pragma once

#include <string>
#include <vector>

#include "../log/TempLog.h"
#include "Project.h"

namespace vt::testing {

// A combined-format line of 17 May 2015 at the hour and minute given.
inline std::string Line(const std::string& host, int hour, int minute, const std::string& agent,
                        const std::string& path = "/index.html") {
  char time[32];
  std::snprintf(time, sizeof time, "17/May/2015:%02d:%02d:00 +0000", hour, minute);
  return host + " - - [" + time + "] \"GET " + path + " HTTP/1.1\" 200 512 \"-\" \"" + agent +
         "\"\n";
}

inline constexpr CivilTime kReportNow{2015, 5, 18, 0, 0, 0};

// Reads the lines into the project.
inline void ReadLines(Project& project, const std::string& lines) {
  TempLog log(lines);
  project.LogFileName = log.path();
  RefreshLog(project, kReportNow);
}

// Adds a category of agents; each element is a text and the pattern it matches by (empty: the
// text).
inline void AddAgentCategory(Project& project, const std::string& name, int32_t others,
                             const std::vector<std::pair<std::string, std::string>>& elements) {
  ACats cat;
  cat.Name = name;
  cat.Base = 2;  // agent
  cat.Others = others;
  int32_t i = 0;
  for (const auto& [text, where] : elements) {
    auto* element = new AEles(text, i++);
    element->Where = where;
    cat.Elements.Insert(element);
  }
  AddCategory(project, cat);
}

}  // namespace vt::testing
