#include "LogText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "Error.h"
#include "LargePages.h"

namespace vt {
namespace {

constexpr size_t kInputBlock = 256 << 10;
constexpr size_t kDecodeSlice = 16 << 10;
// Blocks of decompressed text in flight between the reading thread and the loader.
constexpr size_t kAheadBlocks = 4;

}  // namespace

Compression CompressionOfFile(const RegularFile& file) {
  char head[kMagicBytes];
  size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof head, file.Size()));
  ssize_t n;
  do {
    n = ::pread(file.fd(), head, want, 0);
  } while (n < 0 && errno == EINTR);
  return CompressionOf(std::string_view(head, n > 0 ? static_cast<size_t>(n) : 0));
}

std::string TextHead(const RegularFile& file, Compression compression, size_t most) {
  if (compression == Compression::Plain)
    return file.ReadAt(0, static_cast<size_t>(std::min<uint64_t>(most, file.Size())));
  std::string text(most, '\0');
  size_t made = 0;
  try {
    std::unique_ptr<Decoder> decoder = MakeDecoder(compression);
    uint64_t at = 0;
    std::string in;
    size_t used = 0;
    while (made < most) {
      if (used == in.size()) {
        in = file.ReadAt(at, 64 << 10);
        at += in.size();
        used = 0;
        if (in.empty()) break;
      }
      Decoder::Step step =
          decoder->Run(std::string_view(in).substr(used), text.data() + made, most - made);
      used += step.consumed;
      made += step.produced;
      if (step.streamEnd) decoder->Restart();
      if (!step.streamEnd && step.consumed == 0 && step.produced == 0) break;
    }
  } catch (const DecodeFault& fault) {
    made += fault.produced;
  } catch (const Error&) {
  }
  text.resize(made);
  return text;
}

LogText::LogText(RegularFile&& file, std::string path, Compression compression, uint64_t from,
                 int decoderThreads)
    : file_(std::move(file)), path_(std::move(path)), compression_(compression) {
  if (compression_ == Compression::Plain) {
    file_.Seek(from);
    return;
  }
  file_.Seek(0);
  decoder_ = MakeDecoder(compression_, decoderThreads);
  input_ = std::make_unique<char[]>(kInputBlock);
}

LogText::LogText(RegularFile&& file, std::string path, const XzPiece& piece)
    : file_(std::move(file)), path_(std::move(path)), compression_(Compression::Xz) {
  file_.Seek(piece.fileOffset);
  memberStart_ = piece.fileOffset;
  decoder_ = MakeXzPieceDecoder(piece.check, piece.firstBlock);
  input_ = std::make_unique<char[]>(kInputBlock);
  oneMember_ = true;
}

LogText::~LogText() = default;

uint64_t LogText::FilePosition() const {
  return file_.Position() - (inEnd_ - inBegin_);
}

size_t LogText::Read(char* out, size_t capacity) {
  if (!decoder_) {
    size_t total = 0;
    while (total < capacity) {
      size_t n = file_.Read(out + total, capacity - total);
      if (n == 0) break;
      total += n;
    }
    return total;
  }
  return Decode(out, capacity);
}

size_t LogText::Decode(char* out, size_t capacity) {
  if (!failure_.empty()) throw Error(failure_);
  memberEnded_ = false;
  size_t made = 0;
  // The text made before a failure is handed out first: before a cut its lines are real
  // requests; of a damaged member, the reader leaves them out (DamagedMember).
  auto fail = [&](uint64_t offset, const std::string& reason, bool damage = true,
                  bool spoilsMember = true) {
    failure_ = damage ? Damage(offset, reason) : Quoted(path_) + " cannot be read: " + reason;
    damagedMember_ = damage && spoilsMember;
    if (made == 0) throw Error(failure_);
  };
  while (made < capacity && failure_.empty() && !(streamEnded_ && oneMember_)) {
    if (inBegin_ == inEnd_) {
      inBegin_ = 0;
      inEnd_ = file_.Read(input_.get(), kInputBlock);
      if (inEnd_ == 0) {
        if (inStream_) fail(FilePosition(), "the compressed data ends early", true, false);
        break;
      }
    }
    if (streamEnded_) {
      // Zero bytes after the last gzip member (tape blocks, some rotations) are padding, as gzip
      // takes them; anything else after them is read as a member, and fails as one.
      if (compression_ == Compression::Gzip && input_[inBegin_] == '\0' && SkipZeros()) break;
      decoder_->Restart();
      streamEnded_ = false;
      memberStart_ = FilePosition();
    }
    // Small slices of input: damage is then placed within a slice's length.
    std::string_view in(input_.get() + inBegin_, std::min(inEnd_ - inBegin_, kDecodeSlice));
    Decoder::Step step;
    try {
      step = decoder_->Run(in, out + made, capacity - made);
    } catch (const DecodeFault& fault) {
      made += fault.produced;
      fail(FilePosition() + fault.consumed, fault.reason, fault.damage);
      break;
    }
    inBegin_ += step.consumed;
    made += step.produced;
    inStream_ = !step.streamEnd;
    streamEnded_ = step.streamEnd;
    if (step.streamEnd) {
      memberEnded_ = true;  // its check passed: the member's text is whole here
      break;
    }
    if (step.consumed == 0 && step.produced == 0) {
      fail(FilePosition(), "the decoder stopped making progress");
    }
  }
  return made;
}

