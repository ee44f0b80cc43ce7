#include "ShardedLoad.h"

#include <algorithm>
#include <bit>
#include <new>

#include "LineCutter.h"
#include "Prefetch.h"
#include "Text.h"
#include "VisitIndex.h"

namespace vt {
namespace {

// Blocks in flight: enough for the shards that read fastest to run a few blocks ahead of the
// slowest without letting the text pile up.
constexpr size_t kBlocksInFlight = 3;

// Shards a thread: enough that the busiest hosts, dealt out by a hash, spread over the threads;
// few enough that what each shard keeps of its own (a host table, a cache of places) stays small.
constexpr int kShardsPerThread = 4;
constexpr int kMostShards = 256;
// Pieces of the merge at the end a thread: a few, so that a thread the machine holds up a while
// leaves its share to the others.
constexpr size_t kPiecesPerThread = 3;

int ShardsFor(int threads) {
  return std::max(threads, std::min(threads * kShardsPerThread, kMostShards));
}

// Deals the sorted records of a tree walk out by shard, keeping each shard's share in order:
// shares[s] is the sorted run of shard s.
std::vector<std::vector<AVisits*>> Share(const std::vector<AVisits*>& all, size_t shards) {
  std::vector<size_t> counts(shards, 0);
  std::vector<int> owner(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    owner[i] = ShardedLoad::ShardOf(all[i]->Host.view(), static_cast<int>(shards));
    ++counts[owner[i]];
  }
  std::vector<std::vector<AVisits*>> shares(shards);
  for (size_t s = 0; s < shards; ++s) shares[s].reserve(counts[s]);
  for (size_t i = 0; i < all.size(); ++i) shares[owner[i]].push_back(all[i]);
  return shares;
}

}  // namespace

// On cache lines of its own: its thread writes its counts at every line.
struct alignas(64) ShardedLoad::Shard {
  Shard(int n, int count, const ZoneClock* z) : number(n), shards(count), zone(z) {}
  int number, shards;
  const ZoneClock* zone;  // the load's, copied into the index
  B23Tree<AVisits> tree;
  std::unique_ptr<VisitIndex> index;  // over `tree`, made by the first thread to read for it
  uint64_t next = 0;                  // the next block to read
  LoadStats stats;
  std::exception_ptr failure;  // what the thread threw; the shard then reads on without adding
  bool lossNoted = false;      // the block of the failure is in firstLost_

  // The visits once the shard is done, in the visit order, in its tree's own nodes, and the
  // nodes left over.
  B23Chain<AVisits> run;
  B23NodeStock<AVisits> spare;
  LineScratch scratch;  // for the line being read, with dealt lines

