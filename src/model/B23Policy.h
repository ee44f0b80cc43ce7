// What a record type gives the 2-3 tree (B23Tree.h), and which of the tree's shortcuts its trees
// take.
//
// A record type T provides, found by argument-dependent lookup:
//   bool Before(const T& a, const T& b), bool After(const T& a, const T& b), bool Same(a, b),
//   void Merge(T& existing, T* incoming)   -- the equality hook; owns and disposes of incoming.
// B23Tree::InsertWith() lets a caller insert a lightweight candidate C that only becomes a T when
// it has to be placed; C provides Before(const C&, const T&), Same(const C&, const T&), Merge(T&
// existing, C&) and T* C::Materialize(). Insert() is InsertWith() on an owned T.
//
// A record type may also ask the tree to keep no two records for which Same holds, however the
// records arrive: it then provides Join(T& kept, T* other) (owns and disposes of other), and its
// candidates int Nearness(const C&, const T& key), which sorts a key against the records the
// candidate is Same with (below 0: the key goes before all of them, above 0: after, 0: the
// candidate is Same with it), and bool Widens(const T& existing, const C&): whether merging the
// candidate changes what existing is Same with. Records are then only ever Same with neighbours in
// the walk (see the joining part of B23Tree).
//
// A record type may give each record a 64-bit hint of its place in the order, by
// `uint64_t OrderHint(const T&)`; with B23Policy::kHints nodes then keep their keys' hints beside
// the key pointers, and a candidate with `int QuickOrder(const C&, uint64_t hint)` can often
// settle a step of the descent without reading the record. QuickOrder's contract: a result below
// 0 means Before holds (and Same does not), above 0 that neither Before nor Same holds, 0 that the
// hint does not tell. A hint must never change while its record is in a tree.
#pragma once

#include <concepts>
#include <cstdint>

