#include "Project.h"

#include "Error.h"

namespace vt {

RefreshOutcome RefreshLog(Project& project, const CivilTime& now, const LoadProgress& progress) {
  if (project.LogFileName.empty()) throw Error("no log file is set");
  RefreshOutcome outcome;
  outcome.lines = ReadLogFile(project.LogFileName, project.VisitTree, progress);
  outcome.counts = CountVisits(project.VisitTree, now);
  return outcome;
}

void AddView(Project& project, const AViews& view) {
  if (project.ViewCount >= kMaxViews) {
    throw Error("at most " + std::to_string(kMaxViews) + " views can be defined");
  }
  project.Views[project.ViewCount] = view;
  ++project.ViewCount;
}

}  // namespace vt