  // The shard's own lines of the block, segment by segment: in the order of the text. Their
  // texts are interned in `texts`, the reading thread's, which `pages` says the pages of.
  void Read(Block& block, size_t segments, TextPool& texts, TextMemo& pages) {
    if (!index && !failure) {
      try {
        // A shard meets its share of the hosts: together the shards keep the places of one
        // index (a cache's size is a power of two: the share is rounded down to one, not up).
        const size_t share = std::bit_floor(VisitIndex::kPlacesKept / size_t(shards));
        index = std::make_unique<VisitIndex>(tree, share);
        if (zone) index->UseZone(*zone);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (index) index->InternTextsIn(texts, pages);
    for (size_t segment = 0; segment < segments; ++segment) {
      if (block.byHost) {
        ReadDealt(block, segment);
        continue;
      }
      const std::vector<LineFields>& read = block.read[segment];
      const std::vector<uint32_t>& lines = block.lines[segment * shards + number];
      for (size_t i = 0; i < lines.size(); ++i) {
        // Another thread read the lines, so they are in its cache: the fields of the next one
        // and the texts they point to are asked for while this one is added.
        if (b23switch::kAskLines && i + 1 < lines.size()) {
          const LineFields& next = read[lines[i + 1]];
          Prefetch(&next);
          Prefetch(next.host.data());
          Prefetch(next.request.data());
          Prefetch(next.agent.data());
        }
        Line(read[lines[i]]);
      }
    }
  }

  // The lines dealt to the shard unread: read here, on the thread that adds them, so that
  // their text is read from memory once; their faults are noted by their numbers. A format that
  // finds hosts alone takes no directives: it reads each line as a reading of it would.
  void ReadDealt(Block& block, size_t segment) {
    const std::vector<DealtLine>& lines = block.dealt[segment * size_t(shards) + size_t(number)];
    SkipTally& notes = block.notes[segment * size_t(shards) + size_t(number)];
    notes = SkipTally();
    const LineFormat& format = *block.starts[segment];
    const char* text = block.room.get();
    // Another thread cut the lines: each is asked for whole a couple of lines ahead, since the
    // shard's lines lie apart in the text and the processor's own prefetching starts late.
    constexpr size_t kAhead = 2, kCacheLine = 64, kAskedLineBytes = 1024;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (b23switch::kAskLines && i + kAhead < lines.size()) {
        const DealtLine& next = lines[i + kAhead];
        const size_t size = std::min<size_t>(next.size, kAskedLineBytes);
        for (size_t at = 0; at < size; at += kCacheLine) Prefetch(text + next.at + at);
      }
      const DealtLine& dealt = lines[i];
      scratch.Clear();
      const LineFields fields = ReadCutLine(format, {text + dealt.at, dealt.size}, scratch);
      notes.NoteAt(dealt.number, fields.fault);
      Line(fields);
    }
  }

  // After a failure the shard counts nothing more, as a load on one thread stops at the line it
  // failed in.
  void Line(const LineFields& line) {
    if (failure) return;
    try {
      index->Load(line, stats);
    } catch (...) {
      failure = std::current_exception();
    }
  }

  // Done by the threads once every block is read, so that the shards do it side by side: the
  // index goes (its texts stay with the visits that use them), the tree is taken apart into the
  // run, which needs no memory of its own, and the spare nodes are made as many as a tree of the
  // run takes: the merge of the runs takes its nodes from them (GatherInto), and they are made and
  // first touched here, on every thread at once, not one by one as the merge waits. When there is
  // no room for them, the merge finds out.
  // With room for it, the run is then laid out in `sorted`, where the threads can merge it piece
  // by piece (MergePiece); its nodes join the spare ones.
  void List() noexcept {
    if (listed) return;
    listed = true;
    index.reset();
    tree.Unbuild(run, spare);
    size_t need = 0;
    try {
      need = B23Tree<AVisits>::NodesFor(run.size());
      sorted.reserve(run.size());
    } catch (const std::bad_alloc&) {
      try {
        spare.Reserve(need);
      } catch (const std::bad_alloc&) {
      }
      return;
    }
    while (!run.empty()) {
      const uint64_t hint = run.FrontHint();
      sorted.push_back({run.Pop(spare), hint});
    }
    // The tree's own nodes are the spare ones now; what the merged tree takes no more of goes
    // here, on every thread at once, not one by one after the merge.
    try {
      spare.Reserve(need);
    } catch (const std::bad_alloc&) {
    }
    while (spare.size() > need) delete spare.Take();
    // And they are listed, each made new here: the merged tree is built of them in the order of
    // the list, each asked for ahead (BuildMerged), not by following the stock's links one
    // node after another.
    try {
      nodes.reserve(spare.size());
    } catch (const std::bad_alloc&) {
      return;
    }
    while (spare.size() > 0) nodes.push_back(spare.Take());
  }

  // The visits of `sorted` back in the run, for a merge on one thread, in nodes of `nodes`: the
  // run takes no more than laying it out gave to the spare ones.
  void Unlay(B23NodeStock<AVisits>& nodes) noexcept {
    for (const HintedVisit& v : sorted) run.Append(v.visit, v.hint, nodes);
    sorted.clear();
  }

  ~Shard() {
    for (const HintedVisit& v : sorted) delete v.visit;
    for (B23Node<AVisits>* n : nodes) delete n;
  }

  bool listed = false;
  std::vector<HintedVisit> sorted;       // the shard's visits in order, once listed with room
  std::vector<B23Node<AVisits>*> nodes;  // its spare nodes, once listed with room
};

namespace {

// Whether visit a sorts before visit b, of another shard: the host decides.
bool HostBefore(const ShardedLoad::HintedVisit& a, const ShardedLoad::HintedVisit& b) {
  if (a.hint != b.hint) return a.hint < b.hint;
  return CompareText(a.visit->Host, b.visit->Host) < 0;
}

}  // namespace

int ShardedLoad::ShardOf(std::string_view host, int shards) {
  if (host.empty()) return 0;  // a line without one is only counted; its view may have no bytes
  // The hash's own low bits are not spread (it is never 0 by a fixed bit): mix every bit into
  // the top ones and take the shard from those.
  uint64_t mixed = (HashBytes(host) * 0x9E3779B97F4A7C15u) >> 32;
  return static_cast<int>((mixed * static_cast<uint64_t>(shards)) >> 32);
}

ShardedLoad::ShardedLoad(B23Tree<AVisits>& tree, int threads, const ZoneClock* zone)
    : tree_(tree), segments_(static_cast<size_t>(threads)), blocks_(kBlocksInFlight) {
  if (zone) zone_ = *zone;
  const int shards = ShardsFor(threads);
  for (int s = 0; s < shards; ++s)
    shards_.push_back(std::make_unique<Shard>(s, shards, zone_ ? &*zone_ : nullptr));
  ready_.resize(static_cast<size_t>(threads));
  for (int s = 0; s < shards; ++s) ready_[size_t(s % threads)].shards.push_back(0);
  for (int t = 0; t < threads; ++t) texts_.push_back(std::make_unique<ThreadTexts>());
  DealOut(tree);
  try {
    threads_.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this, t] { Work(size_t(t)); });
  } catch (...) {
    Stop();
    GatherInto(tree_);
    throw;
  }
}