bool LogText::SkipZeros() {
  for (;;) {
    while (inBegin_ < inEnd_ && input_[inBegin_] == '\0') ++inBegin_;
    if (inBegin_ < inEnd_) return false;
    inBegin_ = 0;
    inEnd_ = file_.Read(input_.get(), kInputBlock);
    if (inEnd_ == 0) return true;
  }
}

std::string LogText::Damage(uint64_t offset, const std::string& reason) const {
  return Quoted(path_) + " is damaged at byte " + std::to_string(offset) + ": " + reason;
}

TextBlocks::TextBlocks(LogText& text, bool ahead, LineFormatPtr cutWith)
    : text_(text),
      ahead_(ahead),
      reading_(ahead && cutWith ? std::make_unique<LineReading>(std::move(cutWith)) : nullptr) {
  const size_t count = ahead_ ? kAheadBlocks : 1;
  // Nothing may fail between taking a buffer and keeping it, or after: the destructor does not
  // run for a constructor that throws. Room is made first, so that neither emplace_back nor the
  // push_back into free_ allocates.
  try {
    slots_.reserve(count);
    free_.reserve(count);
    filled_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      slots_.emplace_back().bytes = static_cast<char*>(AllocateLargeChunk(kLogReadBlock));
    }
    if (ahead_) {
      for (Slot& slot : slots_) free_.push_back(&slot);
      worker_ = std::thread([this] { Work(); });
    }
  } catch (...) {
    for (Slot& slot : slots_) ReleaseLargeChunk(slot.bytes);
    throw;
  }
}

TextBlocks::~TextBlocks() {
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  for (Slot& slot : slots_) ReleaseLargeChunk(slot.bytes);
}

// Cuts the block into the lines that end in it and reads them. A line begun in the block
// before comes as the cutter's copy of it, which lasts only the call: the slot keeps its own.
void TextBlocks::CutAhead(Slot& slot, std::string_view bytes) {
  slot.lines.clear();
  slot.scratch.Clear();
  cutter_.Cut(bytes, [&](std::string_view line) {
    if (line.empty()) return;
    const std::less<const char*> before;
    if (before(line.data(), bytes.data()) || !before(line.data(), bytes.data() + bytes.size())) {
      slot.straddler.assign(line);
      line = slot.straddler;
    }
    const LineFields fields = ReadCutLine(*reading_, line, slot.scratch);
    tally_.Note(fields.fault);
    if (fields.fault != LineFault::Directive) slot.lines.push_back(fields);
  });
}

void TextBlocks::Work() {
  for (;;) {
    Slot* slot;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return quit_ || !free_.empty(); });
      if (quit_) return;
      slot = free_.back();
      free_.pop_back();
    }
    Filled filled{slot, {}, nullptr};
    try {
      size_t n = text_.Read(slot->bytes, kLogReadBlock);
      std::string_view bytes(slot->bytes, n);
      if (reading_) CutAhead(*slot, bytes);
      filled.block = {bytes, text_.MemberEnded(), text_.FilePosition(),
                      reading_ ? &slot->lines : nullptr};
    } catch (...) {
      filled.failure = std::current_exception();
    }
    bool last = filled.failure || filled.block.EndsText();
    {
      std::lock_guard lock(mutex_);
      filled_.push_back(filled);
    }
    changed_.notify_all();
    if (last) return;
  }
}

TextBlocks::Block TextBlocks::Next() {
  if (!ahead_) {
    size_t n = text_.Read(slots_[0].bytes, kLogReadBlock);
    return {std::string_view(slots_[0].bytes, n), text_.MemberEnded(), text_.FilePosition()};
  }
  Filled filled;
  {
    std::unique_lock lock(mutex_);
    if (lent_) free_.push_back(std::exchange(lent_, nullptr));
    changed_.notify_all();
    changed_.wait(lock, [this] { return !filled_.empty(); });
    filled = filled_.front();
    // The last block (the end or a failure) stays queued: later calls hand it out again.
    if (!filled.failure && !filled.block.EndsText()) {
      filled_.erase(filled_.begin());
      lent_ = filled.slot;
    }
  }
  if (filled.failure) std::rethrow_exception(filled.failure);
  return filled.block;
}

}  // namespace vt