namespace vt {

template <class T>
concept HasOrderHint = requires(const T& t) {
  { OrderHint(t) } -> std::same_as<uint64_t>;
};

// Record types whose trees join records that become Same (see the top of this file).
template <class T>
concept JoinsSame = requires(T& kept, T* other) {
  Join(kept, other);
};

// The shortcuts a record type's trees take. Each one keeps the tree's records and their order as
// they would be without it; it only saves time or memory, and a benchmark build can switch each
// off alone (see B23Uses). A record type specialises this next to its own definition, before any
// tree of it is made; the default takes only the one-record form.
template <class T>
struct B23Policy {
  // Nodes keep their keys' OrderHint beside the key pointers (needs OrderHint).
  static constexpr bool kHints = false;
  // Nodes keep versions and the tree an epoch, so that the tree can hand out fingers: places to
  // go on with a search from (FingerAt, MergeFrom). Without them no finger holds.
  static constexpr bool kFingers = false;
  // A full node hands a key through its parent to a sibling with room instead of splitting.
  static constexpr bool kLending = false;
  // A tree of one record holds it without a node (never one with fingers or joins).
  static constexpr bool kLoneForm = true;
};

// The switches of a benchmark build: configuring with -DVANTREL_TREE_OFF=lending (a list; see
// src/model/CMakeLists.txt) defines VT_TREE_OFF_LENDING and takes that shortcut away from every
// record type.
namespace b23switch {
#ifdef VT_TREE_OFF_HINTS
inline constexpr bool kHints = false;
#else
inline constexpr bool kHints = true;
#endif
#ifdef VT_TREE_OFF_FINGERS
inline constexpr bool kFingers = false;
#else
inline constexpr bool kFingers = true;
#endif
#ifdef VT_TREE_OFF_LENDING
inline constexpr bool kLending = false;
#else
inline constexpr bool kLending = true;
#endif
#ifdef VT_TREE_OFF_LONE
inline constexpr bool kLoneForm = false;
#else
inline constexpr bool kLoneForm = true;
#endif
// Shortcuts outside the policies, of the tree's callers and of its helpers.
#ifdef VT_TREE_OFF_PLACE_BATCHES
inline constexpr bool kPlaceBatches = false;  // breakdowns place a batch of visits' hosts at once
#else
inline constexpr bool kPlaceBatches = true;
#endif
#ifdef VT_TREE_OFF_COUNT_TABLE
inline constexpr bool kCountTable = false;  // breakdowns count their first rows in a table
#else
inline constexpr bool kCountTable = true;
#endif
#ifdef VT_TREE_OFF_ASK_AHEAD
inline constexpr bool kAskAhead = false;  // ForEachAhead asks for records ahead of the one handed
#else
inline constexpr bool kAskAhead = true;
#endif
#ifdef VT_TREE_OFF_ASK_ROOT
inline constexpr bool kAskRoot = false;  // PrefetchRoot and PrefetchBelowRoot ask
#else
inline constexpr bool kAskRoot = true;
#endif
#ifdef VT_TREE_OFF_ASK_LINES
inline constexpr bool kAskLines = false;  // the sharded load asks for the next line's texts
#else
inline constexpr bool kAskLines = true;
#endif
#ifdef VT_TREE_OFF_GATHER
inline constexpr bool kGather = false;  // one thread loads a shuffled text's blocks in visit order
#else
inline constexpr bool kGather = true;
#endif
#ifdef VT_TREE_OFF_GATHER_BLOCKS
inline constexpr bool kGatherBlocks = false;  // gathering takes several blocks at a time
#else
inline constexpr bool kGatherBlocks = true;
#endif
#ifdef VT_TREE_OFF_DEAL_BY_HOST
inline constexpr bool kDealByHost = false;  // the sharded load deals lines out unread by host
#else
inline constexpr bool kDealByHost = true;
#endif
#ifdef VT_TREE_OFF_PLACEMENT
inline constexpr bool kPlacement = false;  // a descent's step compares a line's texts once a key
#else
inline constexpr bool kPlacement = true;
#endif
#ifdef VT_TREE_OFF_LAZY_FINGERS
inline constexpr bool kLazyFingers = false;  // a new visit's finger waits while fingers never pay
#else
inline constexpr bool kLazyFingers = true;
#endif
#ifdef VT_TREE_OFF_ONE_MOMENT
inline constexpr bool kOneMoment = false;  // a line placed after its descent seeks no joins
#else
inline constexpr bool kOneMoment = true;
#endif
#ifdef VT_TREE_OFF_DISTINCT_TEXTS
inline constexpr bool kDistinctTexts = false;  // breakdowns by text number texts after the walk
#else
inline constexpr bool kDistinctTexts = true;
#endif
#ifdef VT_TREE_OFF_BUILD_HITS
inline constexpr bool kBuildHits = false;  // Open builds a visit's hit tree whole from its hits
#else
inline constexpr bool kBuildHits = true;
#endif
#ifdef VT_TREE_OFF_READ_INTO_SHARDS
inline constexpr bool kReadIntoShards = false;  // plain text is read into the shards' blocks
#else
inline constexpr bool kReadIntoShards = true;
#endif
#ifdef VT_TREE_OFF_QUICK_LINES
inline constexpr bool kQuickLines = false;  // the combined format reads common lines in one pass
#else
inline constexpr bool kQuickLines = true;
#endif
}  // namespace b23switch

// The shortcuts a tree of T takes: its policy, less what the build switched off.
template <class T>
struct B23Uses {
  static constexpr bool kHints = B23Policy<T>::kHints && b23switch::kHints;
  static constexpr bool kFingers = B23Policy<T>::kFingers && b23switch::kFingers;
  static constexpr bool kLending = B23Policy<T>::kLending && b23switch::kLending;
  // Fingers and joins point at nodes: their trees keep every record in one.
  static constexpr bool kLoneForm =
      B23Policy<T>::kLoneForm && b23switch::kLoneForm && !B23Policy<T>::kFingers && !JoinsSame<T>;

  static_assert(!B23Policy<T>::kHints || HasOrderHint<T>, "hints need OrderHint");
};

}  // namespace vt