ShardedLoad::~ShardedLoad() {
  Stop();
  if (!finished_) GatherInto(tree_);
}

// The tree's visits become the shards' trees; the tree is left empty. Done before any thread
// starts, so the threads find their trees made.
void ShardedLoad::DealOut(B23Tree<AVisits>& tree) {
  if (tree.empty()) return;
  std::vector<AVisits*> all;
  all.reserve(tree.CountRecords());
  tree.ForEach([&](const AVisits& v) { all.push_back(const_cast<AVisits*>(&v)); });
  auto shares = Share(all, shards_.size());
  std::vector<B23Tree<AVisits>> trees;
  for (auto& share : shares)
    trees.push_back(B23Tree<AVisits>::FromSorted(share.data(), share.size()));
  // Every record now has a shard tree: release the old nodes alone.
  tree.Drain([](AVisits*) {});
  for (size_t s = 0; s < shards_.size(); ++s) shards_[s]->tree = std::move(trees[s]);
}

// A thread's work, best first: noting the lines of a segment (every shard waits for every
// segment of a block), reading a block for a shard whose next block is noted, and at the end
// listing shards' visits.
void ShardedLoad::Work(size_t thread) {
  ThreadTexts& texts = *texts_[thread];
  std::unique_lock<std::mutex> hold(lock_);
  const size_t ring = blocks_.size();
  for (;;) {
    if (splitsTaken_ < handed_ * segments_) {
      const uint64_t task = splitsTaken_++;
      const uint64_t number = task / segments_;
      Block& block = blocks_[number % ring];
      hold.unlock();
      std::exception_ptr failure;
      try {
        Split(block, task % segments_);
      } catch (...) {
        failure = std::current_exception();  // the segment's lines are lost to every shard
      }
      hold.lock();
      if (failure) {
        if (!splitFailure_) splitFailure_ = failure;
        firstLost_ = std::min(firstLost_, number);
      }
      if (--block.unsplit == 0) Noted(number);
      continue;
    }
    if (readyCount_ > 0) {
      Shard& shard = *shards_[PopReady(thread)];
      Block& block = blocks_[shard.next % ring];
      hold.unlock();
      shard.Read(block, segments_, texts.pool, texts.pages);
      hold.lock();
      if (shard.failure && !shard.lossNoted) {
        shard.lossNoted = true;
        firstLost_ = std::min(firstLost_, shard.next);
      }
      if (--block.readers == 0) {
        AddUpTallies();
        emptied_.notify_one();
      }
      if (++shard.next < handed_ && blocks_[shard.next % ring].unsplit == 0) {
        PushReady(static_cast<size_t>(shard.number));
        filled_.notify_one();
      }
      if (--unread_ == 0) {
        settled_.notify_all();
        if (closing_) filled_.notify_all();
      }
      continue;
    }
    if (closing_ && unread_ == 0) break;
    filled_.wait(hold);
  }
  while (listed_ < shards_.size()) {
    Shard& shard = *shards_[listed_++];
    hold.unlock();
    shard.List();
    hold.lock();
    if (++listedDone_ < shards_.size()) continue;
    hold.unlock();
    PlanPieces();
    hold.lock();
    planned_ = true;
    filled_.notify_all();
  }
  filled_.wait(hold, [&] { return planned_; });
  while (piecesTaken_ + 1 < pieceStarts_.size()) {
    const size_t piece = piecesTaken_++;
    hold.unlock();
    MergePiece(piece);
    hold.lock();
  }
}

