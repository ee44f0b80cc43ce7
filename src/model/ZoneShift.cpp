#include "ZoneShift.h"

#include <algorithm>
#include <vector>

namespace vt {

void ZoneShift::ShiftVisit(std::unique_ptr<AVisits> visit, VisitRun& out) {
  Hits hits;
  hits.reserve(visit->Hits.CountRecords());
  DrainInOrder(visit->Hits, [&](AHits* hit) { hits.emplace_back(hit); });
  if (hits.empty()) {  // a visit written without hits keeps its span
    visit->FirstTime = (*this)(visit->FirstTime);
    visit->LastTime = (*this)(visit->LastTime);
    out.push_back(std::move(visit));
    return;
  }
  Pieces(*visit, hits, out);
}

void ZoneShift::Pieces(const AVisits& visit, Hits& hits, VisitRun& out) {
  // A moved hit is made anew: its time may leave the packed form (AHits.h).
  for (auto& hit : hits)
    hit.reset(AHits::Make((*this)(hit->Time()), hit->Request, hit->Status(), hit->Bytes()));
  // Moving keeps the hits in order except across a change of offset.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return a->Time() < b->Time(); });
  AVisits* piece = nullptr;
  for (auto& hit : hits) {
    if (piece && MoreThanApart(hit->Time(), piece->LastTime, SessionGap)) piece = nullptr;
    if (!piece) {
      auto next = std::make_unique<AVisits>();
      next->Host = visit.Host;
      next->Agent = visit.Agent;
      next->Agent2 = visit.Agent2;
      next->Referrer = visit.Referrer;
      next->FirstTime = next->LastTime = hit->Time();
      piece = next.get();
      out.push_back(std::move(next));
    }
    piece->LastTime = hit->Time();
    Insert(hit.release(), piece->Hits);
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
  B23Tree<AVisits> moved;
  Hits hits;
  VisitRun pieces;
  tree.ForEach([&](const AVisits& visit) {
    pieces.clear();
    if (visit.Hits.empty()) {  // a visit written without hits keeps its span
      auto copy = std::make_unique<AVisits>();
      copy->Host = visit.Host;
      copy->Agent = visit.Agent;
      copy->Agent2 = visit.Agent2;
      copy->Referrer = visit.Referrer;
      copy->FirstTime = (*this)(visit.FirstTime);
      copy->LastTime = (*this)(visit.LastTime);
      pieces.push_back(std::move(copy));
    } else {
      hits.clear();
      visit.Hits.ForEach(
          [&](const AHits& hit) { hits.push_back(std::unique_ptr<AHits>(AHits::Copy(hit))); });
      Pieces(visit, hits, pieces);
      // The first piece of a visit keeps its referrer; the pieces after it take "-".
      for (size_t i = 1; i < pieces.size(); ++i) pieces[i]->Referrer = Text("-");
    }
    for (auto& piece : pieces) Insert(piece.release(), moved);
  });
  tree.swap(moved);
}

}  // namespace vt
