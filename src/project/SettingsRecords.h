// The records of a project's settings: how each setting of ProjectSettings is written to a
// project file and read back. A setting that a new project has unchanged writes nothing where it
// never did (exclusions, follow), so such a project's file stays as older programs wrote it.
//
// A new setting: its field in ProjectSettings, a record type from RecordIO.h's table (with its
// Pack and Unpack there), its lines in WriteSettings (nothing while it has a new project's value,
// so older files keep their bytes) and its case in SettingsReader::Read. Open, New, Save and the
// Refresh worker then carry it with no change of theirs.
//
// Order of the settings' records: one log path record; a record per further entry of the log
// set; a literal-path record per entry that names one file though it holds *, ? or [; a format
// record per entry that has one; a read state record per file of the set read, each followed by
// its file format record when auto chose its format; the views in use, each followed by its
// options when it has any; each category in use followed by its elements in Index order; the own
// domains, the excluded hosts, the robots flag and the robot agents; the follow flag; the static
// kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "ProjectSettings.h"
#include "RecordIO.h"

namespace vt {

// Receives one record at a time: its type and its payload.
using RecordSink = std::function<void(uint8_t type, std::string_view payload)>;

// Writes the records of every setting, in the order above.
void WriteSettings(const ProjectSettings& settings, const RecordSink& out);

// Reads the settings' records of one file, in file order, into a value that starts as a new
// project's settings.
class SettingsReader {
 public:
  // The settings read start with the robot rule off: a file without its record is older than it.
  explicit SettingsReader(ProjectSettings& settings) : s_(settings) {
    s_.Exclude.RobotsByRules = false;
  }

  // Takes the record into the settings when its type is a setting's and returns true; returns
  // false for any other type, leaving the settings as they were. Throws RecordDamage when the
  // record breaks the format (a 16th view or category, an element before any category, ...).
  bool Read(const Record& record);
  // Whether the file held a log path record (files the program writes always do).
  bool SawLogPath() const { return sawLogPath_; }

 private:
  void View(const Record& r);
  void Category(const Record& r);
  void Element(const Record& r);
  void ReadState(const Record& r);
  void EntryFormat(const Record& r);
  void Robots(const Record& r);

  ProjectSettings& s_;
  bool sawLogPath_ = false;
};

}  // namespace vt
