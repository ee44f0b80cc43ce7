// The two counters of the main window: all visits, and the visits that began on the current
// local day (00:00:00 to 23:59:59 of `today`, both included). One walk of the tree counts both.
#pragma once

#include <cstdint>
#include <optional>

#include "AVisits.h"
#include "Exclusions.h"
#include "LogTime.h"

namespace vt {

struct VisitCounts {
  int64_t total = 0;
  int64_t today = 0;
  // The first moments of the earliest and the latest visit of the tree, whether counted or not;
  // nothing for an empty tree.
  std::optional<LogTime> earliest;
  std::optional<LogTime> latest;
  // The visits the exclusions left out, by rule.
  VisitFilter::LeftOut leftOut;
};

VisitCounts CountVisits(const B23Tree<AVisits>& tree, const CivilTime& today);
// The same, counting only the visits the exclusions leave in.
VisitCounts CountVisits(const B23Tree<AVisits>& tree, const CivilTime& today,
                        const Exclusions& exclusions);

}  // namespace vt
