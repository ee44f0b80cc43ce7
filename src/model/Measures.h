// Measures: what a view counts of a visit in the buckets of its span.
//   visits    1 in the bucket of the visit's first hit;
//   visitors  as visits, but a visitor (host and agent, as a visit is keyed) counts once per
//             bucket and once in a total, however many of its visits lie there (VisitorTally);
//   hits      1 per hit, in the bucket of the hit's own time;
//   pages     as hits, for the hits whose path is a page (PageRule);
//   bytes     the hit's byte count, in the bucket of its time (a byte count below 0 adds 0).
// A visit that began before the span still adds the hits it has inside it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AVisits.h"
#include "BucketLayout.h"
#include "TextMemo.h"
#include "VisitHits.h"

namespace vt {

// The extensions of paths that are not pages: images, scripts, styles, fonts and media.
const std::vector<std::string>& DefaultStaticKinds();

// Which requests are pages: those whose path (up to any '?') does not end in one of the static
// extensions, compared without regard to letter case. An empty list makes every request a page.
struct PageRule {
  std::vector<std::string> StaticKinds = DefaultStaticKinds();

  bool IsPage(std::string_view request) const;
  bool operator==(const PageRule&) const = default;
};

// The short word of a measure ("visits", "visitors", "hits", "pages", "bytes"), as the report
// tool reads and writes it; MeasureOfWord is its inverse (false for any other word).
const char* MeasureWord(Measure measure);
bool MeasureOfWord(std::string_view word, Measure& measure);
// What a plain view's row is captioned by: "Visits", "Visitors", "Hits", "Pages", "Bytes".
std::string MeasureCaption(Measure measure);

// The shortcuts of a count by hit, each giving the same counts as reading every hit of every
// visit (the plain way); a benchmark or a test turns one off to measure or check it.
struct CountShortcuts {
  bool sums = true;    // a visit wholly in one bucket adds its hits' sums (VisitHits)
  bool stream = true;  // hits are asked for well ahead of their reading (HitStream)
};

// Counts one measure of visits into buckets. Make one per count: it remembers which requests are
// pages for one walk.
class MeasureCounter {
 public:
  MeasureCounter(Measure measure, const BucketLayout& layout, const PageRule& pages,
                 CountShortcuts shortcuts = {})
      : measure_(measure),
        layout_(layout),
        pages_(pages),
        shortcuts_(shortcuts),
        // The sums count pages by the default static kinds only.
        sums_(shortcuts.sums &&
              (measure != Measure::Pages || pages.StaticKinds == DefaultStaticKinds())) {}

  Measure Counted() const { return measure_; }
  const CountShortcuts& Shortcuts() const { return shortcuts_; }
  // Whether the measure counts per hit (hits, pages, bytes) rather than per visit.
  bool ByHit() const { return measure_ >= Measure::Hits; }
  // Whether the visit can add anything to the buckets: its first time lies in them, or for a
  // measure by hit, its span meets theirs. A cheap test that may hold for a visit adding nothing.
  bool Wanted(const AVisits& v) const {
    if (!ByHit()) return layout_.IndexOf(v.FirstTime.Seconds()).has_value();
    return v.LastTime.Seconds() >= layout_.Low() && v.FirstTime.Seconds() <= layout_.High();
  }
  // What one hit adds, and to which bucket (-1: none).
  struct Amount {
    int32_t bucket = -1;
    int64_t amount = 0;
  };
  Amount OfHit(const AHits& h);
  // Calls add(bucket, amount) for each amount the visit adds, in the order of its hits (a visit
  // wholly in one bucket may add its hits together).
  template <class Add>
  void ForEach(const AVisits& v, Add&& add) {
    if (!AddWhole(v, add)) AddHits(v, add);
  }
  // Adds what the visit adds without reading its hits, where that can be done: a measure by
  // visit, or a visit wholly in one bucket whose hits' sums are known. False, having added
  // nothing, when its hits are to be read (AddHits).
  template <class Add>
  bool AddWhole(const AVisits& v, Add&& add) {
    if (!ByHit()) {
      if (auto k = layout_.IndexOf(v.FirstTime.Seconds())) add(*k, int64_t{1});
      return true;
    }
    if (!sums_) return false;
    const std::optional<int32_t> k =
        layout_.IndexOfSpan(v.FirstTime.Seconds(), v.LastTime.Seconds());
    if (!k) return false;
    const std::optional<HitSums> sums = v.Hits.Sums();
    if (!sums) return false;
    const int64_t amount = measure_ == Measure::Hits    ? sums->hits
                           : measure_ == Measure::Pages ? sums->pages
                                                        : sums->bytes;
    if (amount != 0) add(*k, amount);
    return true;
  }
  // Adds what each hit of the visit adds, in the order of its hits.
  template <class Add>
  void AddHits(const AVisits& v, Add&& add) {
    v.Hits.ForEach([&](const AHits& h) { AddHit(h, add); });
  }
  template <class Add>
  void AddHit(const AHits& h, Add&& add) {
    const Amount a = OfHit(h);
    if (a.bucket >= 0 && a.amount != 0) add(a.bucket, a.amount);
  }

