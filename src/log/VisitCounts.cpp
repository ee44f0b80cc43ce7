/*
 * Counts visits in one filtered walk of the tree: the first callback notes the date span before
 * any exclusion applies, the second counts what the exclusions leave in.
 */
#include "VisitCounts.h"

namespace vt {

VisitCounts CountVisits(const B23Tree<AVisits>& tree, const CivilTime& today) {
  return CountVisits(tree, today, Exclusions{{}, {}, false, {}});
}

VisitCounts CountVisits(const B23Tree<AVisits>& tree, const CivilTime& today,
                        const Exclusions& exclusions) {
  VisitFilter filter(exclusions);
  LogTime first = Compose(today.year, today.month, today.day, 0, 0, 0);
  LogTime last = Compose(today.year, today.month, today.day, 23, 59, 59);
  VisitCounts counts;
  filter.ForEachCounted(
      tree,
      [&](const AVisits& v) {
        // Every visit is wanted; the dates of the earliest and latest are taken on the way.
        if (!counts.earliest || v.FirstTime < *counts.earliest) counts.earliest = v.FirstTime;
        // The empty optional is tested first, so the first visit sets both ends.
        if (!counts.latest || v.FirstTime > *counts.latest) counts.latest = v.FirstTime;
        return true;
      },
      [&](const AVisits& v) {
        ++counts.total;
        // Only the start decides: a visit from 23:59:50 yesterday to 00:05 today adds to total,
        // not to today.
        if (InSpan(v.FirstTime, first, last)) ++counts.today;
      });
  counts.leftOut = filter.Left();
  return counts;
}

}  // namespace vt
