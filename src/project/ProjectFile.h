// The project file (.vtq): the whole project written as records (RecordIO.h) in a fixed order,
// and Open, Append and Save on top of it.
//
// Order of a file: a record saying that the file ends with an end record; the settings' records
// (SettingsRecords.h); each visit in tree order followed by its hits in tree order; the end
// record. A file that begins so and lacks its end was cut short, and is damaged; a file without
// that first record (every older one) is read to its last whole record.
//
// Open and Append read and check the whole file into a staging value before they change
// anything: a file that cannot be read or is damaged leaves the project, its name and everything
// else as they were. Save writes the new file beside the target and puts it in the target's place
// only when everything was written and flushed (see ReplacingFile).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Project.h"
#include "ProjectSettings.h"
#include "RecordIO.h"
#include "ReplacingFile.h"

namespace vt {

// Receives the bytes of a project in order, in pieces of a few MiB. Throws Error on failure.
using ByteSink = std::function<void(std::string_view bytes)>;

void WriteProject(const Project& project, const ByteSink& sink);
// The whole file in memory.
std::string ProjectBytes(const Project& project);

// What one project file holds, read and checked but not applied to any project yet.
struct ProjectFileContents {
  // A new project's settings changed by the file's records; the log path is the last log path
  // record's.
  ProjectSettings Settings;
  bool HasLogPath = false;  // whether the file held a log path record
  // In file order, each with the hits whose records followed it; not merged with each other yet.
  std::vector<std::unique_ptr<AVisits>> Visits;
};

// Reads every record of `in`. With visitsOnly only visits and hits are kept; the settings'
// records are still checked, then dropped. Throws Error ("\"NAME\" is damaged at byte N: REASON")
// when a record breaks the format.
void ReadProject(ByteInput& in, const std::string& fileName, bool visitsOnly,
                 ProjectFileContents& contents);
// ReadProject of the file at `path`; throws vt::Error also when it cannot be opened or read.
// With `threads` above 1 a big file is read in ranges side by side, each range on a thread of
// its own: the same contents as one thread reads. A file the ranges cannot read apart (damaged,
// or with settings' records among its visits) is read on one thread, which says what is wrong.
// Ranges are at least `leastRange` bytes: a smaller file is read on one thread.
inline constexpr uint64_t kLeastRange = 32 << 20;
void ReadProjectFile(const std::string& path, bool visitsOnly, ProjectFileContents& contents,
                     int threads = 1, uint64_t leastRange = kLeastRange);

// Each reads and checks the whole file before it changes anything; throws vt::Error with the
// message for the user ("\"x.vtq\" is damaged at byte 1234: ...", cannot open, not a regular
// file); the project is then unchanged.
//
// Open puts the file's settings and visits in place of the project's, except that LogFileName
// and MoreLogFiles change only when the file holds a log path. Every other setting becomes the
// file's, or a new project's where the file has no record of it (ReadState: none in a file that
// has none, as its visits say nothing of what was read). ProjectFileName becomes the file's
// absolute path.
void OpenProject(Project& project, const std::string& path);
// The same, the file read on up to `threads` threads (see ReadProjectFile).
void OpenProject(Project& project, const std::string& path, int threads);
struct AppendOutcome {
  // What the user is told of the file's time zone against the project's (see BringIntoZone in
  // ProjectZone.h); empty when both are on one clock.
  std::string zoneNote;
};
// Adds the file's visits and hits, a visit of the same session merging into the one there. A
// file whose addresses are kept otherwise than the project's is refused (RefuseOtherAddresses).
// A file counted in another zone has its visits moved onto the project's zone's clock first;
// one counted as written where the project has a zone, or the other way round, is added
// unconverted (the outcome says so).
AppendOutcome AppendProject(Project& project, const std::string& path, int threads = 1);
// Throws vt::Error naming the file and both handlings when the file's addresses (`its`) are kept
// otherwise than the project's (`ours`): a visitor's visits read one way would not join those
// read the other. `action` ends the message: "appended", "merged".
void RefuseOtherAddresses(const std::string& file, AddressMode its, AddressMode ours,
                          std::string_view action);
// Does not touch ProjectFileName. A failure leaves an existing file at `path` as it was.
void SaveProject(const Project& project, const std::string& path);
// The same, the records packed on up to `threads` threads: the same bytes for any number.
void SaveProject(const Project& project, const std::string& path, int threads);
// The writing of a Save: the project's bytes into `file`, the records packed on up to `threads`
// threads, without its Commit.
void WriteProjectFile(const Project& project, ReplacingFile& file, int threads);
// Save As: saves to `path`, which becomes ProjectFileName (absolute). Relative log-set entries are
// rewritten first so that from the new file's folder they name the files they named before. A
// failure changes nothing, neither the project nor an existing file at `path`.
void SaveProjectAs(Project& project, const std::string& path);
void SaveProjectAs(Project& project, const std::string& path, int threads);

// The number of visits and of hits of a tree.
struct VisitTally {
  int64_t visits = 0;
  int64_t hits = 0;
};
VisitTally TallyVisits(const B23Tree<AVisits>& tree);

}  // namespace vt
