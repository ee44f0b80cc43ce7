// Project: everything the user builds, shared by the main window and the report tool: its
// settings (ProjectSettings: the log set, views, categories, its file, ...) and the tree of all
// visits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AVisits.h"
#include "Error.h"
#include "LoadTypes.h"
#include "ProjectSettings.h"
#include "Series.h"
#include "VisitCounts.h"

namespace vt {

// The settings are the project's own fields (project.Views, project.Exclude, ...); Settings()
// names them as the one value.
struct Project : ProjectSettings {
  Project() = default;
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;
  ~Project() = default;

  ProjectSettings& Settings() { return *this; }
  const ProjectSettings& Settings() const { return *this; }

  B23Tree<AVisits> VisitTree;
};

// Every entry of the log set, LogFileName first, as paths to read: a relative entry names a path
// from the folder of the project's file, or from the current folder while the project has none,
// so that a project reads the same files from wherever it is opened.
// An entry is a pattern unless LiteralLogPaths names it.
std::vector<LogEntry> LogSetOf(const Project& project);

// The absolute path a log-set entry names for a project whose file is `projectFile` (see
// LogSetOf).
std::string ResolvedEntry(const std::string& entry, const std::string& projectFile);
// The entry that names, for a project file `toProjectFile`, what `entry` names for one at
// `fromProjectFile` (either empty: none yet, the current folder). A relative entry stays
// relative; an absolute one stays as it is.
std::string RebasedEntry(const std::string& entry, const std::string& fromProjectFile,
                         const std::string& toProjectFile);

struct RefreshOutcome : RefreshStats {
  VisitCounts counts;
};

// Reads what is new in the project's log set into its visit tree (see RefreshLogSet) and counts
// the visits (today: the day of `now`), with the addresses as the project keeps them (the secret
// of hashing from options.addresses; without one a hashing project's Refresh throws and reads
// nothing), loading on options.threads threads (the same visits for
// any number, see LogLoader). Throws vt::Error when no log is set, or when no file of
// the set could be read at all (the message lists each problem; the tree is then unchanged).
// Otherwise the problems are in the outcome, for the caller to show after the counts. A set
// options.stop ends the reading early (see RefreshLogSet); the visits are counted all the same.
RefreshOutcome RefreshLog(Project& project, const CivilTime& now,
                          const RefreshOptions& options = {});

// The problems of a Refresh as one message, a line each.
std::string JoinProblems(const std::vector<std::string>& problems);
// The problems of a Refresh as an Error: a few are its message, a line each; a longer list is
// summed up ("N files could not be read in full; the first: ..."), all of it in its details.
Error ProblemsError(const std::vector<std::string>& problems);
inline constexpr size_t kListedProblems = 5;

// The counters of the project's visits, without those its exclusions leave out.
VisitCounts CountProjectVisits(const Project& project, const CivilTime& now);

// Whether the view breaks down by a category: UseCat on, naming a category in use that has a
// base.
bool BreaksDown(const Project& project, const AViews& view);

// The series of a view of the project: broken down by its category when UseCat is on and names a
// category in use that has a base, else one row; visits the exclusions leave out count nowhere.
Series ViewSeries(const Project& project, const AViews& view, LogTime now);
// With the view's comparison on, the series of the span before (PreviousSpan), counted the same
// way; nothing otherwise.
std::optional<Series> PreviousViewSeries(const Project& project, const AViews& view, LogTime now);

// Adds a category at CatCount; throws vt::Error when all 15 slots are in use.
void AddCategory(Project& project, const ACats& cat);
// The position of the category in use with this name, or -1.
int32_t FindCategory(const Project& project, const std::string& name);

// Adds a view at ViewCount; throws vt::Error when all 15 slots are in use.
void AddView(Project& project, const AViews& view);
// Removes the view in use at `index`; the views after it move up one place. Nothing happens for
// an index not in use.
void DeleteView(Project& project, int32_t index);
// Removes the category in use at `index`; the categories after it move up. Views that used it
// lose their category settings; views of later categories follow them to their new places.
void DeleteCategory(Project& project, int32_t index);
// "Untitled1", "Untitled2", ...: the first such name no view in use has.
std::string UnusedViewName(const Project& project);
// Back to an empty project: the settings of a new project, no name and no visits.
void ClearProject(Project& project);

}  // namespace vt
