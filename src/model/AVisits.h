// AVisits: one visit, the hits of one host with one agent that follow each other at gaps of at
// most SessionGap seconds. Visits live in a B23Tree<AVisits>; inserting a one-hit visit either
// places it or merges it (Absorb) into the visit of the same session already there.
//
// The visit order compares Host, Agent2, Agent byte by byte and then the first times, with a zone
// of tolerance: visits of equal texts whose first times lie within SessionGap of each other are
// neither before nor after each other.
//
// A visit tree never keeps two visits that SameVisit joins: a line or visit that bridges two or
// more of them joins them into one (see JoinsSame in B23Policy.h). So a log's visits depend only on
// its set of lines, not on their order, their split into files, or a save and open between.
#pragma once

#include <cstdint>
#include <string_view>

#include "AHits.h"
#include "B23Tree.h"
#include "LineFormat.h"
#include "LogTime.h"
#include "Text.h"
#include "VisitHits.h"

namespace vt {

inline constexpr int32_t SessionGap = 1800;

struct AVisits {
  AVisits() = default;
  // A visit of one hit made from a line's fields, a request or not.
  explicit AVisits(const LineFields& line);
  // A visit of one hit read from a log line (without its line end) in the default format; any
  // text is accepted.
  explicit AVisits(std::string_view line) : AVisits(DefaultLineFormat().Read(line)) {}
  AVisits(const AVisits&) = delete;
  AVisits& operator=(const AVisits&) = delete;
  ~AVisits() = default;

  Text Host;
  LogTime FirstTime;
  LogTime LastTime;
  Text Referrer;
  Text Agent;
  Text Agent2;
  VisitHits Hits;

