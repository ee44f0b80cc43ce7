// VisitHits: the hits of a visit, a hit tree that keeps sums of its hits beside it: how many there
// are, how many of them are pages by the default static kinds, and their bytes. A count of a visit
// that lies wholly in one period reads the sums instead of every hit (MeasureCounter), which is
// what makes series of hits, pages and bytes quick: a visit's hits are seldom in the cache.
//
// The sums are small, so that a visit stays one cache line: each stops at its largest value, and
// then Sums() has nothing to say and a count reads the hits. Every change of the hits goes
// through this class, so the sums always say what the hits hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "AHits.h"
#include "B23Tree.h"

namespace vt {

// Whether the request is a page by the default static kinds (DefaultStaticKinds in Measures.h):
// the same answer as PageRule().IsPage, quicker, since a load asks it of every hit.
bool IsDefaultPage(std::string_view request) noexcept;

// What a visit's hits add up to.
struct HitSums {
  int64_t hits = 0;
  int64_t pages = 0;  // by the default static kinds
  int64_t bytes = 0;  // a byte count below 0 adds 0
};

class VisitHits {
 public:
  VisitHits() = default;
  VisitHits(VisitHits&& other) noexcept
      : tree_(std::move(other.tree_)),
        hits_(other.hits_),
        pages_(other.pages_),
        bytes_(other.bytes_) {
    other.ResetSums();
  }
  VisitHits& operator=(VisitHits&& other) noexcept {
    if (this != &other) {
      tree_ = std::move(other.tree_);
      hits_ = other.hits_, pages_ = other.pages_, bytes_ = other.bytes_;
      other.ResetSums();
    }
    return *this;
  }

  bool empty() const { return tree_.empty(); }
  // Every hit in time order.
  template <class F>
  void ForEach(F&& action) const {
    tree_.ForEach(action);
  }
  // Every hit's address in time order, each asked for as it is handed out (B23Tree).
  template <class F>
  void ForEachAddress(F&& take) const {
    tree_.ForEachAddress(take);
  }
  const AHits* First() const { return tree_.First(); }
  template <class Where>
  const AHits* Find(Where&& where) const {
    return tree_.Find(where);
  }
  // The number of hits, counted by a walk.
  size_t CountRecords() const { return tree_.CountRecords(); }
  void PrefetchRoot() const { tree_.PrefetchRoot(); }
  void PrefetchBelowRoot() const { tree_.PrefetchBelowRoot(); }

  // The sums of the hits; nothing when one of them has reached its largest value.
  std::optional<HitSums> Sums() const {
    if (hits_ == kFullCount || bytes_ == kFullBytes) return std::nullopt;
    return HitSums{hits_, pages_, bytes_};
  }

  // The tree itself, for the model's checks and layouts (B23Verify.h).
  const B23Tree<AHits>& Tree() const { return tree_; }

  // Makes Sums() say nothing from now on, for a visit whose span does not hold all its hits (one
  // read from a damaged file): its sums could not tell in which period they lie.
  void ForgetSums() { MarkFull(); }

