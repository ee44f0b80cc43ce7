#include "VisitIndex.h"

#include <memory>

#include "DirectCache.h"
#include "HostInterner.h"

#include <optional>

namespace vt {
namespace {

// A log line offered to the hit tree of a visit: it becomes an AHits only when placed.
struct LineHit {
  LogTime time;
  std::string_view request;
  int32_t status, bytes;
  TextPool& pool;
  TextMemo& pages;  // by the request texts of `pool`
  AHits* Materialize() const {
    Text interned = pool.Intern(request);
    return AHits::Make(time, std::move(interned), status, bytes);
  }
};
int Compare(const LineHit& c, const AHits& h) {
  return CompareHit(c.time, c.request, c.bytes, c.status, h);
}
bool Before(const LineHit& c, const AHits& h) {
  return Compare(c, h) < 0;
}
bool Same(const LineHit& c, const AHits& h) {
  return Compare(c, h) == 0;
}
void Merge(AHits&, const LineHit&) {}  // an equal hit is already there
// Whether the line's hit, placed, is a page by the default static kinds: asked once per request
// text of the pool, which keeps its texts, and so their addresses, while the index uses it.
bool IsPage(const LineHit& c, const AHits& placed) {
  return c.pages.Get(placed.Request,
                     [](const Text& request) { return IsDefaultPage(request.view()) ? 1 : 0; });
}

// A log line offered to the visit tree: it becomes an AVisits only when placed. It refers to its
// interned host and agent without holding them: a line that merges leaves no trace on them.
struct LineVisit {
  const Text &host, &agent;
  uint64_t hostHint;  // for the node hints of the visit tree
  VisitKey key;
  std::string_view referrer;
  LineHit hit;
  bool placed = false;  // it became a visit of its own
  AVisits* Materialize() {
    placed = true;
    auto v = std::make_unique<AVisits>();
    v->Host = host;
    v->FirstTime = v->LastTime = key.first;
    v->Referrer = hit.pool.Intern(referrer);
    v->Agent = agent;
    v->Agent2 = agent;
    v->Hits.InsertWith(hit, [this](const AHits& h) { return IsPage(hit, h); });
    return v.release();
  }
};
int QuickOrder(const LineVisit& c, uint64_t hint) {
  return vt::QuickOrder(c.hostHint, hint);
}
// For a descent that does not compare by Placement (its switch off).
[[maybe_unused]] bool Before(const LineVisit& c, const AVisits& v) {
  return VisitBefore(c.key, KeyOf(v));
}
bool Same(const LineVisit& c, const AVisits& v) {
  return SameVisit(c.key, KeyOf(v));
}
bool OneMoment(const LineVisit& c) {
  return c.key.first == c.key.last;
}
int Placement(const LineVisit& c, const AVisits& v) {
  return VisitPlacement(c.key, KeyOf(v));
}
int Nearness(const LineVisit& c, const AVisits& v) {
  return VisitNearness(c.key, KeyOf(v));
}
bool Widens(const AVisits& existing, const LineVisit& c) {
  return Widens(existing, c.key.first, c.key.last);
}
// What Absorb does with a one-hit visit: add the hit unless it is there, take the line's referrer
// where TakesReferrer says so, widen the span. The hit goes first: when it cannot be placed for
// want of memory, the visit stays as it was.
void Merge(AVisits& existing, LineVisit& c) {
  existing.Hits.InsertWith(c.hit, [&c](const AHits& h) { return IsPage(c.hit, h); });
  if (TakesReferrer(c.key.first, c.referrer, existing))
    existing.Referrer = c.hit.pool.Intern(c.referrer);
  WidenSpan(existing, c.key.first, c.key.last);
}

// What the index keeps of a host while the host is in its cache: where the host's latest visitor
// is in the tree.
struct VisitorPlace {
  uint64_t hostHint = 0;  // HostHint of the host, 0 until worked out
  B23Finger<AVisits> finger;
  Text agent;         // the finger is for this host with this agent
  bool paid = false;  // a line went in by the finger
};

}  // namespace

struct VisitIndex::Impl {
  Impl(B23Tree<AVisits>& t, size_t placesKept) : tree(&t), places(placesKept) {}