// Cuts the merge of the shards' visits into pieces that threads merge side by side: each piece is
// a range of hosts, cut at hosts of the biggest shard (the hosts are spread over the shards by a
// hash, so its share of a range is about every shard's), and covers the visits of those hosts in
// every shard; its place in the merged order is the sum of the visits before it in each shard.
// Planned when every shard is listed, by the thread that listed the last; no pieces when a shard
// had no room to lay its visits out, or there is no room for the merged order.
void ShardedLoad::PlanPieces() noexcept {
  const size_t shards = shards_.size();
  size_t total = 0, biggest = 0;
  for (size_t s = 0; s < shards; ++s) {
    const Shard& shard = *shards_[s];
    if (!shard.run.empty()) return;
    total += shard.sorted.size();
    if (shard.sorted.size() > shards_[biggest]->sorted.size()) biggest = s;
  }
  const size_t pieces = std::min(segments_ * kPiecesPerThread, total);
  if (pieces < 2 || shards > size_t(kMostShards))
    return;  // MergePiece keeps a shard's range on its stack
  try {
    merged_.resize(total);
    pieceStarts_.resize(pieces + 1);
    cuts_.resize((pieces + 1) * shards);
  } catch (const std::bad_alloc&) {
    merged_.clear();
    pieceStarts_.clear();
    return;
  }
  const std::vector<HintedVisit>& keys = shards_[biggest]->sorted;
  for (size_t p = 0; p <= pieces; ++p) {
    size_t start = 0;
    for (size_t s = 0; s < shards; ++s) {
      const std::vector<HintedVisit>& sorted = shards_[s]->sorted;
      size_t cut = sorted.size();
      if (p == 0) {
        cut = 0;
      } else if (p < pieces) {
        const HintedVisit& key = keys[keys.size() * p / pieces];
        cut = std::lower_bound(sorted.begin(), sorted.end(), key, HostBefore) - sorted.begin();
      }
      cuts_[p * shards + s] = cut;
      start += cut;
    }
    pieceStarts_[p] = start;
  }
}

// Merges one piece of the shards' visits into its place in merged_: a shard goes on giving
// visits while they sort before every other shard's next, so a host's visits come in one go.
void ShardedLoad::MergePiece(size_t piece) noexcept {
  const size_t shards = shards_.size();
  struct Range {
    const HintedVisit *at, *end;
  };
  Range ranges[kMostShards];
  size_t heap[kMostShards];
  size_t count = 0;
  for (size_t s = 0; s < shards; ++s) {
    const HintedVisit* data = shards_[s]->sorted.data();
    const Range r{data + cuts_[piece * shards + s], data + cuts_[(piece + 1) * shards + s]};
    if (r.at == r.end) continue;
    ranges[count] = r;
    heap[count] = count;
    ++count;
  }
  auto after = [&](size_t a, size_t b) { return HostBefore(*ranges[b].at, *ranges[a].at); };
  std::make_heap(heap, heap + count, after);
  HintedVisit* out = merged_.data() + pieceStarts_[piece];
  while (count > 0) {
    std::pop_heap(heap, heap + count, after);
    Range& r = ranges[heap[count - 1]];
    const HintedVisit* front = count > 1 ? ranges[heap[0]].at : nullptr;
    do {
      *out++ = *r.at++;
    } while (r.at != r.end && (!front || HostBefore(*r.at, *front)));
    if (r.at == r.end)
      --count;
    else
      std::push_heap(heap, heap + count, after);
  }
}

