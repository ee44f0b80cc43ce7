// The report as JSON for other programs: the same content as the HTML report, as data. Its
// form is the JSON Schema in vantrel-report.schema.json (installed under share/vantrel/), and its
// "version" is kReportVersion. Moments are local times "YYYY-MM-DDTHH:MM:SS" as the log wrote
// them, without a zone. Texts that are not UTF-8 have their bad bytes written as U+FFFD.
#pragma once

#include <string>

#include "Report.h"

namespace vt {

// Two-space indented, ending in a line feed.
std::string ReportJson(const Report& report);

// A moment as ISO 8601 without a zone: "2015-05-17T10:05:03".
std::string IsoMoment(LogTime t);

}  // namespace vt
