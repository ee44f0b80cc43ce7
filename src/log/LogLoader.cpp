#include "LogLoader.h"

#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Error.h"
#include "ShardedLoad.h"
#include "VisitIndex.h"

namespace vt {

int HardwareThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > unsigned(kMaxLoadThreads) ? kMaxLoadThreads : static_cast<int>(n));
}

struct LogLoader::Impl {
  Impl(B23Tree<AVisits>& t, int n, const LineFormat& f) : tree(t), threads(n), format(f) {
    if (threads <= 1) index = std::make_unique<VisitIndex>(tree);
  }
  B23Tree<AVisits>& tree;
  int threads;
  const LineFormat& format;
  std::unique_ptr<VisitIndex> index;     // one thread: lines go straight to the tree
  std::unique_ptr<ShardedLoad> sharded;  // more: made at the first whole line, ended by Stats()
  LineCutter cutter;
};

LogLoader::LogLoader(B23Tree<AVisits>& tree, int threads, const LineFormat& format)
    : impl_(std::make_unique<Impl>(tree, threads, format)) {}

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
}

// With threads, the lines up to the block's last line end go to the shards as one run, which
// their threads cut into lines; what follows waits for its line end in the next block.
void LogLoader::FeedShards(std::string_view block) {
  // A big feed goes in pieces: the shards start on the first while the next is cut.
  constexpr size_t kPiece = size_t(4) << 20;
  while (block.size() > kPiece) {
    FeedShards(block.substr(0, kPiece));
    block.remove_prefix(kPiece);
  }
  Impl& s = *impl_;
  s.cutter.CutRun(block, [&](std::string_view head, std::string_view lines) {
    if (!s.sharded) s.sharded = std::make_unique<ShardedLoad>(s.tree, s.threads, s.format);
    s.sharded->Take(head, lines);
  });
}

void LogLoader::Feed(std::string_view block) {
  Impl& s = *impl_;
  if (s.threads > 1) return FeedShards(block);
  s.cutter.Cut(block, [&](std::string_view line) {
    if (!line.empty()) s.index->Load(ReadCutLine(s.format, line), stats_);
  });
}

void LogLoader::Feed(const std::vector<LineFields>& lines) {
  VisitIndex& index = *impl_->index;
  for (const LineFields& line : lines) index.Load(line, stats_);
}

const LineFormat* LogLoader::CutAheadWith() const {
  return impl_->threads <= 1 ? &impl_->format : nullptr;
}

TextRead LogLoader::Read(LogText& text, const TextReadOptions& options) {
  try {
    const bool ahead = text.GetCompression() != Compression::Plain;
    TextBlocks blocks(text, ahead, CutAheadWith());
    return Read(blocks, options);
  } catch (const std::bad_alloc&) {
    TextRead result;
    result.outOfMemory = true;
    return result;
  }
}

TextRead LogLoader::Read(TextBlocks& blocks, const TextReadOptions& options) {
  TextRead result;
  try {
    for (;;) {
      if (options.stop && options.stop->load(std::memory_order_relaxed)) {
        result.stopped = true;
        break;
      }
      TextBlocks::Block block = blocks.Next();
      if (block.bytes.empty()) break;
      if (block.lines)
        Feed(*block.lines);
      else
        Feed(block.bytes);
      result.bytes += block.bytes.size();
      const size_t after = BytesAfterLastLineEnd(block.bytes);
      result.unterminated =
          after == std::string_view::npos ? result.unterminated + block.bytes.size() : after;
      if (options.progress) options.progress(block.filePosition);
    }
  } catch (const Error& e) {
    result.problem = e.what();
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;  // the caller words it: a message now might not fit either
  }
  return result;
}

}  // namespace vt
