// What a Refresh did, in the words of the status bar.
#pragma once

#include <QString>

#include <string>

#include "Project.h"

namespace vt {

// "F files read, U unchanged; " when the set has more than one file, then "R lines read, A new,
// S skipped", with skipped lines " (mostly REASON)", and on a zone's clock, when some lines
// named no zone, "; lines without a zone: N, taken as ZONE time".
QString RefreshSummary(const RefreshOutcome& r, const std::string& zone);

}  // namespace vt
