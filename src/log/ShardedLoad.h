// ShardedLoad: loading lines into the visit tree on several threads. Its contract is LogLoader's:
// the tree it leaves holds exactly the visits and hits that feeding the same lines to one
// VisitIndex would leave, in the same order, so a project saved after it is the same file.
//
// Why that holds: a visit's fate depends only on the lines of its own host (the visit order
// compares hosts first, and visits of different hosts never merge), so the hosts are dealt out to
// shards by a hash, and each shard, a tree and a VisitIndex of its own, takes in the lines of its
// own hosts in the order of the text. There are a few shards a thread; each shard is one thread's,
// which takes it while it has lines waiting, so that the shard stays in that processor's cache,
// and a thread with none of its own waiting takes another's: a shard that drew busy hosts does not
// hold the others up.
// Cutting and reading the lines is shared out too: a block of lines is cut into one segment a
// thread, at line ends, and a thread cuts a segment into lines, reads each once in the load's
// format and notes its fields under the shard of its host; a shard takes in a block once every
// segment of it is noted, its own lines segment by segment, so still in the order of the text,
// and one block at a time. With a format that finds a line's host without reading the rest of
// the line, a thread only cuts its segment into lines and deals them out by host, unread, and
// each shard reads its own lines whole: the text is then read from memory on one thread only.
// A line's faults are noted by its number in its segment, and added up once every shard has read
// the block, so that the file's tally is the one a reading in order gives.
// At the end the threads list the shards' visits, each shard a run in the visit order that no two
// shards share a host of, then merge the runs by host, each a range of hosts into its place in
// one list, which is built into the one tree in linear time. Visits already in the tree are first
// dealt out to the shards the same way.
//
// Each block is a run of whole lines; the caller cuts the text at line ends. A line is counted by
// the shard of its host as the format read it, so every line is counted once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "LineFormat.h"
#include "LoadTypes.h"
#include "Text.h"
#include "TextMemo.h"
#include "ZoneClock.h"

namespace vt {

class ShardedLoad {
 public:
  // Takes over the tree's visits and starts `threads` threads (2 or more). With a zone, each
  // shard puts its lines on that zone's clock (VisitIndex::UseZone).
  ShardedLoad(B23Tree<AVisits>& tree, int threads, const ZoneClock* zone = nullptr);
  // Waits for the threads; the visits stay with the shards unless Finish was called.
  ~ShardedLoad();
  ShardedLoad(const ShardedLoad&) = delete;
  ShardedLoad& operator=(const ShardedLoad&) = delete;

  // Hands the shards a run of whole lines: `head` followed by `rest` (the start of the first line
  // was cut off by the block before); waits while every block buffer is still being read. The
  // lines are read as `reading` reads on (its directive lines are taken here, in order), and
  // counted into `tally`, which must last until Settle or Finish.
  void Take(std::string_view head, std::string_view rest, LineReading& reading, SkipTally& tally);

  // The same without a copy of the text: the caller writes the next block's text straight into
  // its room, at least `least` bytes (waiting while every block is still being read), then hands
  // out its first `size` bytes with TakeRoom, a run of whole lines. The room stays the caller's
  // until then; a Room without a TakeRoom after it is handed out by the next Room again.
  std::span<char> Room(size_t least);
  void TakeRoom(size_t size, LineReading& reading, SkipTally& tally);

  // Waits until every line taken is in a shard, and sets `totals` to the counts of the lines
  // taken so far; the load goes on. Throws what a shard's thread threw (running out of memory),
  // once: neither Settle nor Finish throws it again.
  void Settle(LoadStats& totals);

  // Waits until every line taken is in a shard, gives every visit back to the tree and adds the
  // lines' counts to `stats`. Throws what a shard's thread threw (running out of memory), unless
  // Settle did, once the visits are back in the tree.
  void Finish(LoadStats& stats);

  // The blocks handed out so far (each Take hands one or more). Only for the caller that takes.
  uint64_t Handed() const { return handed_; }
  // Of the blocks handed out, the first whose lines a thread's failure left out in part: every
  // line of the blocks before it is in a shard. Handed() when none. Call after Settle.
  uint64_t SoundBlocks();

  // The text of a block, about, and what a reader best asks Room for: small enough that the
  // blocks in flight hold a few tens of megabytes, big enough that a block's segments hold many
  // lines each and the work of handing a block out (a wake of every thread, a turn of the lock
  // for each shard) stays small beside its lines.
  static constexpr size_t kBlockBytes = 4 * kLogReadBlock;

  // The shard of a host: every line and visit of one host has the same.
  static int ShardOf(std::string_view host, int shards);

  // A visit with the hint of its host, as the merge at the end takes them.
  struct HintedVisit {
    AVisits* visit;
    uint64_t hint;
  };