// Every segment of the block is noted: the shards waiting for it may read it.
void ShardedLoad::Noted(uint64_t block) {
  for (auto& shard : shards_)
    if (shard->next == block) PushReady(static_cast<size_t>(shard->number));
  filled_.notify_all();
}

// The tallies of the blocks every shard has read are added to their files' in the order of the
// text, each segment's with the notes of its shards. Called as a block's last reader ends, before
// the block may be handed out again; shards read the blocks in order, so the blocks before it
// are read too.
void ShardedLoad::AddUpTallies() {
  const size_t ring = blocks_.size();
  const size_t shards = shards_.size();
  while (tallied_ < handed_) {
    Block& b = blocks_[tallied_ % ring];
    if (b.unsplit != 0 || b.readers != 0) break;
    for (size_t segment = 0; segment < segments_; ++segment) {
      SkipTally& t = b.tallies[segment];
      if (b.byHost)
        for (size_t s = 0; s < shards; ++s) t.Merge(b.notes[segment * shards + s]);
      b.tally->Append(t);
    }
    ++tallied_;
  }
}

void ShardedLoad::PushReady(size_t shard) {
  ReadyRing& ring = ready_[shard % ready_.size()];
  ring.shards[(ring.front + ring.count++) % ring.shards.size()] = shard;
  ++readyCount_;
}

// A shard of the thread's own, or else one of the thread with most waiting. Some ring has one.
size_t ShardedLoad::PopReady(size_t thread) {
  ReadyRing* ring = &ready_[thread];
  if (ring->count == 0)
    for (ReadyRing& other : ready_)
      if (other.count > ring->count) ring = &other;
  const size_t shard = ring->shards[ring->front];
  ring->front = (ring->front + 1) % ring->shards.size();
  --ring->count;
  --readyCount_;
  return shard;
}

uint64_t ShardedLoad::SoundBlocks() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::min(firstLost_, handed_);
}

void ShardedLoad::Take(std::string_view head, std::string_view rest, LineReading& reading,
                       SkipTally& tally) {
  // A long run goes in blocks of about kBlockBytes, of about equal size, each cut after a line
  // end, so that the blocks in flight hold little text however much the caller hands over at once;
  // a run of about a block stays whole.
  size_t blocks = (head.size() + rest.size() + kBlockBytes / 2) / kBlockBytes;
  for (; blocks > 1; --blocks) {
    const size_t want = (head.size() + rest.size()) / blocks;
    if (want <= head.size()) break;
    size_t end = rest.find_last_of("\r\n", want - head.size() - 1);
    if (end == std::string_view::npos) break;  // one long line: it goes whole
    TakeBlock(head, rest.substr(0, end + 1), reading, tally);
    head = {};
    rest.remove_prefix(end + 1);
  }
  TakeBlock(head, rest, reading, tally);
}

void ShardedLoad::TakeBlock(std::string_view head, std::string_view rest, LineReading& reading,
                            SkipTally& tally) {
  const std::span<char> room = Room(head.size() + rest.size());
  std::copy(head.begin(), head.end(), room.data());
  std::copy(rest.begin(), rest.end(), room.data() + head.size());
  TakeRoom(head.size() + rest.size(), reading, tally);
}

// The block to hand out next, once no shard reads it any more: it is the caller's until it is
// handed out.
ShardedLoad::Block& ShardedLoad::FreeBlock() {
  std::unique_lock<std::mutex> hold(lock_);
  Block& block = blocks_[handed_ % blocks_.size()];
  emptied_.wait(hold, [&] { return block.readers == 0; });
  return block;
}

