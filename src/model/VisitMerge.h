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

// The visits of both runs, merged; both are left empty. Throws std::bad_alloc: making room for
// the merge, with both runs as they were; joining two visits (their hits), with both runs left
// empty and their visits lost.
VisitRun MergeRuns(VisitRun& a, VisitRun& b);

// The tree's visits as a run; the tree is left empty.
VisitRun RunOfTree(B23Tree<AVisits>& tree);
// A tree of the run's visits (an ordered run); the run is left empty.
B23Tree<AVisits> TreeOfRun(VisitRun& run);

// The visits of both trees as one tree, as MergeRuns joins them; both are left empty. The room
// the merge needs is made before either tree is taken apart, so that running out of memory for
// it (std::bad_alloc) leaves both trees as they were. Only joining a visit of one to a visit of
// the other takes memory later (for their hits); failing there, the visits not merged yet are
// lost.
B23Tree<AVisits> MergeTreePair(B23Tree<AVisits>& a, B23Tree<AVisits>& b);

}  // namespace vt
