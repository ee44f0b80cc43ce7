#include "VisitCounts.h"

namespace vt {

VisitCounts CountVisits(const B23Tree<AVisits>& tree, const CivilTime& today) {
  LogTime first = Compose(today.year, today.month, today.day, 0, 0, 0);
  LogTime last = Compose(today.year, today.month, today.day, 23, 59, 59);
  VisitCounts counts;
  WalkInOrder(tree, [&](const AVisits& v) {
    ++counts.total;
    if (InSpan(v.FirstTime, first, last)) ++counts.today;
  });
  return counts;
}

}  // namespace vt