 private:
  struct Shard;
  // A line dealt out by its host alone: where it is in its block's text, and its number among
  // the lines of its segment.
  struct DealtLine {
    size_t at = 0;
    uint32_t size = 0;  // a line too long is marked kMaxLineBytes + 1 long
    uint32_t number = 0;
  };
  struct Block {
    // The text, room[0, size): of whole lines once handed out. The room is kept from block to
    // block; it grows in steps, not the doubling a growing string takes: a text just past the room
    // it had would otherwise hold twice its size for the rest of the load.
    std::unique_ptr<char[]> room;
    size_t capacity = 0, size = 0;
    std::string_view Text() const { return {room.get(), size}; }
    std::vector<size_t> cuts;  // segment s is text[cuts[s], cuts[s + 1]), cut after a line end
    // read[segment]: the fields of the segment's lines in the order of the text, pointing into
    // the text; lines[segment * shards + shard]: where in read[segment] the shard's lines are. One
    // list of fields a segment, not one a shard: each list keeps the room it once needed.
    std::vector<std::vector<LineFields>> read;
    std::vector<std::vector<uint32_t>> lines;
    // With a format that finds a line's host alone (byHost), the lines are dealt out unread
    // instead: dealt[segment * shards + shard] are the shard's lines of the segment, which the
    // shard reads on its own thread, and notes[segment * shards + shard] the faults it found.
    bool byHost = false;
    std::vector<std::vector<DealtLine>> dealt;
    std::vector<SkipTally> notes;
    int unsplit = 0;                    // segments whose lines are not noted yet
    int readers = 0;                    // shards yet to read it
    std::vector<LineFormatPtr> starts;  // the format in effect at each segment's start
    std::vector<LineScratch> scratch;   // the texts the format made, a segment each
    std::vector<SkipTally> tallies;     // a segment each, with its notes once it is read
    SkipTally* tally = nullptr;         // the file's, which the segments' add up to in order
  };

  void TakeBlock(std::string_view head, std::string_view rest, LineReading& reading,
                 SkipTally& tally);
  Block& FreeBlock();
  void Start(Block& block, LineReading& reading) const;
  void DealOut(B23Tree<AVisits>& tree);
  struct ThreadTexts;
  void Work(size_t thread);
  void Noted(uint64_t block);
  void PushReady(size_t shard);
  size_t PopReady(size_t thread);
  void Cut(Block& block) const;
  void Split(Block& block, size_t segment) const;
  void Deal(Block& block, size_t segment) const;
  void AddUpTallies();
  void Stop();
  std::exception_ptr CountInto(LoadStats& stats) const;
  void GatherInto(B23Tree<AVisits>& tree);
  void PlanPieces() noexcept;
  void MergePiece(size_t piece) noexcept;
  bool BuildMerged(B23Tree<AVisits>& tree, B23NodeStock<AVisits>& stock);

  B23Tree<AVisits>& tree_;
  std::optional<ZoneClock> zone_;
  const size_t segments_;  // of a block: one a thread
  std::vector<std::unique_ptr<Shard>> shards_;
  // A pool of texts a thread: the shards a thread reads share the copies of texts that the lines
  // of many hosts have (requests, referrers, agents), instead of keeping one each, and which of
  // its request texts are pages.
  // Each on cache lines of its own: a thread writes its memo's last answer at every line.
  struct alignas(64) ThreadTexts {
    TextPool pool;
    TextMemo pages;
  };
  std::vector<std::unique_ptr<ThreadTexts>> texts_;
  std::vector<std::thread> threads_;

  // Everything below is guarded by lock_.
  std::mutex lock_;
  std::condition_variable filled_;   // there is work, or the load closes
  std::condition_variable emptied_;  // a block has been read by every shard
  std::vector<Block> blocks_;        // a ring: block i is blocks_[i % size]
  uint64_t handed_ = 0;              // blocks handed out so far
  uint64_t tallied_ = 0;             // blocks whose tallies were added to their files'
  uint64_t splitsTaken_ = 0;         // segments taken to note, block by block: block i / segments_
  uint64_t unread_ = 0;              // shard reads of blocks handed out still to do
  // Shards whose next block is noted, and that nobody reads, a ring a thread: shard s is thread
  // s % threads's, which reads it while it has any of its own, so that a shard's tree, its index
  // and the texts it interns stay in one processor's cache and pool; a thread without any takes
  // the first of the thread with most waiting. Each ring has room for every shard of its thread
  // (each is in it at most once), made at the start, so that a thread never allocates for it.
  struct ReadyRing {
    std::vector<size_t> shards;
    size_t front = 0, count = 0;
  };
  std::vector<ReadyRing> ready_;
  size_t readyCount_ = 0;            // in all the rings
  uint64_t firstLost_ = UINT64_MAX;  // see SoundBlocks
  size_t listed_ = 0;                // shards taken to list at the end
  size_t listedDone_ = 0;            // shards listed
  bool planned_ = false;             // the pieces of the merge are planned (PlanPieces)
  size_t piecesTaken_ = 0;           // pieces taken to merge
  // The merge at the end, in pieces (PlanPieces): piece p holds, of shard s, the visits from
  // cuts_[p * shards + s] up to cuts_[(p + 1) * shards + s] of its sorted ones, and goes to
  // merged_ from pieceStarts_[p]. Written by the planner before planned_, then each piece by the
  // thread that merges it; read once the threads have ended.
  std::vector<size_t> cuts_, pieceStarts_;
  std::vector<HintedVisit> merged_;
  std::exception_ptr splitFailure_;  // no room to note a segment's lines
  std::condition_variable settled_;  // every block handed out has been read by every shard
  bool closing_ = false;
  bool finished_ = false;
  bool failureTold_ = false;  // Settle has thrown the failure
};

}  // namespace vt