  // Owns the hit; a hit equal to one already there is dropped (AHits.h). Returns the hit that now
  // stands for it. `pageOf(hit)` tells whether a placed hit is a page by the default static
  // kinds (IsDefaultPage), for a caller that knows it more cheaply.
  template <class PageOf = bool (*)(const AHits&)>
  AHits* Insert(AHits* hit, PageOf&& pageOf = DefaultPageOf) {
    b23detail::Owned<AHits> owned{hit};
    return InsertWith(owned, pageOf);
  }
  // Inserts a candidate hit (B23Tree::InsertWith); it adds to the sums only when it is placed.
  // The hit is told a page or not before it is placed: when that fails (out of memory), the hit is
  // freed and the tree and sums stay as they were.
  template <class C, class PageOf = bool (*)(const AHits&)>
  AHits* InsertWith(C& candidate, PageOf&& pageOf = DefaultPageOf) {
    Placing<C, std::remove_reference_t<PageOf>> placing{candidate, &pageOf};
    AHits* standing = tree_.InsertWith(placing);
    if (placing.placed) Add(1, placing.page ? 1 : 0, BytesOf(*placing.placed));
    return standing;
  }
  // Takes the hits into a visit that has none, in one build rather than an insert each: the
  // same hits and sums as inserting them. They must be in ascending order, no two the same (as a
  // saved project holds them). Takes them over on success; on bad_alloc they are still the
  // caller's and this is left empty.
  template <class PageOf = bool (*)(const AHits&)>
  void BuildInOrder(AHits* const* hits, size_t n, PageOf&& pageOf = DefaultPageOf) {
    HitSums sums;
    for (size_t i = 0; i < n; ++i) {
      sums.pages += pageOf(*hits[i]) ? 1 : 0;
      sums.bytes += BytesOf(*hits[i]);
    }
    tree_ = B23Tree<AHits>::FromSorted(hits, n);
    ResetSums();
    Add(static_cast<int64_t>(n), sums.pages, sums.bytes);
  }
  // Takes over every hit of `other`, which is left empty; a hit equal to one here is dropped.
  // The sums of both add up, less those of the dropped hits: no hit taken over is read again.
  void TakeAll(VisitHits& other) {
    const std::optional<HitSums> taken = other.Sums();
    other.ResetSums();
    if (!taken) MarkFull();
    HitSums dropped;
    try {
      other.tree_.Drain([&](AHits* hit) {
        b23detail::Owned<AHits> owned{hit};
        Placing<b23detail::Owned<AHits>, bool(const AHits&)> placing{owned, nullptr};
        tree_.InsertWith(placing);
        if (placing.same) {
          ++dropped.hits;
          dropped.pages += DefaultPageOf(*placing.same) ? 1 : 0;
          dropped.bytes += BytesOf(*placing.same);
        }
      });
    } catch (...) {
      // Some hits moved, some not: neither side's sums can be told without a walk.
      MarkFull();
      other.MarkFull();
      throw;
    }
    if (taken)
      Add(taken->hits - dropped.hits, taken->pages - dropped.pages, taken->bytes - dropped.bytes);
  }
  // Hands every hit, in time order, to `take`, which owns it from then on; no hits are left.
  template <class F>
  void Drain(F&& take) {
    ResetSums();
    tree_.Drain(take);
  }
  void Clear() {
    ResetSums();
    tree_.Clear();
  }

 private:
  static constexpr uint16_t kFullCount = UINT16_MAX;
  static constexpr uint32_t kFullBytes = UINT32_MAX;

  static bool DefaultPageOf(const AHits& h) noexcept { return IsDefaultPage(h.Request.view()); }
  static int64_t BytesOf(const AHits& h) {
    const int32_t bytes = h.Bytes();
    return bytes > 0 ? bytes : 0;
  }

  // A candidate that remembers the hit it became when it is placed, and whether that is a page
  // (when `pageOf` is given), or the hit it was found the same as when it is dropped.
  template <class C, class PageOf>
  struct Placing {
    C& candidate;
    PageOf* pageOf;
    AHits* placed = nullptr;
    bool page = false;
    const AHits* same = nullptr;
    AHits* Materialize() {
      AHits* hit = candidate.Materialize();
      if (pageOf) {
        try {
          page = (*pageOf)(*hit);
        } catch (...) {
          delete hit;
          throw;
        }
      }
      return placed = hit;
    }
  };
  template <class C, class P>
  friend bool Before(const Placing<C, P>& p, const AHits& h) {
    return Before(p.candidate, h);
  }
  template <class C, class P>
  friend bool Same(const Placing<C, P>& p, const AHits& h) {
    return Same(p.candidate, h);
  }
  template <class C, class P>
  friend void Merge(AHits& existing, Placing<C, P>& p) {
    p.same = &existing;
    Merge(existing, p.candidate);
  }

  // Adds to the sums; a sum that would pass its largest value stays there.
  void Add(int64_t hits, int64_t pages, int64_t bytes) {
    if (hits_ == kFullCount) return;
    if (hits_ + hits >= kFullCount || bytes_ + bytes >= kFullBytes) {
      MarkFull();
      return;
    }
    hits_ = static_cast<uint16_t>(hits_ + hits);
    pages_ = static_cast<uint16_t>(pages_ + pages);
    bytes_ = static_cast<uint32_t>(bytes_ + bytes);
  }
  void MarkFull() { hits_ = kFullCount; }
  void ResetSums() { hits_ = pages_ = 0, bytes_ = 0; }

  B23Tree<AHits> tree_;
  uint16_t hits_ = 0;
  uint16_t pages_ = 0;
  uint32_t bytes_ = 0;
};

template <class F>
void WalkInOrder(const VisitHits& hits, F&& action) {
  hits.ForEach(action);
}
inline AHits* Insert(AHits* hit, VisitHits& hits) {
  return hits.Insert(hit);
}
template <class F>
void DrainInOrder(VisitHits& hits, F&& take) {
  hits.Drain(take);
}
inline size_t CountRecords(const VisitHits& hits) {
  return hits.CountRecords();
}

}  // namespace vt
