// ProjectSettings: everything a project holds besides its visits, as one copyable value: the log
// set and how far its files were read, up to 15 views and 15 categories, the exclusions, whether
// the window follows the log, and the project's own file. Slots past ViewCount / CatCount exist
// but are not in use.
//
// The value travels whole: Open reads one from the file and puts it in the project's place, New
// starts from a default one, Save writes it, and a Refresh on a worker thread reads its own copy.
// A new setting is a field here plus its record (its type in RecordIO.h, its writing and reading
// in SettingsRecords.cpp); nothing else copies settings field by field.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ACats.h"
#include "AViews.h"
#include "Addresses.h"
#include "Exclusions.h"
#include "LogSet.h"
#include "Measures.h"

namespace vt {

inline constexpr int16_t kMaxViews = 15;
inline constexpr int16_t kMaxCats = 15;

struct ProjectSettings {
  std::string LogFileName;                // the log set's first entry
  std::vector<std::string> MoreLogFiles;  // the log set's further entries
  // The entries with *, ? or [ that name one file each rather than a pattern ("a[1].log"): Browse
  // and a dropped file give such ones. Every other entry is a pattern.
  std::set<std::string> LiteralLogPaths;
  // The format of each entry, LogFileName's first, then MoreLogFiles' in order; an entry past
  // its end is read as CombinedEntry() (older projects name no formats). See EntryFormatOf.
  std::vector<LogEntryFormat> LogFormats;
  // What the visit tree holds of the log set's files. Whoever replaces the tree replaces it too.
  LogReadState ReadState;
  int16_t ViewCount = 0;
  std::array<AViews, kMaxViews> Views;
  int16_t CatCount = 0;
  std::array<ACats, kMaxCats> Cats;
  Exclusions Exclude;
  // The window reads what the log gains as it grows (Options: "Follow the log").
  bool FollowLog = false;
  // How the visitors' addresses enter the tree: kept, masked or hashed (see Addresses.h).
  AddressMode Addresses = AddressMode::Kept;
  // Which requests count as pages.
  PageRule Pages;
  // The zone whose wall clock the project's times are on (Options: "Times"), a name of the
  // system's time-zone database; empty: the times as the logs write them (every older project).
  std::string TimeZone;
  // The absolute path of the file the project was opened from or last saved as; empty when none.
  // Not kept in the file; relative log-set entries name files from its folder (see LogSetOf).
  std::string ProjectFileName;
};

// The format of entry `i` of the log set (0: LogFileName).
inline LogEntryFormat EntryFormatOf(const ProjectSettings& s, size_t i) {
  return i < s.LogFormats.size() ? s.LogFormats[i] : CombinedEntry();
}
// Gives entry `i` the format `format`; the entries before it without one keep reading as
// combined.
inline void SetEntryFormat(ProjectSettings& s, size_t i, const LogEntryFormat& format) {
  if (s.LogFormats.size() <= i) s.LogFormats.resize(i + 1, CombinedEntry());
  s.LogFormats[i] = format;
}

// Replaces the log set's entries. An entry that was in the set before keeps its format (the
// first of that text); a new one reads "auto".
inline void SetLogSet(ProjectSettings& s, std::string logFile, std::vector<std::string> more) {
  std::vector<std::string> before{s.LogFileName};
  before.insert(before.end(), s.MoreLogFiles.begin(), s.MoreLogFiles.end());
  auto formatOf = [&](const std::string& entry) {
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i] == entry) return EntryFormatOf(s, i);
    return LogEntryFormat();
  };
  std::vector<LogEntryFormat> formats{formatOf(logFile)};
  for (const std::string& entry : more) formats.push_back(formatOf(entry));
  s.LogFileName = std::move(logFile);
  s.MoreLogFiles = std::move(more);
  s.LogFormats = std::move(formats);
}

}  // namespace vt