  bool Add(const LineFields& f) {
    if (!f.IsRequest()) return false;
    const LogTime time = zone ? zone->Wall(f.time) : f.time.clock;
    HostInterner::Id id = hosts.Find(f.host);
    VisitorPlace& place = places[id];
    if (place.hostHint == 0) place.hostHint = HostHint(f.host);
    LineVisit visit{hosts[id],      AgentOf(place, f.agent),
                    place.hostHint, {},
                    f.referrer,     {time, f.request, f.status, f.bytes, *pool, *pages}};
    visit.key = {&visit.host, &visit.agent, &visit.agent, time, time};
    if (!place.finger.empty() && place.agent.SharesWith(visit.agent) &&
        tree->MergeFrom(visit, place.finger)) {
      place.paid = true;
      return true;
    }
    tree->InsertWith(visit);
    if (FingerPays(place, visit)) PointFinger(place, visit);
    return true;
  }

  // Whether a finger for the line's visitor is worth taking after its descent from the root: not
  // for a new visit of a host whose last finger no line went in by (a host of many one-line
  // visitors, each with an agent of its own), until a line of an existing visit descends.
  static bool FingerPays(const VisitorPlace& place, const LineVisit& visit) {
    return !b23switch::kLazyFingers || place.finger.empty() || place.paid || !visit.placed;
  }

  // The agent text: most lines have the agent of the line before or of the host's last visitor.
  const Text& AgentOf(const VisitorPlace& place, std::string_view bytes) {
    if (lastAgent.view() == bytes) return lastAgent;
    if (!place.finger.empty() && place.agent.view() == bytes) return lastAgent = place.agent;
    return lastAgent = pool->Intern(bytes);
  }

  // The finger for the line's visitor, taken by the texts alone just after an insertion from the
  // root, while those nodes are in the cache.
  void PointFinger(VisitorPlace& place, const LineVisit& visit) {
    place.finger = tree->FingerAt([&](const AVisits* v, uint64_t hint) {
      int q = vt::QuickOrder(visit.hostHint, hint);
      return q != 0 ? q : CompareVisitTexts(visit.key, KeyOf(*v));
    });
    place.agent = visit.agent;
    place.paid = false;
  }

  B23Tree<AVisits>* tree;
  TextPool ownPool;
  TextPool* pool = &ownPool;  // where the texts of lines are interned
  TextMemo ownPages;
  TextMemo* pages = &ownPages;  // which request texts of the pool are pages
  HostInterner hosts;
  DirectCache<VisitorPlace> places;  // by host number
  Text lastAgent;
  std::optional<ZoneClock> zone;  // the clock lines are put on, when not as written
};

VisitIndex::VisitIndex(B23Tree<AVisits>& tree, size_t placesKept)
    : impl_(std::make_unique<Impl>(tree, placesKept)) {}
VisitIndex::~VisitIndex() = default;

// The places stay: a finger holds only in the tree, and the epoch of the tree, it was taken in,
// and every tree that is drained, swapped or rebuilt takes a new epoch (B23Finger.h). What a
// place knows of its host holds in any tree.
void VisitIndex::LoadInto(B23Tree<AVisits>& tree) {
  impl_->tree = &tree;
}

void VisitIndex::InternTextsIn(TextPool& pool, TextMemo& pages) {
  impl_->pool = &pool;
  impl_->pages = &pages;
}

void VisitIndex::UseZone(const ZoneClock& zone) {
  impl_->zone = zone;
  zoned_ = true;
}

bool VisitIndex::Add(const LineFields& line) {
  return impl_->Add(line);
}

}  // namespace vt
