#include "Project.h"

#include "Breakdown.h"
#include "Error.h"

namespace vt {

RefreshOutcome RefreshLog(Project& project, const CivilTime& now, const LoadProgress& progress) {
  if (project.LogFileName.empty()) throw Error("no log file is set");
  RefreshOutcome outcome;
  outcome.lines = ReadLogFile(project.LogFileName, project.VisitTree, progress);
  outcome.counts = CountProjectVisits(project, now);
  return outcome;
}

VisitCounts CountProjectVisits(const Project& project, const CivilTime& now) {
  return CountVisits(project.VisitTree, now, project.Exclude);
}

bool BreaksDown(const Project& project, const AViews& view) {
  return view.UseCat && view.Category >= 0 && view.Category < project.CatCount &&
         CanBreakDown(project.Cats[view.Category]);
}

Series ViewSeries(const Project& project, const AViews& view, LogTime now) {
  if (BreaksDown(project, view)) {
    return BreakDownSeries(view, project.Cats[view.Category], project.VisitTree, now,
                           project.Exclude);
  }
  VisitFilter filter(project.Exclude);
  return ComputeSeries(view, project.VisitTree, now, filter);
}

void AddCategory(Project& project, const ACats& cat) {
  if (project.CatCount >= kMaxCats) {
    throw Error("at most " + std::to_string(kMaxCats) + " categories can be defined");
  }
  project.Cats[project.CatCount].AssignFrom(cat);
  ++project.CatCount;
}

int32_t FindCategory(const Project& project, const std::string& name) {
  for (int32_t i = 0; i < project.CatCount; ++i) {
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

}  // namespace vt
