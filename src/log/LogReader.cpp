#include "LogReader.h"

#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "Error.h"
#include "LogText.h"
#include "RegularFile.h"
#include "ShardedLoad.h"
#include "VisitIndex.h"

namespace vt {

int HardwareThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > unsigned(kMaxLoadThreads) ? kMaxLoadThreads : static_cast<int>(n));
}

struct LogLoader::Impl {
  Impl(B23Tree<AVisits>& t, int n) : tree(t), threads(n) {
    if (threads <= 1) index = std::make_unique<VisitIndex>(tree);
  }
  B23Tree<AVisits>& tree;
  int threads;
  std::unique_ptr<VisitIndex> index;     // one thread: lines go straight to the tree
  std::unique_ptr<ShardedLoad> sharded;  // more: made at the first whole line, ended by Stats()
  LineCutter cutter;         // one thread: cuts the lines
  std::string pending;      // more: the start of a line that a block boundary cut
  size_t pendingBytes = 0;  // raw length of that line so far (pending stops growing past the cap)
};

LogLoader::LogLoader(B23Tree<AVisits>& tree, int threads)
    : impl_(std::make_unique<Impl>(tree, threads)) {}

LogLoader::~LogLoader() {
  // The shards hand their visits back as they go; a failure would have been told by Stats().
  impl_->sharded.reset();
}

const LoadStats& LogLoader::Stats() {
  if (auto sharded = std::move(impl_->sharded)) sharded->Finish(stats_);
  return stats_;
}

LoadStats LogLoader::Counts() {
  if (!impl_->sharded) return stats_;
  LoadStats shards;
  impl_->sharded->Settle(shards);
  return {stats_.read + shards.read, stats_.added + shards.added, stats_.skipped + shards.skipped};
}

void LogLoader::EndText() {
  impl_->cutter.Reset();
  impl_->pending.clear();
  impl_->pendingBytes = 0;
}

// With threads, the lines up to the block's last line end go to the shards as one run; what
// follows waits for its line end in the next block. A line that began in an earlier block and
// is too long already is counted here: it never reaches the shards.
void LogLoader::FeedShards(std::string_view block) {
  // A big feed goes in pieces: the shards start on the first while the next is cut.
  constexpr size_t kPiece = size_t(4) << 20;
  while (block.size() > kPiece) {
    FeedShards(block.substr(0, kPiece));
    block.remove_prefix(kPiece);
  }
  Impl& s = *impl_;
  size_t last = block.find_last_of("\r\n");
  if (last == std::string_view::npos) {
    if (s.pendingBytes + block.size() <= kMaxLineBytes) s.pending.append(block);
    s.pendingBytes += block.size();
    return;
  }
  std::string_view lines = block.substr(0, last + 1);
  std::string_view head = s.pending;
  if (s.pendingBytes > 0) {
    size_t end = lines.find_first_of("\r\n");
    if (s.pendingBytes + end > kMaxLineBytes) {
      ++stats_.read;
      ++stats_.skipped;
      lines.remove_prefix(end);
      head = {};
    }
  }
  if (!s.sharded) s.sharded = std::make_unique<ShardedLoad>(s.tree, s.threads);
  s.sharded->Take(head, lines);
  std::string_view rest = block.substr(last + 1);
  s.pending.assign(rest.substr(0, rest.size() <= kMaxLineBytes ? rest.size() : 0));
  s.pendingBytes = rest.size();
}

void LogLoader::Feed(std::string_view block) {
  Impl& s = *impl_;
  if (s.threads > 1) return FeedShards(block);
  // A line counts once it is in the tree: when memory runs out inside one, the counts stand for
  // the lines before it.
  s.cutter.Cut(block, [&](std::string_view line, size_t rawBytes) {
    if (rawBytes == 0) return;
    bool added = rawBytes <= kMaxLineBytes && s.index->Add(line);
    ++stats_.read;
    ++(added ? stats_.added : stats_.skipped);
  });
}

void LogLoader::Feed(const std::vector<CutLine>& lines) {
  VisitIndex& index = *impl_->index;
  for (const CutLine& line : lines) {
    bool added = line.rawBytes <= kMaxLineBytes && index.Add(line.parsed);
    ++stats_.read;
    ++(added ? stats_.added : stats_.skipped);
  }
}

bool LogLoader::OnOneThread() const {
  return impl_->threads <= 1;
}

// The lines a loader counted, also when taking the counts throws: a shard's failure is thrown
// once, with the counts already taken.
static int64_t LinesCounted(std::optional<LogLoader>& loader) {
  if (!loader) return 0;
  try {
    return loader->Stats().read;
  } catch (const std::bad_alloc&) {
    return loader->Stats().read;
  }
}

LoadStats ReadLogFile(const std::string& path, B23Tree<AVisits>& tree,
                      const LoadProgress& progress, int threads,
                      const std::atomic<bool>* stop) {
  std::optional<LogLoader> loader;  // outlives the reading, for the counts of a failed one
  try {
    RegularFile file(path);
    const uint64_t total = file.Size();
    const LogFormat format = FormatOfFile(file);
    LogText text(std::move(file), path, format);
    loader.emplace(tree, threads);
    TextReadOptions options;
    options.stop = stop;
    if (progress) options.progress = [&](uint64_t position) { progress(position, total); };
    TextRead read = ReadText(text, *loader, options);
    if (read.outOfMemory) throw std::bad_alloc();
    LoadStats stats = loader->Stats();  // every line fed is in the tree from here on
    if (!read.problem.empty()) throw Error(read.problem);
    return stats;
  } catch (const std::bad_alloc&) {
    throw Error("out of memory while reading the log (" + std::to_string(LinesCounted(loader)) +
                " lines read; nothing of this Refresh was lost)");
  }
}

}  // namespace vt
