#include "ShardedLoad.h"

#include <cstring>
#include <new>

#include "LogLine.h"
#include "LogReader.h"
#include "Text.h"
#include "VisitIndex.h"

namespace vt {
namespace {

// Blocks in flight: enough for the shards that read fastest to run a few blocks ahead of the
// slowest without letting the text pile up.
constexpr size_t kBlocksInFlight = 6;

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

// Whether host a sorts before host b, as the visit order compares them.
bool HostBefore(const AVisits& a, uint64_t hintA, const AVisits& b, uint64_t hintB) {
  if (hintA != hintB) return hintA < hintB;
  return CompareText(a.Host, b.Host) < 0;
}

}  // namespace

struct ShardedLoad::Shard {
  explicit Shard(int n, int count) : number(n), shards(count) {}
  int number, shards;
  B23Tree<AVisits> tree;
  std::unique_ptr<VisitIndex> index;  // made on the shard's thread, over `tree`
  uint64_t next = 0;                  // the next block to read
  LoadStats stats;
  std::exception_ptr failure;  // what the thread threw; the shard then reads on without adding

  // The shard's own lines of the block, in the order of the text.
  void Read(const std::string& text, const std::vector<uint32_t>& lines) {
    for (size_t i = 0; i < lines.size(); i += 2)
      Line(std::string_view(text.data() + lines[i], lines[i + 1]));
  }

  // A line counts once it is in the tree; after a failure the shard counts nothing more, as a
  // load on one thread stops at the line it failed in.
  void Line(std::string_view line) {
    if (failure) return;
    bool added = false;
    try {
      added = line.size() <= kMaxLineBytes && index->Add(line);
    } catch (...) {
      failure = std::current_exception();
      return;
    }
    ++stats.read;
    ++(added ? stats.added : stats.skipped);
  }
};

int ShardedLoad::ShardOf(std::string_view line, int shards) {
  size_t position = 0;
  std::string_view host = NextTokenView(line, position);
  // The reader ends a line's text at its first zero byte.
  if (const void* zero = std::memchr(line.data(), 0, position)) {
    line = line.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line.data()));
    position = 0;
    host = NextTokenView(line, position);
  }
  // The hash's own low bits are not spread (it is never 0 by a fixed bit): mix every bit into
  // the top ones and take the shard from those.
  uint64_t mixed = (HashBytes(host) * 0x9E3779B97F4A7C15u) >> 32;
  return static_cast<int>((mixed * static_cast<uint64_t>(shards)) >> 32);
}

ShardedLoad::ShardedLoad(B23Tree<AVisits>& tree, int shards) : tree_(tree), blocks_(kBlocksInFlight) {
  for (int s = 0; s < shards; ++s) shards_.push_back(std::make_unique<Shard>(s, shards));
  DealOut(tree);
  try {
    for (auto& shard : shards_) threads_.emplace_back([this, &s = *shard] { Run(s); });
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
  all.reserve(tree.size());
  tree.ForEach([&](const AVisits& v) { all.push_back(const_cast<AVisits*>(&v)); });
  auto shares = Share(all, shards_.size());
  std::vector<B23Tree<AVisits>> trees;
  for (auto& share : shares)
    trees.push_back(B23Tree<AVisits>::FromSorted(share.data(), share.size()));
  // Every record now has a shard tree: release the old nodes alone.
  tree.Drain([](AVisits*) {});
  for (size_t s = 0; s < shards_.size(); ++s) shards_[s]->tree = std::move(trees[s]);
}

void ShardedLoad::Run(Shard& shard) {
  try {
    // A shard meets its share of the hosts: together the shards keep the places of one index.
    shard.index = std::make_unique<VisitIndex>(
        shard.tree, VisitIndex::kPlacesKept / static_cast<size_t>(shard.shards));
  } catch (...) {
    shard.failure = std::current_exception();
  }
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    filled_.wait(hold, [&] { return shard.next < handed_ || closing_; });
    if (shard.next == handed_) return;  // closing, and every block read
    Block& block = blocks_[shard.next % blocks_.size()];
    hold.unlock();
    shard.Read(block.text, block.lines[shard.number]);
    hold.lock();
    ++shard.next;
    if (--block.readers == 0) emptied_.notify_one();
  }
}

