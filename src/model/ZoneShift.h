// Moving stored visits from the wall clock of one time zone to that of another: a project whose
// Times change from one zone to another, and the visits of a project counted in another zone
// that Append or a merge brings in. Each time is taken as the moment it stands for on the old
// zone's clock (in the hour that repeats when clocks go back, the earlier of its two moments,
// see ZoneClock::ToUtc) and put on the new zone's clock.
//
// Distances between times change where either zone changes its offset, so the session rule is
// applied again: a visit whose hits now lie more than SessionGap apart is split there, and
// visits that now meet join when they are inserted into a tree. A piece split off takes "-" as
// its referrer, since the referrer of its first line was not kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AVisits.h"
#include "VisitMerge.h"
#include "ZoneClock.h"

namespace vt {

class ZoneShift {
 public:
  // Throws Error "unknown time zone: NAME" for a name the database does not hold.
  ZoneShift(const std::string& from, const std::string& to) : from_(from), to_(to) {}

  LogTime operator()(LogTime wall) { return to_.FromUtc(from_.ToUtc(wall)); }

  // The visits of the run with their times moved, in no particular order and not joined with
  // each other (insert them into a tree); the run is left empty.
  VisitRun Shifted(VisitRun& run);
  // The tree's visits moved: the tree then holds what inserting Shifted's visits into an empty
  // tree leaves. The moved visits are copies, made beside the tree's, which it takes only once
  // every one is made: out of memory, it throws std::bad_alloc with the tree as it was.
  void ShiftTree(B23Tree<AVisits>& tree);

 private:
  using Hits = std::vector<std::unique_ptr<AHits>>;
  void ShiftVisit(std::unique_ptr<AVisits> visit, VisitRun& out);
  // The pieces that `hits`, moved, make of `visit` (whose texts they take), appended to `out`;
  // the hits go into them, `visit` itself is not touched.
  void Pieces(const AVisits& visit, Hits& hits, VisitRun& out);

  ZoneClock from_, to_;
};

}  // namespace vt
