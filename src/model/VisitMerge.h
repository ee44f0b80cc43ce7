// Merging runs of visits in linear time: a run holds visits in the visit tree's order, none of
// which joins another (as a tree or a saved project holds them). Two runs merge into one in a
// single sweep: visits of one host and agent come together ordered by their first times, and a
// visit that starts at most SessionGap after the one before ends joins it (Join), which is the
// session rule that inserting them one by one into a tree follows. So a merge of runs gives the
// visits that inserting all of them gives, whatever the grouping and order of the merges.
#pragma once

#include <memory>
#include <vector>

#include "AVisits.h"

namespace vt {

using VisitRun = std::vector<std::unique_ptr<AVisits>>;

// Whether the run is in the visit order with no two visits that join: what MergeRuns needs.
bool IsOrderedRun(const VisitRun& run);

// The visits of both runs, merged; both are left empty.
VisitRun MergeRuns(VisitRun& a, VisitRun& b);

// The tree's visits as a run; the tree is left empty.
VisitRun RunOfTree(B23Tree<AVisits>& tree);
// A tree of the run's visits (an ordered run); the run is left empty.
B23Tree<AVisits> TreeOfRun(VisitRun& run);

}  // namespace vt