void ShardedLoad::Take(std::string_view head, std::string_view rest) {
  std::unique_lock<std::mutex> hold(lock_);
  Block& block = blocks_[handed_ % blocks_.size()];
  emptied_.wait(hold, [&] { return block.readers == 0; });
  hold.unlock();
  // No shard reads a block nobody handed out: it is the caller's until it is handed out.
  block.text.assign(head);
  block.text.append(rest);
  Split(block);
  hold.lock();
  block.readers = static_cast<int>(shards_.size());
  ++handed_;
  hold.unlock();
  filled_.notify_all();
}

// Deals the block's lines out: each shard gets the place and length of its own, so that no shard
// reads the lines of the others.
void ShardedLoad::Split(Block& block) const {
  const int shards = static_cast<int>(shards_.size());
  block.lines.resize(shards_.size());
  for (auto& list : block.lines) list.clear();
  const char* data = block.text.data();
  size_t n = block.text.size();
  size_t p = 0;
  auto find = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(data + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
  };
  size_t nextCR = find('\r', 0), nextLF = find('\n', 0);
  while (p < n) {
    if (nextCR < p) nextCR = find('\r', p);
    if (nextLF < p) nextLF = find('\n', p);
    size_t end = nextCR < nextLF ? nextCR : nextLF;
    if (end > p) {
      auto& list = block.lines[ShardOf(std::string_view(data + p, end - p), shards)];
      list.push_back(static_cast<uint32_t>(p));
      list.push_back(static_cast<uint32_t>(end - p));
    }
    p = end + 1;
  }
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

void ShardedLoad::Finish(LoadStats& stats) {
  Stop();
  std::exception_ptr failure;
  for (auto& shard : shards_) {
    stats.read += shard->stats.read;
    stats.added += shard->stats.added;
    stats.skipped += shard->stats.skipped;
    if (!failure) failure = shard->failure;
    shard->index.reset();  // its texts stay with the visits that use them
  }
  finished_ = true;
  GatherInto(tree_);
  if (failure) std::rethrow_exception(failure);
}

// Merges the shards' runs by host into `tree`, which is empty; the shards are left empty.
void ShardedLoad::GatherInto(B23Tree<AVisits>& tree) {
  for (auto& shard : shards_) shard->index.reset();  // it refers to the shard's tree
  try {
    struct Run {
      std::vector<AVisits*> visits;
      size_t at = 0;
      uint64_t hint = 0;  // the host hint of visits[at]
    };
    std::vector<Run> runs(shards_.size());
    size_t total = 0;
    for (size_t s = 0; s < shards_.size(); ++s) {
      runs[s].visits.reserve(shards_[s]->tree.size());
      shards_[s]->tree.ForEach(
          [&](const AVisits& v) { runs[s].visits.push_back(const_cast<AVisits*>(&v)); });
      total += runs[s].visits.size();
      if (!runs[s].visits.empty()) runs[s].hint = OrderHint(*runs[s].visits[0]);
    }
    std::vector<AVisits*> merged;
    merged.reserve(total);
    while (merged.size() < total) {
      Run* least = nullptr;
      for (Run& run : runs) {
        if (run.at == run.visits.size()) continue;
        if (!least || HostBefore(*run.visits[run.at], run.hint, *least->visits[least->at],
                                 least->hint)) {
          least = &run;
        }
      }
      // The whole of the host's visits, which lie together in its run.
      const Text& host = least->visits[least->at]->Host;
      do {
        merged.push_back(least->visits[least->at++]);
      } while (least->at < least->visits.size() &&
               EqualText(least->visits[least->at]->Host, host));
      if (least->at < least->visits.size()) least->hint = OrderHint(*least->visits[least->at]);
    }
    B23Tree<AVisits> built = B23Tree<AVisits>::FromSorted(merged.data(), merged.size());
    for (auto& shard : shards_) shard->tree.Drain([](AVisits*) {});
    tree = std::move(built);
  } catch (const std::bad_alloc&) {
    // No room to merge in one go: hand the visits over one at a time (an insertion of a visit
    // of a new host never merges, so this keeps every visit too).
    for (auto& shard : shards_)
      shard->tree.Drain([&](AVisits* v) { tree.Insert(v); });
  }
}

}  // namespace vt
