// A project's Times: the time zone whose wall clock its visits' times are on (empty: as the logs
// write them), changing it on a project that holds visits, and the visits other projects bring.
//
// From one zone to another the stored visits are moved in place (ZoneShift). Between "as
// written" and a zone they cannot be: times kept as written carry no offset. Then the logs are
// read again whole into fresh visits, but only when every file the read state names is still
// there, as visits whose logs are gone would be lost.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LogSet.h"
#include "Project.h"
#include "VisitMerge.h"

namespace vt {

// A zone's name for the user: the name, or "as written" for none.
std::string TimesText(const std::string& zone);

enum class ZoneChange {
  None,         // the zone it has already
  SettingOnly,  // no visits yet: only the setting changes
  Convert,      // from one zone to another: the visits are moved
  ReadAgain,    // between "as written" and a zone: the logs are read again whole
};
ZoneChange ZoneChangeOf(const Project& project, const std::string& zone);

// The files of the project's read state that are no longer there, in its order.
std::vector<std::string> MissingLogFiles(const Project& project);

// Why the project cannot be read again into the zone, or empty when it can: files of the read
// state missing (named), or visits that came from no log the project reads.
std::string ReadAgainProblem(const Project& project);

struct ZoneChangeOutcome {
  ZoneChange change = ZoneChange::None;
  std::optional<RefreshOutcome> readAgain;  // of a ReadAgain
};

// Puts the project on the zone's clock ("" for as written) as ZoneChangeOf says, counting a
// read again's visits with `now` (already on the new zone's clock). Throws vt::Error, leaving
// the project as it was, for a zone the database does not hold, for ReadAgainProblem, and when
// the logs read again could not all be read in full or options.stop ended the reading.
ZoneChangeOutcome ChangeTimeZone(Project& project, const std::string& zone, const CivilTime& now,
                                 const RefreshOptions& options = {});

// ChangeTimeZone's read again in steps, for a caller that reads on another thread.
// PrepareReadAgain makes `fresh` the project to read into: the project's settings on the zone's
// clock, no visits and no read state; it throws vt::Error for ReadAgainProblem or an unknown
// zone. After RefreshLog of `fresh`, TakeReadAgain puts its visits, read state and zone in place
// of the project's, or throws vt::Error, leaving the project as it was and dropping the fresh
// visits, when the outcome was stopped or names problems.
void PrepareReadAgain(const Project& project, const std::string& zone, Project& fresh);
void TakeReadAgain(Project& project, Project& fresh, const RefreshOutcome& outcome);

// Visits of `file`, counted in the zone `theirs`, on their way into a project on `ours`: moved
// onto its clock when both name zones (the run is then in no order), else left as they are.
// Returns what the user is told of it, or empty when both are on the same clock. `verb` says
// what is done with them ("appended", "merged").
std::string BringIntoZone(VisitRun& run, const std::string& file, const std::string& theirs,
                          const std::string& ours, const std::string& verb);

// The wall clock of the zone ("" for as written: `local` itself) at the moment that is `local`
// on this computer's clock.
CivilTime NowInZone(const CivilTime& local, const std::string& zone);

}  // namespace vt
