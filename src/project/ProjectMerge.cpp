#include "ProjectMerge.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "ProjectFile.h"
#include "ProjectZone.h"
#include "VisitMerge.h"

namespace vt {
namespace {

// Runs task(0) .. task(count - 1) on up to `threads` threads; the first failure is rethrown once
// all have ended, and a set stop flag leaves the tasks not started yet undone.
void RunSideBySide(size_t count, int threads, const std::atomic<bool>* stop,
                   const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    for (size_t i; (i = next++) < count;) {
      if (stop && stop->load()) return;
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  const size_t workers = std::min<size_t>(count, static_cast<size_t>(std::max(threads, 1)));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < workers; ++t) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

void CheckStop(const MergeOptions& options) {
  if (options.stop && options.stop->load()) throw Error("the merge was stopped");
}

// A file's visits as an ordered run, on the project's clock. A file written by this program holds
// them so already, unless they were moved from another zone; one that does not (written by hand, or
// by a program with another order) is put in order the plain way, by inserting each into a tree.
VisitRun RunOfFile(const std::string& file, const Project& project, const MergeOptions& options,
                   std::string& zoneNote) {
  const AddressMode addresses = project.Addresses;
  ProjectFileContents contents;
  {
    ProjectLock reading(file, options.lockWait);
    ReadProjectFile(file, false, contents);
  }
  RefuseOtherAddresses(file, contents.Settings.Addresses, addresses, "merged");
  VisitRun run = std::move(contents.Visits);
  zoneNote = BringIntoZone(run, file, contents.Settings.TimeZone, project.TimeZone, "merged");
  if (IsOrderedRun(run)) return run;
  B23Tree<AVisits> tree;
  for (auto& v : run) Insert(v.release(), tree);
  run.clear();
  return RunOfTree(tree);
}

}  // namespace

std::vector<std::string> ProjectsOf(const std::string& pattern) {
  std::vector<std::string> problems;
  std::vector<std::string> files = ExpandLogSet({LogEntry(pattern)}, problems);
  if (files.empty()) {
    throw Error(problems.empty() ? "No project file matches " + Quoted(pattern) : problems[0]);
  }
  return files;
}

MergeOutcome MergeProjects(Project& project, const std::vector<std::string>& files,
                           const MergeOptions& options) {
  MergeOutcome outcome;
  outcome.files = files.size();
  std::vector<VisitRun> runs(files.size());
  std::vector<std::string> notes(files.size());
  RunSideBySide(files.size(), options.threads, options.stop,
                [&](size_t i) { runs[i] = RunOfFile(files[i], project, options, notes[i]); });
  for (std::string& note : notes)
    if (!note.empty()) outcome.zoneNotes.push_back(std::move(note));
  CheckStop(options);
  for (const VisitRun& run : runs) outcome.visitsRead += run.size();
  // Rounds of pairwise merges: the runs of a round pair up as neighbours, so every visit takes
  // part in about log2(N) merges.
  while (runs.size() > 1) {
    std::vector<VisitRun> merged((runs.size() + 1) / 2);
    RunSideBySide(merged.size(), options.threads, options.stop, [&](size_t i) {
      merged[i] = 2 * i + 1 < runs.size() ? MergeRuns(runs[2 * i], runs[2 * i + 1])
                                          : std::move(runs[2 * i]);
    });
    CheckStop(options);
    runs = std::move(merged);
  }
  if (runs.empty()) return outcome;
  // The project's own visits take part in the last merge, which makes its room first: short of
  // memory, the project stays as it was.
  B23Tree<AVisits> read = TreeOfRun(runs[0]);
  project.VisitTree = MergeTreePair(project.VisitTree, read);
  return outcome;
}

}  // namespace vt
