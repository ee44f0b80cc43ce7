/*
 * Puts a project on another wall clock and brings visits or the current time from one clock to
 * another. ChangeTimeZone lets ZoneChangeOf pick the way: set the name, shift the stored visits,
 * or read the logs again. Reading again works on a second project, in the order PrepareReadAgain,
 * RefreshLog, TakeReadAgain, and the first project changes only in the last step, once the outcome
 * is known to be complete. BringIntoZone treats visits coming from another file by the same rule:
 * they move only when both sides name a zone.
 */
#include "ProjectZone.h"

#include <filesystem>
#include <system_error>

#include "ZoneShift.h"

namespace vt {

std::string TimesText(const std::string& zone) {
  return zone.empty() ? kAsWritten : zone;
}

// The order of the tests matters: an unchanged zone is None even with no visits, and an empty tree
// needs no conversion whatever the two zones are. With visits, "Europe/Paris" to "Asia/Tokyo" is
// Convert, and "" to "Asia/Tokyo" is ReadAgain.
ZoneChange ZoneChangeOf(const Project& project, const std::string& zone) {
  if (zone == project.TimeZone) return ZoneChange::None;
  if (project.VisitTree.empty()) return ZoneChange::SettingOnly;
  if (!zone.empty() && !project.TimeZone.empty()) return ZoneChange::Convert;
  return ZoneChange::ReadAgain;
}

std::vector<std::string> MissingLogFiles(const Project& project) {
  std::vector<std::string> missing;
  for (const FileReadState& file : project.ReadState) {
    std::error_code error;
    // With an error code passed, exists does not throw; a path whose state cannot be found out
    // gives false and counts as missing.
    if (!std::filesystem::exists(file.path, error)) missing.push_back(file.path);
  }
  return missing;
}

std::string ReadAgainProblem(const Project& project) {
  const std::string change = "The times cannot change between as written and a zone: ";
  // An empty read state also has no missing files, so without this test it would pass below and
  // the visits would be replaced by none.
  if (project.ReadState.empty()) {
    return change + "the logs would be read again whole, and the project's visits come from no " +
           "log it has read (they were appended), so they would be lost";
  }
  const std::vector<std::string> missing = MissingLogFiles(project);
  if (missing.empty()) return {};
  std::string names;
  for (const std::string& path : missing) names += (names.empty() ? "" : ", ") + Quoted(path);
  return change + "the logs would be read again whole, and " +
         (missing.size() == 1 ? "this file is" : "these files are") +
         " no longer there, so the visits read from " + (missing.size() == 1 ? "it" : "them") +
         " would be lost: " + names;
}

void PrepareReadAgain(const Project& project, const std::string& zone, Project& fresh) {
  // Both checks come before fresh is touched.
  if (std::string problem = ReadAgainProblem(project); !problem.empty()) throw Error(problem);
  if (!zone.empty()) ZoneClock known(zone);  // throws for an unknown name
  // The copy brings the old zone and read state along, so they are reset after it. A read state
  // left in place would describe files as read whose visits the cleared tree no longer holds.
  fresh.Settings() = project.Settings();
  fresh.VisitTree.Clear();
  fresh.ReadState.clear();
  fresh.TimeZone = zone;
}

void TakeReadAgain(Project& project, Project& fresh, const RefreshOutcome& outcome) {
  const std::string stays = "the times stay " + TimesText(project.TimeZone);
  if (outcome.stopped || !outcome.problems.empty()) fresh.VisitTree.Clear();
  // Tested before the problems, so a stopped reading is told as stopped even if it met problems
  // too.
  if (outcome.stopped) throw Error("The logs were not read again in full: " + stays);
  if (!outcome.problems.empty()) {
    const Error problems = ProblemsError(outcome.problems);
    throw Error("The logs could not all be read again, so " + stays + ": " + problems.what(),
                problems.Details());
  }
  // The read state describes what the tree holds, so the two move together. Other settings are not
  // taken from fresh: what the project holds by now stays.
  project.VisitTree = std::move(fresh.VisitTree);
  project.ReadState = std::move(fresh.ReadState);
  project.TimeZone = fresh.TimeZone;
}

ZoneChangeOutcome ChangeTimeZone(Project& project, const std::string& zone, const CivilTime& now,
                                 const RefreshOptions& options) {
  ZoneChangeOutcome outcome;
  outcome.change = ZoneChangeOf(project, zone);
  if (!zone.empty()) ZoneClock known(zone);  // throws for an unknown name, before anything
  switch (outcome.change) {
    case ZoneChange::None:
      break;
    case ZoneChange::SettingOnly:
      project.TimeZone = zone;
      break;
    case ZoneChange::Convert:
      // The shift needs the old zone, so the project's zone is set after it.
      ZoneShift(project.TimeZone, zone).ShiftTree(project.VisitTree);
      project.TimeZone = zone;
      break;
    case ZoneChange::ReadAgain: {
      Project fresh;
      PrepareReadAgain(project, zone, fresh);
      outcome.readAgain = RefreshLog(fresh, now, options);
      TakeReadAgain(project, fresh, *outcome.readAgain);
      break;
    }
  }
  return outcome;
}

std::string BringIntoZone(VisitRun& run, const std::string& file, const std::string& theirs,
                          const std::string& ours, const std::string& verb) {
  if (theirs == ours) return {};
  if (!theirs.empty() && !ours.empty()) {
    run = ZoneShift(theirs, ours).Shifted(run);
    return Quoted(file) + " was counted in " + theirs + ": its visits were " + verb +
           " on the clock of " + ours;
  }
  return Quoted(file) + " was counted " + (theirs.empty() ? "as written" : "in " + theirs) +
         ", this project " + (ours.empty() ? "as written" : "in " + ours) + ": its visits were " +
         verb + " unconverted";
}

CivilTime NowInZone(const CivilTime& local, const std::string& zone) {
  if (zone.empty()) return local;
  // UTC is the bridge between the two clocks: 14:00 on a computer two hours ahead of UTC is 12:00
  // UTC, which is 21:00 in "Asia/Tokyo".
  const LogTime utc = ZoneClock(LocalZoneName()).ToUtc(Compose(local));
  return Decompose(ZoneClock(zone).FromUtc(utc));
}

}  // namespace vt