 private:
  Measure measure_;
  const BucketLayout& layout_;
  const PageRule& pages_;
  CountShortcuts shortcuts_;
  bool sums_;
  TextMemo pageMemo_;
};

// Visits whose hits are to be read, held a few visits long: each visit's hit tree is asked for
// when it comes in and its first level when it is half way, so that its reads have arrived when
// it is its turn. The visits come out in the order they went in.
class HitsAhead {
 public:
  static constexpr size_t kAhead = 8;
  // Takes the visit in; the visit whose turn it is now, once kAhead were held.
  const AVisits* Push(const AVisits& v) {
    const AVisits* due = count_ == kAhead ? Pop() : nullptr;
    v.Hits.PrefetchRoot();
    held_[(first_ + count_) % kAhead] = &v;
    ++count_;
    if (count_ > kAhead / 2)
      held_[(first_ + count_ - 1 - kAhead / 2) % kAhead]->Hits.PrefetchBelowRoot();
    return due;
  }
  // The oldest visit held, or nullptr when none is.
  const AVisits* Pop() {
    if (count_ == 0) return nullptr;
    const AVisits* v = held_[first_];
    first_ = (first_ + 1) % kAhead;
    --count_;
    return v;
  }

 private:
  std::array<const AVisits*, kAhead> held_{};
  size_t first_ = 0, count_ = 0;
};

// The hits of visits, read a little after they are asked for: each visit's hit records are asked
// for (their addresses gathered) when it comes in, and a hit is handed on once kLag more have
// been asked for after it, so that the reads of many hits overlap instead of following one by one.
// The hits come out in the order they went in.
class HitStream {
 public:
  // How many hits are asked for ahead of the one handed on (24 to 96 time alike).
  static constexpr size_t kLag = 48;
  // Asks for the visit's hits; use(hit) is called for each hit now kLag behind the last asked.
  template <class Use>
  void Push(const AVisits& v, Use&& use) {
    v.Hits.ForEachAddress([&](const AHits* h) { pending_.push_back(h); });
    while (pending_.size() - next_ > kLag) use(*pending_[next_++]);
    if (next_ >= kCompact) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(next_));
      next_ = 0;
    }
  }
  // Hands on every hit still held.
  template <class Use>
  void Finish(Use&& use) {
    while (next_ < pending_.size()) use(*pending_[next_++]);
    pending_.clear();
    next_ = 0;
  }

 private:
  static constexpr size_t kCompact = 4096;
  std::vector<const AHits*> pending_;
  size_t next_ = 0;
};

// Distinct visitors of a walk in tree order. The visit tree orders visits by their texts before
// their times, so the visits of one visitor come one after another: a visitor is done when a visit
// of other texts comes. The places it is marked in (a bucket, a row's bucket, a row's total...)
// are gathered while it lasts and counted once each when it is done.
class VisitorTally {
 public:
  // Marks the visit's visitor as in the place; counted(place) is called once for each distinct
  // place of the visitor before, when this visit is another visitor's.
  template <class Counted>
  void Mark(const AVisits& v, int64_t place, Counted&& counted) {
    if (last_ && !SameVisitor(*last_, v)) Finish(counted);
    last_ = &v;
    marks_.push_back(place);
  }
  // Counts the places of the last visitor.
  template <class Counted>
  void Finish(Counted&& counted) {
    for (int64_t place : DistinctMarks()) counted(place);
    marks_.clear();
  }

 private:
  static bool SameVisitor(const AVisits& a, const AVisits& b);
  const std::vector<int64_t>& DistinctMarks();

  const AVisits* last_ = nullptr;
  std::vector<int64_t> marks_;
};

}  // namespace vt