std::span<char> ShardedLoad::Room(size_t least) {
  Block& block = FreeBlock();
  if (least > block.capacity) {
    constexpr size_t kStep = size_t(64) << 10;
    const size_t capacity = (least + kStep - 1) / kStep * kStep;
    block.room.reset();  // its text is no more: the old room goes before the new one is taken
    block.capacity = 0;
    block.room = std::make_unique_for_overwrite<char[]>(capacity);
    block.capacity = capacity;
  }
  return {block.room.get(), block.capacity};
}

void ShardedLoad::TakeRoom(size_t size, LineReading& reading, SkipTally& tally) {
  Block& block = blocks_[handed_ % blocks_.size()];  // the caller's since Room
  block.size = size;
  Cut(block);
  Start(block, reading);
  if (block.byHost) {
    block.dealt.resize(segments_ * shards_.size());
    block.notes.resize(segments_ * shards_.size());
  } else {
    block.read.resize(segments_);
    block.lines.resize(segments_ * shards_.size());
  }
  block.tally = &tally;
  {
    std::lock_guard<std::mutex> hold(lock_);
    block.unsplit = static_cast<int>(segments_);
    block.readers = static_cast<int>(shards_.size());
    unread_ += shards_.size();
    ++handed_;
  }
  filled_.notify_all();
}

// Cuts the block into one segment a thread, of about equal size, each just after a line end (the
// text ends with one). A pair CR LF may be cut between its bytes: the LF then ends an empty line,
// which no line rule counts.
void ShardedLoad::Cut(Block& block) const {
  const size_t segments = segments_;
  const char* data = block.room.get();
  const size_t n = block.size;
  block.cuts.resize(segments + 1);
  block.cuts[0] = 0;
  for (size_t s = 1; s < segments; ++s) {
    size_t at = std::max(s * n / segments, block.cuts[s - 1]);
    while (at > block.cuts[s - 1] && at < n && data[at - 1] != '\n' && data[at - 1] != '\r') ++at;
    block.cuts[s] = at;
  }
  block.cuts[segments] = n;
}

