// Merging many project files into one project, as Append of each would, on many threads: the
// files are read side by side, then their visits merged in a balanced tree of pairwise merges
// (VisitMerge.h), each round's merges side by side. A merge of N projects takes the time of
// reading them and about log2(N) linear sweeps, where Append of each inserts every visit.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "Project.h"
#include "ProjectLock.h"

namespace vt {

struct MergeOptions {
  int threads = 1;
  // Set by another thread to end the merge early; the project is then unchanged and the merge
  // throws vt::Error("the merge was stopped").
  const std::atomic<bool>* stop = nullptr;
  std::chrono::milliseconds lockWait = kToolLockWait;  // of each file's lock, while it is read
};

struct MergeOutcome {
  size_t files = 0;
  size_t visitsRead = 0;  // in all the files, before any joined
  // What the user is told of files counted on another clock than the project (see AppendProject),
  // in the files' order.
  std::vector<std::string> zoneNotes;
};

// The files named by `pattern` (a path or a shell pattern), in name order. Throws vt::Error when
// none matches.
std::vector<std::string> ProjectsOf(const std::string& pattern);

// Adds the visits of every file to the project's, as AppendProject of each in any order would:
// the project keeps its own views, categories and settings, and takes nothing of the files' logs
// or read states. Each file is read and checked before the project changes: a file that cannot
// be read or is damaged throws its vt::Error and leaves the project as it was; so does a file
// whose addresses are kept otherwise than the project's (masked visits do not join kept ones).
// Visits of a file counted in another time zone are moved onto the project's zone's clock as
// Append moves them.
MergeOutcome MergeProjects(Project& project, const std::vector<std::string>& files,
                           const MergeOptions& options);

}  // namespace vt
