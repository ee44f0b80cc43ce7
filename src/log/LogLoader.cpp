#include "LogLoader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "Error.h"
#include "Prefetch.h"
#include "ShardedLoad.h"
#include "Text.h"
#include "VisitIndex.h"

namespace vt {
namespace {

// The first bytes of a host, in their order, above the low bits of its hash: a host's lines
// share a group, and the groups go about in the order of the hosts.
uint64_t GroupOf(std::string_view host) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 5; ++i)
    prefix = prefix << 8 | (i < host.size() ? static_cast<unsigned char>(host[i]) : 0);
  return prefix << 24 | (HashBytes(host) & 0xFFFFFF);
}

}  // namespace

struct LogLoader::Impl {
  Impl(B23Tree<AVisits>& t, int n, const LineFormat& f)
      : tree(&t), threads(n), format(&f, [](const LineFormat*) {}), reading(format) {
    if (threads <= 1) index = std::make_unique<VisitIndex>(t);
  }
  B23Tree<AVisits>* tree;
  int threads;
  LineFormatPtr format;                  // of the text, as it starts
  LineReading reading;                   // of the text, as far as it was cut
  SkipTally tally;                       // of the text
  LineScratch scratch;                   // on one thread, of the line being read
  std::unique_ptr<VisitIndex> index;     // one thread: lines go straight to the tree
  std::unique_ptr<ShardedLoad> sharded;  // more: made at the first whole line, ended by Stats()
  LineCutter cutter;
  uint64_t textFed = 0;  // bytes of the text fed since EndText
  // The runs of the text handed to the shards: the blocks handed out after each, and the text
  // bytes up to its end.
  struct Run {
    uint64_t blocksAfter, textEnd;
  };
  std::vector<Run> runs;
  std::optional<ZoneClock> zone;  // for the shards, made later

  ShardedLoad& Sharded() {
    if (!sharded) sharded = std::make_unique<ShardedLoad>(*tree, threads, zone ? &*zone : nullptr);
    return *sharded;
  }

  // On one thread, a text whose lines jump back in time again and again (a shuffled or merged
  // log) is loaded several blocks at a time, gathered, in about the visit order: the lines of a
  // host then come one after the other and land near each other in the tree, where in the order
  // of the text each lands anywhere. The result is the same in any order. Whether the next block
  // is gathered follows from the block before.
  struct Disorder {
    int64_t lines = 0, backward = 0;
    LogTime last;
    void See(const LineFields& line) {
      if (!line.IsRequest()) return;
      if (lines++ > 0 && line.time.clock.Seconds() < last.Seconds() - SessionGap) ++backward;
      last = line.time.clock;
    }
    bool Much() const { return lines >= 64 && backward * 8 > lines; }
  };
  Disorder disorder;
  bool gather = false;
  // The gathered blocks' text, copied (the caller's blocks last only their Feed), their lines in
  // the order of the text, pointing into it or into gatheredScratch, and the order to load them.
  std::unique_ptr<char[]> gatheredText;
  size_t gatheredBytes = 0;
  std::vector<LineFields> gathered;
  struct Place {
    uint64_t group;      // the host's first bytes and a hash of it: one host's lines together
    uint64_t timeIndex;  // then by time, and by place in the text
    bool operator<(const Place& o) const {
      return group != o.group ? group < o.group : timeIndex < o.timeIndex;
    }
  };
  std::vector<Place> order;  // of the gathered lines, as they are kept
  // The time of the first request gathered: the times kept go from 2^31 seconds before it.
  int64_t firstSecond = 0;
  bool timed = false;
  Place PlaceOf(const LineFields& line, uint32_t index) {
    if (line.IsRequest() && !timed) {
      firstSecond = line.time.clock.Seconds();
      timed = true;
    }
    const int64_t seconds = line.IsRequest() ? line.time.clock.Seconds() - firstSecond : 0;
    const uint64_t time = static_cast<uint64_t>(
        std::clamp<int64_t>(seconds + (int64_t(1) << 31), 0, int64_t(UINT32_MAX)));
    return {GroupOf(line.host), time << 32 | index};
  }
  LineScratch gatheredScratch;
  uint64_t lineEnd = 0;  // the text bytes up to the last line end fed
  // The text bytes up to the line end before the gathered lines: every line before is loaded.
  uint64_t soundBefore = 0;
  // Loading the gathered lines failed (running out of memory): Counts or Stats throws it once,
  // and SoundTextBytes ends before them.
  std::exception_ptr gatherFailure;
  bool gatherFailed = false;
};

