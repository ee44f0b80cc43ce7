// VisitIndex: the one fast way of inserting log lines into a visit tree. Its contract: the tree
// it leaves is exactly the tree that plain inserts of AVisits(line), line by line in the same
// order, would leave, node for node; only the time and memory it takes differ. The differential
// tests hold it to that.
//
// What makes it fast, each kept because switching it off costs a big load measurably:
//  - a line becomes a visit or a hit only when it is placed; a line that merges allocates nothing,
//    and its host and agent are interned, so visits share those texts and compare them by pointer;
//  - a host's place holds a finger into the tree, the first node that holds a visit of its
//    latest visitor (host and agent): above it the texts alone decide every turn, so a returning
//    visitor starts its descent there while the tree says the finger holds;
//  - and the path that visitor's last line took below the finger, with what the visits on it said
//    of that line's time: the next line resumes at the end of the path while no node on it has
//    changed and its time gets the same answers from those visits.
// A descent that would place the line as a new visit starts over from the root, so that the
// splits it causes run up the whole path; a line, of one moment, that reaches a leaf so is Same
// with no visit (it would have met one) and joins none; and a host whose last finger no line went
// in by takes none for its new visits (a host of one-line visitors, each with its own agent).
// Places are kept for a bounded number of hosts, the latest met first (DirectCache.h): a host
// without one descends from the root, so that a log of a million one-hit visitors does not pay for
// a million places. Below the index, the tree's host hints (AVisits.h), the record pools
// (FixedPool.h) and large pages (LargePages.h) earn their places the same way.
//
// The index refers to the tree it was made for and keeps fingers into it; the tree must outlive it
// and change only through it while it is in use.
#pragma once

#include <memory>
#include <string_view>

#include "AVisits.h"
#include "B23Tree.h"
#include "LineFormat.h"
#include "LoadTypes.h"
#include "TextMemo.h"
#include "ZoneClock.h"

namespace vt {

class VisitIndex {
 public:
  // The places of up to `placesKept` hosts are kept; any other host's line descends from the root.
  static constexpr size_t kPlacesKept = size_t(1) << 14;
  explicit VisitIndex(B23Tree<AVisits>& tree, size_t placesKept = kPlacesKept);
  ~VisitIndex();
  VisitIndex(const VisitIndex&) = delete;
  VisitIndex& operator=(const VisitIndex&) = delete;

  // The texts of the lines added from now on are interned in `pool` (which must outlive their
  // adding), not in the index's own: indexes used in turn on one thread may share one pool, and
  // a text then, one copy. Texts compare by their bytes, so where they were interned changes
  // nothing in the tree. Which of the pool's request texts are pages is remembered in `pages`,
  // which goes with the pool: the indexes that share a pool share its memo too, so that each
  // request text is asked once, however many indexes meet it.
  void InternTextsIn(TextPool& pool, TextMemo& pages);
  // The lines added from now on are put on the zone's wall clock (see ZoneClock) before they
  // become visits: the tree is then the one plain inserts of AVisits(line) would leave with each
  // line's time so converted. Without this call the times are taken as written.
  void UseZone(const ZoneClock& zone);

  // The lines added from now on go into `tree`, which must outlive the index as the first one
  // does; the tree before may then change (be drained or joined to another), the hosts and
  // texts met stay known.
  // A reader that holds parts of a text apart (members, see MemberLoad.h) loads each part into a
  // tree of its own so.
  void LoadInto(B23Tree<AVisits>& tree);

  // Inserts a line's fields as Insert(new AVisits(line)) would; false, leaving the tree alone,
  // when the line is not a request.
  bool Add(const LineFields& line);
  // The same for a line (without its line end) in the default format.
  bool Add(std::string_view line) { return Add(DefaultLineFormat().Read(line)); }

  // Adds the line when it is a request and counts it: the one place where a load counts its
  // lines. A line counts once it is in the tree: when memory runs out inside one, the counts
  // stand for the lines before it. A directive line is not counted at all.
  void Load(const LineFields& line, LoadStats& stats) {
    if (line.fault == LineFault::Directive) return;
    const bool added = Add(line);
    ++stats.read;
    ++(added ? stats.added : stats.skipped);
    if (zoned_ && added && line.time.basis == TimeBasis::Unsaid) ++stats.unzoned;
  }

 private:
  bool zoned_ = false;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vt
