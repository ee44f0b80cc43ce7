#include "ZoneShift.h"

#include <algorithm>
#include <vector>

namespace vt {

void ZoneShift::ShiftVisit(std::unique_ptr<AVisits> visit, VisitRun& out) {
  std::vector<AHits*> hits;
  DrainInOrder(visit->Hits, [&](AHits* hit) { hits.push_back(hit); });
  if (hits.empty()) {  // a visit written without hits keeps its span
    visit->FirstTime = (*this)(visit->FirstTime);
    visit->LastTime = (*this)(visit->LastTime);
    out.push_back(std::move(visit));
    return;
  }
  for (AHits* hit : hits) hit->Time = (*this)(hit->Time);
  // Moving keeps the hits in order except across a change of offset.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const AHits* a, const AHits* b) { return a->Time < b->Time; });
  AVisits* piece = nullptr;
  for (AHits* hit : hits) {
    if (piece && MoreThanApart(hit->Time, piece->LastTime, SessionGap)) piece = nullptr;
    if (!piece) {
      auto next = std::make_unique<AVisits>();
      next->Host = visit->Host;
      next->Agent = visit->Agent;
      next->Agent2 = visit->Agent2;
      next->Referrer = visit->Referrer;
      next->FirstTime = next->LastTime = hit->Time;
      piece = next.get();
      out.push_back(std::move(next));
    }
    piece->LastTime = hit->Time;
    Insert(hit, piece->Hits);
  }
}

VisitRun ZoneShift::Shifted(VisitRun& run) {
  VisitRun out;
  out.reserve(run.size());
  for (auto& visit : run) {
    const size_t before = out.size();
    ShiftVisit(std::move(visit), out);
    // The first piece of a visit keeps its referrer; the pieces after it take "-".
    for (size_t i = before + 1; i < out.size(); ++i) out[i]->Referrer = Text("-");
  }
  run.clear();
  return out;
}

void ZoneShift::ShiftTree(B23Tree<AVisits>& tree) {
  VisitRun run = RunOfTree(tree);
  VisitRun shifted = Shifted(run);
  for (auto& visit : shifted) Insert(visit.release(), tree);
}

}  // namespace vt
