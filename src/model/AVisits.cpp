#include "AVisits.h"

#include "LogLine.h"

namespace vt {

AVisits::AVisits(std::string_view line) {
  LineFields f = SplitLine(line);
  Host = Text(f.host);
  if (f.tokens > 3) FirstTime.ParseLogDate(f.date);
  LastTime = FirstTime;
  Referrer = Text(f.referrer);
  Agent = Text(f.agent);
  Agent2 = Agent;
  auto* hit = new AHits;
  hit->Time = FirstTime;
  hit->Request = Text(f.request);
  hit->Status = ReadNumber(f.status);
  hit->Bytes = ReadNumber(f.bytes);
  Insert(hit, Hits);
}

void Absorb(AVisits& existing, AVisits* incoming) {
  WidenSpan(existing, incoming->FirstTime, incoming->LastTime);
  // Hand the newcomer's hits over one by one; the hit tree drops those already there.
  DrainInOrder(incoming->Hits, [&existing](AHits* hit) { Insert(hit, existing.Hits); });
  delete incoming;
}

bool InPeriod(const AVisits& visit, const AVisits& probe) {
  if (probe.FirstTime == LogTime()) return true;
  return InSpan(visit.FirstTime, probe.FirstTime, probe.LastTime);
}

int64_t CountMatching(const B23Node<AVisits>* tree, const AVisits& probe) {
  int64_t n = 0;
  WalkInOrder(tree, [&](const AVisits& v) { n += InPeriod(v, probe) ? 1 : 0; });
  return n;
}

}  // namespace vt