LogLoader::LogLoader(B23Tree<AVisits>& tree, int threads, const LineFormat& format)
    : impl_(std::make_unique<Impl>(tree, threads, format)) {}

LogLoader::~LogLoader() {
  // The shards hand their visits back as they go; a failure would have been told by Stats().
  impl_->sharded.reset();
  LoadGathered();
}

const LoadStats& LogLoader::Stats() {
  LoadGathered();
  TellGatherFailure();
  if (auto sharded = std::move(impl_->sharded)) sharded->Finish(stats_);
  return stats_;
}

LoadStats LogLoader::Counts() {
  if (!impl_->sharded) {
    LoadGathered();
    TellGatherFailure();
    return stats_;
  }
  LoadStats shards;
  impl_->sharded->Settle(shards);
  return {stats_.read + shards.read, stats_.added + shards.added, stats_.skipped + shards.skipped,
          stats_.unzoned + shards.unzoned};
}

void LogLoader::EndText() {
  LoadGathered();  // the gathered lines are of this text: its end is where they are sound
  impl_->cutter.Reset();
  impl_->textFed = 0;
  impl_->lineEnd = 0;
  impl_->runs.clear();
}

void LogLoader::LoadInto(B23Tree<AVisits>& tree, int threads) {
  Impl& s = *impl_;
  s.tree = &tree;
  s.threads = threads;
  if (threads > 1) {
    s.index.reset();
  } else if (s.index) {
    s.index->LoadInto(tree);
  } else {
    s.index = std::make_unique<VisitIndex>(tree);
    if (s.zone) s.index->UseZone(*s.zone);
  }
}

uint64_t LogLoader::SoundTextBytes() {
  Impl& s = *impl_;
  if (!s.sharded) return s.gatherFailed ? std::min(s.textFed, s.soundBefore) : s.textFed;
  const uint64_t sound = s.sharded->SoundBlocks();
  if (sound == s.sharded->Handed()) return s.textFed;
  uint64_t bytes = 0;
  for (const Impl::Run& run : s.runs) {
    if (run.blocksAfter > sound) break;
    bytes = run.textEnd;
  }
  return bytes;
}

void LogLoader::BeginText(LineFormatPtr format, const std::string& directive) {
  impl_->reading = LineReading(std::move(format));
  if (!directive.empty()) impl_->reading.Directive(directive);
  impl_->format = impl_->reading.Format();
  impl_->tally = SkipTally();
  impl_->gatherFailed = false;
}

void LogLoader::UseZone(const ZoneClock& zone) {
  impl_->zone = zone;
  if (impl_->index) impl_->index->UseZone(zone);
}

const std::string& LogLoader::LastDirective() const {
  return impl_->reading.LastDirective();
}

const LineFormatPtr& LogLoader::TextFormat() const {
  return impl_->format;
}

const SkipTally& LogLoader::TextTally() const {
  return impl_->tally;
}

// With threads, the lines up to the block's last line end go to the shards as one run, which
// their threads cut into lines; what follows waits for its line end in the next block.
void LogLoader::FeedShards(std::string_view block) {
  // A big feed goes in pieces: the shards start on the first while the next is cut.
  constexpr size_t kPiece = size_t(4) << 20;
  while (block.size() > kPiece) {
    FeedPiece(block.substr(0, kPiece));
    block.remove_prefix(kPiece);
  }
  FeedPiece(block);
}

void LogLoader::FeedPiece(std::string_view piece) {
  Impl& s = *impl_;
  const uint64_t start = s.textFed;
  // Room for the run's note first: once the run is handed out, nothing may fail before it is
  // noted.
  if (s.runs.size() == s.runs.capacity()) s.runs.reserve(2 * s.runs.size() + 16);
  s.cutter.CutRun(piece, [&](std::string_view head, std::string_view lines) {
    s.Sharded().Take(head, lines, s.reading, s.tally);
    s.runs.push_back({s.sharded->Handed(), start + lines.size()});
  });
  s.textFed += piece.size();
}