// The format each segment starts in: the directive lines before it are taken in order, here, so
// that the threads read the segments side by side. A format without directives needs no look.
void ShardedLoad::Start(Block& block, LineReading& reading) const {
  const LineFormat& format = *reading.Format();
  block.byHost = b23switch::kDealByHost && format.FindsHostAlone() && !format.TakesDirectives();
  block.starts.resize(segments_);
  block.scratch.resize(segments_);
  block.tallies.resize(segments_);
  const std::string_view text = block.Text();
  for (size_t s = 0; s < segments_; ++s) {
    block.starts[s] = reading.Format();
    if (!reading.Format()->TakesDirectives()) continue;
    const size_t end = block.cuts[s + 1];
    for (size_t at = block.cuts[s]; at < end;) {
      if (text[at] == '#' && (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r')) {
        size_t stop = std::min(text.find_first_of("\r\n", at), end);
        std::string_view line = text.substr(at, stop - at);
        if (!IsTooLong(line)) reading.Directive(line);
        at = stop;
      } else {
        size_t next = text.find('#', at + 1);
        at = next == std::string_view::npos ? end : next;
      }
    }
  }
}

// Cuts one segment into lines and reads them, noting each line's fields under the shard of its
// host, so that no shard reads the lines of the others.
void ShardedLoad::Split(Block& block, size_t segment) const {
  if (block.byHost) {
    Deal(block, segment);
    return;
  }
  const int shards = static_cast<int>(shards_.size());
  std::vector<LineFields>& read = block.read[segment];
  std::vector<uint32_t>* lists = &block.lines[segment * shards_.size()];
  read.clear();
  for (int s = 0; s < shards; ++s) lists[s].clear();
  const size_t from = block.cuts[segment];
  LineReading reading(block.starts[segment]);
  LineScratch& scratch = block.scratch[segment];
  scratch.Clear();
  SkipTally& tally = block.tallies[segment];
  tally = SkipTally();
  LineCutter cutter;  // the segment ends with a line end: nothing is carried out of it
  cutter.Cut(block.Text().substr(from, block.cuts[segment + 1] - from), [&](std::string_view line) {
    if (line.empty()) return;
    LineFields fields = ReadCutLine(reading, line, scratch);
    tally.Note(fields.fault);
    if (fields.fault == LineFault::Directive) return;
    read.push_back(fields);
    lists[ShardOf(fields.host, shards)].push_back(static_cast<uint32_t>(read.size() - 1));
  });
}

// Cuts one segment into lines and deals each out, unread, to the shard of its host as the format
// finds it alone; a line too long goes to the first shard, which counts it. The segment's tally
// counts the lines; their faults come from the shards.
void ShardedLoad::Deal(Block& block, size_t segment) const {
  const int shards = static_cast<int>(shards_.size());
  std::vector<DealtLine>* lists = &block.dealt[segment * shards_.size()];
  for (int s = 0; s < shards; ++s) lists[s].clear();
  const LineFormat& format = *block.starts[segment];
  SkipTally& tally = block.tallies[segment];
  tally = SkipTally();
  const char* text = block.room.get();
  const size_t from = block.cuts[segment];
  LineCutter cutter;  // the segment ends with a line end: every line is a view into the text
  cutter.Cut(block.Text().substr(from, block.cuts[segment + 1] - from), [&](std::string_view line) {
    if (line.empty()) return;
    ++tally.lines;
    const bool tooLong = IsTooLong(line);
    const int shard = tooLong ? 0 : ShardOf(format.HostOf(line), shards);
    lists[shard].push_back({static_cast<size_t>(line.data() - text),
                            static_cast<uint32_t>(tooLong ? kMaxLineBytes + 1 : line.size()),
                            static_cast<uint32_t>(tally.lines)});
  });
}

void ShardedLoad::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  filled_.notify_all();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

// The shards' counts added to `stats`, and the first failure of a thread. Called with every
// block read (the lock held, or the threads ended), so that the shards' counts stand still.
std::exception_ptr ShardedLoad::CountInto(LoadStats& stats) const {
  std::exception_ptr failure;
  for (const auto& shard : shards_) {
    stats.read += shard->stats.read;
    stats.added += shard->stats.added;
    stats.skipped += shard->stats.skipped;
    stats.unzoned += shard->stats.unzoned;
    if (!failure) failure = shard->failure;
  }
  return failure ? failure : splitFailure_;
}

void ShardedLoad::Settle(LoadStats& totals) {
  std::unique_lock<std::mutex> hold(lock_);
  settled_.wait(hold, [&] { return unread_ == 0; });
  totals = LoadStats();
  std::exception_ptr failure = CountInto(totals);
  if (!failure || failureTold_) return;
  failureTold_ = true;
  std::rethrow_exception(failure);
}

void ShardedLoad::Finish(LoadStats& stats) {
  Stop();
  std::exception_ptr failure = CountInto(stats);
  finished_ = true;
  GatherInto(tree_);
  if (failure && !failureTold_) std::rethrow_exception(failure);
}

// Merges the shards' runs by host into `tree`, which is empty; the shards are left empty. The
// threads have ended: shards they did not list (none started) are listed here. Every node of the
// merged tree is at hand before the merge starts (the shards' spare ones and new ones), so that
// running out of memory changes nothing; the nodes the runs give back as they go are freed at the
// end, so the load ends holding little more than the one tree.
void ShardedLoad::GatherInto(B23Tree<AVisits>& tree) {
  for (auto& shard : shards_) shard->List();
  texts_.clear();                      // the texts stay with the visits that use them
  std::vector<Block>().swap(blocks_);  // every line is read: the text goes before the merge
  B23NodeStock<AVisits> stock;
  for (auto& shard : shards_) stock.Splice(shard->spare);
  if (!merged_.empty() && BuildMerged(tree, stock)) return;
  std::vector<HintedVisit>().swap(merged_);
  size_t total = 0;
  for (auto& shard : shards_) {
    for (B23Node<AVisits>* n : shard->nodes) stock.Give(n);
    shard->nodes.clear();
    shard->Unlay(stock);
    total += shard->run.size();
  }
  std::vector<size_t> heap;  // the shards with visits left, least first visit on top
  try {
    stock.Reserve(B23Tree<AVisits>::NodesFor(total));
    heap.reserve(shards_.size());
  } catch (const std::bad_alloc&) {
    // No room to build in one go: hand the visits over one at a time (an insertion of a visit
    // of a new host never merges, so this keeps every visit too).
    stock.Release();
    for (auto& shard : shards_)
      while (!shard->run.empty()) tree.Insert(shard->run.Pop(stock));
    return;
  }
  for (size_t s = 0; s < shards_.size(); ++s)
    if (!shards_[s]->run.empty()) heap.push_back(s);
  // Whether shard a's next visit sorts after shard b's: no two shards share a host, so the
  // host decides.
  auto after = [&](size_t a, size_t b) {
    const B23Chain<AVisits>& x = shards_[a]->run;
    const B23Chain<AVisits>& y = shards_[b]->run;
    if (x.FrontHint() != y.FrontHint()) return x.FrontHint() > y.FrontHint();
    return CompareText(x.Front()->Host, y.Front()->Host) > 0;
  };
  std::make_heap(heap.begin(), heap.end(), after);
  size_t current = 0;  // the shard with the least next visit, out of the heap
  auto least = [&] {
    std::pop_heap(heap.begin(), heap.end(), after);
    current = heap.back();
    heap.pop_back();
  };
  if (!heap.empty()) least();
  // A shard goes on giving visits while they sort before every other shard's next: one
  // comparison a visit, and a host's visits come in one go.
  auto next = [&] {
    B23Chain<AVisits>& run = shards_[current]->run;
    uint64_t hint = run.FrontHint();
    AVisits* visit = run.Pop(stock);
    if (run.empty()) {
      if (!heap.empty()) least();
    } else if (!heap.empty() && after(current, heap.front())) {
      heap.push_back(current);
      std::push_heap(heap.begin(), heap.end(), after);
      least();
    }
    return std::pair<AVisits*, uint64_t>(visit, hint);
  };
  tree = B23Tree<AVisits>::FromInOrder(total, next, stock);
}

// The tree of the merged pieces, its nodes from `stock`; false, changing nothing, when there is
// no room for them.
bool ShardedLoad::BuildMerged(B23Tree<AVisits>& tree, B23NodeStock<AVisits>& stock) {
  size_t listed = 0;
  for (const auto& shard : shards_) listed += shard->nodes.size();
  try {
    const size_t need = B23Tree<AVisits>::NodesFor(merged_.size());
    if (need > listed) stock.Reserve(need - listed);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t at = 0;
  auto next = [&] {
    const HintedVisit& v = merged_[at++];
    return std::pair<AVisits*, uint64_t>(v.visit, v.hint);
  };
  // The shards' listed nodes in turn, then the stock's.
  constexpr size_t kAhead = 8;
  size_t shard = 0, taken = 0;
  auto make = [&] {
    while (shard < shards_.size() && taken == shards_[shard]->nodes.size()) {
      ++shard;
      taken = 0;
    }
    if (shard == shards_.size()) return stock.Take();
    const std::vector<B23Node<AVisits>*>& nodes = shards_[shard]->nodes;
    if (taken + kAhead < nodes.size()) Prefetch(nodes[taken + kAhead]);
    return nodes[taken++];
  };
  tree = B23Tree<AVisits>::FromInOrderOf(merged_.size(), next, make);
  for (size_t s = 0; s < shards_.size(); ++s) {
    Shard& done = *shards_[s];
    done.sorted.clear();  // the tree holds them now
    // What the tree did not take goes with the stock.
    const size_t used = s < shard ? done.nodes.size() : s == shard ? taken : 0;
    for (size_t i = used; i < done.nodes.size(); ++i) stock.Give(done.nodes[i]);
    done.nodes.clear();
  }
  std::vector<HintedVisit>().swap(merged_);
  return true;
}

}  // namespace vt
