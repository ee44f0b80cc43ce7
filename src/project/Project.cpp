/*
 * Resolves a project's log entries to paths, reads them into its visit tree, and counts or charts
 * what the tree holds. RefreshLog takes its paths from LogSetOf, lets RefreshLogSet fill VisitTree
 * and ends with CountProjectVisits; ViewSeries then reads the same tree. Views and categories fill
 * their arrays from slot 0 up to ViewCount and CatCount, and a view names its category by
 * position, so a deletion must close the gap and renumber the views.
 */
#include "Project.h"

#include <filesystem>

#include "Breakdown.h"
#include "Error.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// The folder relative entries start from.
fs::path EntryBase(const std::string& projectFile) {
  if (projectFile.empty()) return fs::current_path();
  // A bare file name has no parent folder, so it is made absolute first: "site" opened in /work
  // gives /work.
  return fs::absolute(fs::path(projectFile)).parent_path();
}

}  // namespace

std::string ResolvedEntry(const std::string& entry, const std::string& projectFile) {
  // An empty entry stays empty; joined to the base it would name the folder itself.
  if (entry.empty() || fs::path(entry).is_absolute()) return entry;
  return (EntryBase(projectFile) / entry).string();
}

std::string RebasedEntry(const std::string& entry, const std::string& fromProjectFile,
                         const std::string& toProjectFile) {
  if (entry.empty() || fs::path(entry).is_absolute()) return entry;
  // The work is on path text alone, so the files need not exist. Entry "logs/a.log" moved from
  // /w/a/p to /w/b/q has the target /w/a/logs/a.log and becomes "../a/logs/a.log".
  const fs::path target = (EntryBase(fromProjectFile) / entry).lexically_normal();
  const fs::path from = EntryBase(toProjectFile).lexically_normal();
  // Within one folder the entry keeps its exact spelling, such as "./a.log".
  if (from == EntryBase(fromProjectFile).lexically_normal()) return entry;
  const fs::path relative = target.lexically_relative(from);
  // The relative path is empty when none leads from one to the other, as between different roots;
  // the absolute path then stands in.
  return relative.empty() ? target.string() : relative.string();
}

std::vector<LogEntry> LogSetOf(const Project& project) {
  std::vector<LogEntry> entries;
  auto add = [&](const std::string& entry) {
    // The lookup takes the entry as the project writes it, not the resolved path.
    entries.emplace_back(ResolvedEntry(entry, project.ProjectFileName),
                         project.LiteralLogPaths.count(entry) == 0);
  };
  add(project.LogFileName);
  for (const std::string& entry : project.MoreLogFiles) add(entry);
  return entries;
}

RefreshOutcome RefreshLog(Project& project, const CivilTime& now, const RefreshOptions& options) {
  if (project.LogFileName.empty()) throw Error("no log file is set");
  RefreshOutcome outcome;
  RefreshOptions withFormats = options;
  withFormats.formats = project.LogFormats;
  // The secret is the caller's (it is never in the project); the handling is the project's.
  withFormats.addresses.mode = project.Addresses;
  if (project.Addresses == AddressMode::Hashed && options.addresses.secret.empty()) {
    throw Error(
        "The project hashes addresses: it needs the address secret (--address-secret FILE)");
  }
  withFormats.timeZone = project.TimeZone;
  // Only the RefreshStats part of the outcome is assigned here; the counts are filled in after the
  // reading, since they need the updated tree.
  static_cast<RefreshStats&>(outcome) =
      RefreshLogSet(LogSetOf(project), project.ReadState, project.VisitTree, withFormats);
  // A set that matches no file and reports no problem is no error: the visits already held are
  // counted.
  if (outcome.filesMatched == 0 && !outcome.problems.empty()) {
    throw ProblemsError(outcome.problems);
  }
  outcome.counts = CountProjectVisits(project, now);
  return outcome;
}

Error ProblemsError(const std::vector<std::string>& problems) {
  if (problems.size() <= kListedProblems) return Error(JoinProblems(problems));
  return Error(std::to_string(problems.size()) +
                   " files could not be read in full; the first: " + problems.front(),
               JoinProblems(problems));
}