void LogLoader::Feed(std::string_view block) {
  Impl& s = *impl_;
  if (s.threads > 1) return FeedShards(block);
  const uint64_t soundBefore = s.lineEnd;
  s.textFed += block.size();
  if (const size_t after = BytesAfterLastLineEnd(block); after != std::string_view::npos)
    s.lineEnd = s.textFed - after;
  if (b23switch::kGather && s.gather) return FeedGathered(block, soundBefore);
  if (!s.gathered.empty()) LoadGathered();
  if (s.gatherFailure) std::rethrow_exception(s.gatherFailure);
  s.cutter.Cut(block, [&](std::string_view line) {
    if (line.empty()) return;
    s.scratch.Clear();
    const LineFields fields = ReadCutLine(s.reading, line, s.scratch);
    s.tally.Note(fields.fault);
    s.disorder.See(fields);
    s.index->Load(fields, stats_);
  });
  s.gather = s.disorder.Much();
  s.disorder = {};
}

namespace {

// The text of this many blocks is gathered before its lines are loaded: enough that a host has
// several lines among them, little beside the tree of a text that large.
constexpr size_t kGatheredBytes = (b23switch::kGatherBlocks ? 8 : 0) * kLogReadBlock;

}  // namespace

// The block's lines are read in the order of the text (the tally counts them so) and kept,
// with a copy of the block when it fits beside the blocks gathered before; they are loaded once
// the gathered text is large, or before lines that are not gathered, or by Counts and Stats.
void LogLoader::FeedGathered(std::string_view block, uint64_t soundBefore) {
  Impl& s = *impl_;
  if (s.gatheredBytes + block.size() > kGatheredBytes) LoadGathered();
  if (s.gatherFailure) std::rethrow_exception(s.gatherFailure);
  if (s.gathered.empty()) s.soundBefore = soundBefore;
  const bool kept = block.size() <= kGatheredBytes;
  if (kept) {
    if (!s.gatheredText) s.gatheredText = std::make_unique_for_overwrite<char[]>(kGatheredBytes);
    char* copy = s.gatheredText.get() + s.gatheredBytes;
    std::copy(block.begin(), block.end(), copy);
    s.gatheredBytes += block.size();
    block = std::string_view(copy, block.size());
  }
  s.cutter.Cut(block, [&](std::string_view line) {
    if (line.empty()) return;
    // A line begun in an earlier block is the cutter's copy, which lasts only this call.
    const std::less<const char*> before;
    if (before(line.data(), block.data()) || !before(line.data(), block.data() + block.size()))
      line = s.gatheredScratch.Join({line});
    const LineFields fields = ReadCutLine(s.reading, line, s.gatheredScratch);
    s.tally.Note(fields.fault);
    s.disorder.See(fields);
    // Out of memory between the two, no place may name a line that is not kept.
    s.gathered.push_back(fields);
    try {
      s.order.push_back(s.PlaceOf(fields, static_cast<uint32_t>(s.gathered.size() - 1)));
    } catch (...) {
      s.gathered.pop_back();
      throw;
    }
  });
  s.gather = s.disorder.Much();
  s.disorder = {};
  if (!kept) LoadGathered();
  if (s.gatherFailure) std::rethrow_exception(s.gatherFailure);
}

// Loads the gathered lines grouped by host, each host's in time order. A failure is kept, for
// the caller, Counts and Stats to tell; the lines gathered go either way.
void LogLoader::LoadGathered() {
  Impl& s = *impl_;
  if (s.gathered.empty()) return;
  try {
    std::sort(s.order.begin(), s.order.end());
    // The lines are read out of the order they were kept in: the fields of each are asked for
    // a few lines ahead, and their texts once the fields are there.
    constexpr size_t kFieldsAhead = 8, kTextsAhead = 4;
    auto fieldsAt = [&](size_t i) -> const LineFields& {
      return s.gathered[s.order[i].timeIndex & UINT32_MAX];
    };
    for (size_t i = 0; i < s.order.size(); ++i) {
      if (i + kFieldsAhead < s.order.size()) Prefetch(&fieldsAt(i + kFieldsAhead));
      if (i + kTextsAhead < s.order.size()) {
        const LineFields& next = fieldsAt(i + kTextsAhead);
        Prefetch(next.host.data());
        Prefetch(next.request.data());
        Prefetch(next.agent.data());
      }
      s.index->Load(fieldsAt(i), stats_);
    }
  } catch (...) {
    s.gatherFailure = std::current_exception();
    s.gatherFailed = true;
  }
  s.gathered.clear();
  s.order.clear();
  s.timed = false;
  s.gatheredScratch.Clear();
  s.gatheredBytes = 0;
}