  VT_POOLED(AVisits)
};

// The visit tree is the big one that a loader searches again and again, seldom in the cache: its
// nodes keep their keys' host hints (OrderHint below) and versions for the loader's fingers, and
// full nodes lend to their siblings. It joins visits, so it keeps every visit in a node.
template <>
struct B23Policy<AVisits> {
  static constexpr bool kHints = true;
  static constexpr bool kFingers = true;
  static constexpr bool kLending = true;
  static constexpr bool kLoneForm = false;
};

// A log of one-hit visitors holds a visit and a hit per line: every byte of either counts.
static_assert(sizeof(B23Tree<AHits>) == sizeof(void*), "a hit tree is its root pointer alone");
static_assert(sizeof(void*) != 8 || sizeof(AVisits) == 64,
              "a visit is four texts, two times and its hit tree with its sums: one cache line");
static_assert(sizeof(void*) != 8 || sizeof(AHits) == 16, "a hit is a text and its packed numbers");

// The texts and times that place a visit in the visit order; both a stored visit and a line that
// has not become a visit yet can be described by one.
struct VisitKey {
  const Text* host;
  const Text* agent;
  const Text* agent2;
  LogTime first, last;
};
inline VisitKey KeyOf(const AVisits& v) {
  return {&v.Host, &v.Agent, &v.Agent2, v.FirstTime, v.LastTime};
}

// Compares Host, then Agent2, then Agent: the first that differs decides.
inline int CompareVisitTexts(const VisitKey& a, const VisitKey& b) {
  if (int c = CompareText(*a.host, *b.host)) return c;
  if (int c = CompareText(*a.agent2, *b.agent2)) return c;
  return CompareText(*a.agent, *b.agent);
}
inline bool VisitBefore(const VisitKey& a, const VisitKey& b) {
  int c = CompareVisitTexts(a, b);
  return c != 0 ? c < 0 : MoreThanApart(b.first, a.first, SessionGap);
}
// The session rule: same texts, and the later visit starts at most SessionGap seconds after the
// other one's last hit (or while it is still going on).
inline bool SameVisitTimes(const VisitKey& a, const VisitKey& b) {
  if (a.first <= b.first) return !MoreThanApart(b.first, a.last, SessionGap);
  return !MoreThanApart(a.first, b.last, SessionGap);
}
inline bool SameVisit(const VisitKey& a, const VisitKey& b) {
  if (!EqualText(*a.host, *b.host) || !EqualText(*a.agent, *b.agent) ||
      !EqualText(*a.agent2, *b.agent2)) {
    return false;
  }
  return SameVisitTimes(a, b);
}
// VisitBefore and SameVisit at once, the texts compared once: below 0 a is before b, 0 they are
// the same visit, above 0 neither.
inline int VisitPlacement(const VisitKey& a, const VisitKey& b) {
  if (int c = CompareVisitTexts(a, b)) return c;
  if (MoreThanApart(b.first, a.first, SessionGap)) return -1;
  return SameVisitTimes(a, b) ? 0 : 1;
}

inline bool Before(const AVisits& a, const AVisits& b) {
  return VisitBefore(KeyOf(a), KeyOf(b));
}
inline bool After(const AVisits& a, const AVisits& b) {
  return VisitBefore(KeyOf(b), KeyOf(a));
}
inline bool SameVisit(const AVisits& a, const AVisits& b) {
  return SameVisit(KeyOf(a), KeyOf(b));
}
inline bool Same(const AVisits& a, const AVisits& b) {
  return SameVisit(a, b);
}

// Where a visit with a key's texts and times stands to the visits it is Same with (see
// B23Policy.h): below 0 it goes before all of them, above 0 after them, 0 it is one of them.
inline int VisitNearness(const VisitKey& candidate, const VisitKey& key) {
  if (int c = CompareVisitTexts(candidate, key)) return c < 0 ? 1 : -1;
  if (MoreThanApart(candidate.first, key.last, SessionGap)) return -1;
  if (MoreThanApart(key.first, candidate.last, SessionGap)) return 1;
  return 0;
}
inline int Nearness(const AVisits& candidate, const AVisits& key) {
  return VisitNearness(KeyOf(candidate), KeyOf(key));
}
// Whether taking in [first, last] widens the visit's span.
inline bool Widens(const AVisits& existing, LogTime first, LogTime last) {
  return first < existing.FirstTime || last > existing.LastTime;
}
inline bool Widens(const AVisits& existing, const AVisits& incoming) {
  return Widens(existing, incoming.FirstTime, incoming.LastTime);
}

// Visits are ordered first by Host, so a number that orders hosts settles most steps of a descent
// without reading the visit (see B23Policy.h). HostHint(a) < HostHint(b) only when host a sorts
// before host b; equal hints tell nothing. It is exact for dotted IPv4 addresses, the common hosts
// of a log.
uint64_t HostHint(std::string_view host) noexcept;
inline uint64_t OrderHint(const AVisits& v) {
  return HostHint(v.Host.view());
}
inline int QuickOrder(uint64_t hostHint, uint64_t hint) {
  return hostHint < hint ? -1 : (hostHint > hint ? 1 : 0);
}
inline int QuickOrder(const AVisits& v, uint64_t hint) {
  return QuickOrder(OrderHint(v), hint);
}

// A visit's referrer is that of its earliest line. Among lines of that one second, a referrer
// that says something (neither "-" nor empty) goes before one that does not, and of two alike the
// smaller text (byte order): so the referrer never depends on the order the lines came in.
bool TakesReferrer(LogTime first, std::string_view referrer, const AVisits& existing);

// The visit tree's equality hook: existing takes in the newcomer's times and hits, and its
// referrer when TakesReferrer says so; the newcomer is destroyed.
void Absorb(AVisits& existing, AVisits* incoming);
inline void Merge(AVisits& existing, AVisits* incoming) {
  Absorb(existing, incoming);
}
// Joins two visits of the tree into `kept`, as Absorb: which of the two was kept does not matter.
void Join(AVisits& kept, AVisits* other);

// Widens the visit's span to include [first, last].
inline void WidenSpan(AVisits& v, LogTime first, LogTime last) {
  if (v.FirstTime > first) v.FirstTime = first;
  if (v.LastTime < last) v.LastTime = last;
}

// Whether t lies in [first, last], both ends included.
inline bool InSpan(LogTime t, LogTime first, LogTime last) {
  return first <= t && t <= last;
}

}  // namespace vt