std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string message;
  for (const std::string& p : problems) message += (message.empty() ? "" : "\n") + p;
  return message;
}

VisitCounts CountProjectVisits(const Project& project, const CivilTime& now) {
  return CountVisits(project.VisitTree, now, project.Exclude);
}

bool BreaksDown(const Project& project, const AViews& view) {
  // The range tests come before the array access, since Category is -1 for a view without one.
  return view.UseCat && view.Category >= 0 && view.Category < project.CatCount &&
         CanBreakDown(project.Cats[view.Category]);
}

Series ViewSeries(const Project& project, const AViews& view, LogTime now) {
  if (BreaksDown(project, view)) {
    return BreakDownSeries(view, project.Cats[view.Category], project.VisitTree, now,
                           project.Exclude, project.Pages);
  }
  VisitFilter filter(project.Exclude);
  return ComputeSeries(view, project.VisitTree, now, filter, project.Pages);
}

std::optional<Series> PreviousViewSeries(const Project& project, const AViews& view, LogTime now) {
  if (!view.Compare) return std::nullopt;
  return ViewSeries(project, PreviousSpan(view), now);
}

void AddCategory(Project& project, const ACats& cat) {
  if (project.CatCount >= kMaxCats) {
    throw Error("at most " + std::to_string(kMaxCats) + " categories can be defined");
  }
  // The count goes up only after the copy, so a copy that throws leaves the slot unused.
  project.Cats[project.CatCount].AssignFrom(cat);
  ++project.CatCount;
}

int32_t FindCategory(const Project& project, const std::string& name) {
  for (int32_t i = 0; i < project.CatCount; ++i) {
    // The match is exact, and the first wins if names repeat, as AddCategory does not refuse
    // duplicates.
    if (project.Cats[i].Name == name) return i;
  }
  return -1;
}

void AddView(Project& project, const AViews& view) {
  if (project.ViewCount >= kMaxViews) {
    throw Error("at most " + std::to_string(kMaxViews) + " views can be defined");
  }
  project.Views[project.ViewCount] = view;
  ++project.ViewCount;
}

void DeleteView(Project& project, int32_t index) {
  if (index < 0 || index >= project.ViewCount) return;
  for (int32_t i = index; i + 1 < project.ViewCount; ++i) {
    project.Views[i] = std::move(project.Views[i + 1]);
  }
  --project.ViewCount;
  // The last slot was moved from, so it is reset to a fresh view.
  project.Views[project.ViewCount] = AViews{};
}

void DeleteCategory(Project& project, int32_t index) {
  if (index < 0 || index >= project.CatCount) return;
  for (int32_t i = index; i + 1 < project.CatCount; ++i) {
    project.Cats[i].AssignFrom(project.Cats[i + 1]);
  }
  --project.CatCount;
  project.Cats[project.CatCount].Clear();
  // Views with UseCat off are renumbered too, as they may still hold a position. Deleting category
  // 2 clears a view on 2, moves a view on 3 to 2 and leaves a view on 1 alone.
  for (int32_t i = 0; i < project.ViewCount; ++i) {
    AViews& view = project.Views[i];
    if (view.Category == index) {
      view.UseCat = false;
      view.Category = -1;
      view.WhichEles = 0;
      view.HowMany = 0;
    } else if (view.Category > index) {
      --view.Category;
    }
  }
}

// Gaps are filled first: with Untitled1 and Untitled3 in use the result is Untitled2.
std::string UnusedViewName(const Project& project) {
  // At most 15 views are in use, so one of the first 16 names is free.
  for (int n = 1;; ++n) {
    const std::string name = "Untitled" + std::to_string(n);
    bool taken = false;
    for (int32_t i = 0; i < project.ViewCount && !taken; ++i) taken = project.Views[i].Name == name;
    if (!taken) return name;
  }
}

void ClearProject(Project& project) {
  // Project itself cannot be assigned, so its settings are replaced through the base; the tree is
  // no part of them and is cleared on its own.
  project.Settings() = ProjectSettings{};
  project.VisitTree.Clear();
}

}  // namespace vt