// The failure of loading gathered lines, thrown once.
void LogLoader::TellGatherFailure() {
  if (std::exception_ptr failure = std::exchange(impl_->gatherFailure, nullptr))
    std::rethrow_exception(failure);
}

void LogLoader::Feed(const std::vector<LineFields>& lines) {
  LoadGathered();
  if (impl_->gatherFailure) std::rethrow_exception(impl_->gatherFailure);
  VisitIndex& index = *impl_->index;
  for (const LineFields& line : lines) index.Load(line, stats_);
}

bool LogLoader::CutsAhead() const {
  return impl_->threads <= 1;
}

namespace {

// Counts a block of text into what the read did.
void NoteRead(TextRead& result, std::string_view bytes) {
  result.bytes += bytes.size();
  const size_t after = BytesAfterLastLineEnd(bytes);
  result.unterminated =
      after == std::string_view::npos ? result.unterminated + bytes.size() : after;
}

}  // namespace

TextRead LogLoader::Read(LogText& text, const TextReadOptions& options) {
  if (b23switch::kReadIntoShards && impl_->threads > 1 &&
      text.GetCompression() == Compression::Plain)
    return ReadIntoShards(text, options);
  try {
    const bool ahead = text.GetCompression() != Compression::Plain;
    TextBlocks blocks(text, ahead, CutsAhead() ? impl_->format : nullptr);
    return Read(blocks, options);
  } catch (const std::bad_alloc&) {
    TextRead result;
    result.outOfMemory = true;
    return result;
  }
}

// On several threads plain text is read straight into the rooms of the blocks that the shards
// take, after the start of a line that the block before cut off: that start is the only text
// copied. What follows the last line end waits for the next block, as in FeedPiece.
TextRead LogLoader::ReadIntoShards(LogText& text, const TextReadOptions& options) {
  Impl& s = *impl_;
  TextRead result;
  try {
    for (;;) {
      if (options.stop && options.stop->load(std::memory_order_relaxed)) {
        result.stopped = true;
        break;
      }
      const std::string_view carried = s.cutter.Carried();
      const std::span<char> room = s.Sharded().Room(ShardedLoad::kBlockBytes);
      std::copy(carried.begin(), carried.end(), room.data());
      const size_t n = text.Read(room.data() + carried.size(), room.size() - carried.size());
      if (n == 0) break;
      const std::string_view bytes(room.data() + carried.size(), n);
      const uint64_t start = s.textFed;
      if (s.runs.size() == s.runs.capacity()) s.runs.reserve(2 * s.runs.size() + 16);
      s.cutter.CutRun(bytes, [&](std::string_view head, std::string_view lines) {
        s.sharded->TakeRoom(head.size() + lines.size(), s.reading, s.tally);
        s.runs.push_back({s.sharded->Handed(), start + lines.size()});
      });
      s.textFed += n;
      NoteRead(result, bytes);
      if (options.progress) options.progress(text.FilePosition());
    }
  } catch (const Error& e) {
    result.problem = e.what();
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;
  }
  return result;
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
      if (block.EndsText()) {
        if (blocks.CutsLines()) {
          impl_->tally.Append(blocks.Tally());
          if (!blocks.Reading().LastDirective().empty()) impl_->reading = blocks.Reading();
        }
        break;
      }
      if (block.lines)
        Feed(*block.lines);
      else
        Feed(block.bytes);
      NoteRead(result, block.bytes);
      if (options.progress) options.progress(block.filePosition);
      if (block.endsMember && options.untilMemberEnd) {
        result.endedMember = true;
        break;
      }
    }
  } catch (const Error& e) {
    result.problem = e.what();
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;  // the caller words it: a message now might not fit either
  }
  return result;
}

}  // namespace vt
