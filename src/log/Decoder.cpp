#include "Decoder.h"

#include <bzlib.h>
#include <lzma.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>
// The frame header (window size) is in the library's stable-but-advanced part.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Error.h"

namespace vt {
namespace {

// The libraries count in unsigned int; a call never offers them more than this.
constexpr size_t kMaxCall = size_t(1) << 30;

// Without this the casts to unsigned int would wrap: 4 GiB would be offered as 0 bytes. What lies
// past the limit is not counted as consumed, so it is left for the next call.
size_t Clamp(size_t n) {
  return std::min(n, kMaxCall);
}

class GzipDecoder : public Decoder {
 public:
  GzipDecoder() {
    // 16 + 15: a gzip wrapper around a deflate stream of any window size.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw Error("cannot start the gzip decoder");
  }
  ~GzipDecoder() override { inflateEnd(&z_); }

  Step Run(std::string_view in, char* out, size_t capacity) override {
    // zlib declares its input pointer non-const but only reads through it.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(Clamp(in.size()));
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(Clamp(capacity));
    // inflate counts both fields down, so use is the difference: 1000 bytes offered and 300 left
    // make 700 consumed.
    const uInt offeredIn = z_.avail_in, offeredOut = z_.avail_out;
    int rc = inflate(&z_, Z_NO_FLUSH);
    Step step{offeredIn - z_.avail_in, offeredOut - z_.avail_out, rc == Z_STREAM_END};
    // Z_BUF_ERROR only means that no progress was possible, for want of input or of room, and
    // gives a Step of zeros. Input cut off in mid-stream therefore raises nothing here; it shows
    // by streamEnd never coming.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw DecodeFault{z_.msg ? z_.msg : "not gzip data", step.consumed, step.produced};
    }
    return step;
  }
  // Keeps the allocated state and the gzip setting, so a file of many small members does not
  // allocate for each.
  void Restart() override { inflateReset(&z_); }

 private:
  // Zeroed because inflateInit2 reads the allocator fields: null ones select zlib's own.
  z_stream z_{};
};

class Bzip2Decoder : public Decoder {
 public:
  Bzip2Decoder() { Start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&s_); }

  Step Run(std::string_view in, char* out, size_t capacity) override {
    s_.next_in = const_cast<char*>(in.data());
    s_.avail_in = static_cast<unsigned>(Clamp(in.size()));
    s_.next_out = out;
    s_.avail_out = static_cast<unsigned>(Clamp(capacity));
    const unsigned offeredIn = s_.avail_in, offeredOut = s_.avail_out;
    int rc = BZ2_bzDecompress(&s_);
    Step step{offeredIn - s_.avail_in, offeredOut - s_.avail_out, rc == BZ_STREAM_END};
    if (rc != BZ_OK && rc != BZ_STREAM_END)
      throw DecodeFault{Reason(rc), step.consumed, step.produced};
    return step;
  }
  void Restart() override {
    BZ2_bzDecompressEnd(&s_);
    Start();
  }

 private:
  // Clearing the struct selects the default allocators, and leaves a null state that the
  // destructor can still pass to BZ2_bzDecompressEnd if a restart fails here.
  void Start() {
    s_ = bz_stream{};
    if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK) throw Error("cannot start the bzip2 decoder");
  }
  static const char* Reason(int rc) {
    switch (rc) {
      case BZ_DATA_ERROR_MAGIC:
        return "not bzip2 data";
      case BZ_MEM_ERROR:
        return "out of memory";
      default:
        return "the bzip2 data is damaged";
    }
  }
  bz_stream s_{};
};

// What an xz decoder on several threads may hold of the text of the blocks it decodes at once:
// past it, it decodes on fewer threads. On a 1M-line log in ten blocks, 128 MiB takes as long as
// twice that, with half the peak memory.
constexpr uint64_t kXzThreadingMemory = uint64_t(128) << 20;

class XzDecoder : public Decoder {
 public:
  explicit XzDecoder(int threads) : threads_(static_cast<uint32_t>(std::clamp(threads, 1, 64))) {
    Start();
  }
  ~XzDecoder() override { lzma_end(&s_); }

  Step Run(std::string_view in, char* out, size_t capacity) override {
    s_.next_in = reinterpret_cast<const uint8_t*>(in.data());
    // liblzma counts in size_t, so nothing is clamped.
    s_.avail_in = in.size();
    s_.next_out = reinterpret_cast<uint8_t*>(out);
    s_.avail_out = capacity;
    lzma_ret rc = lzma_code(&s_, LZMA_RUN);
    Step step{in.size() - s_.avail_in, capacity - s_.avail_out, rc == LZMA_STREAM_END};
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) {
      throw DecodeFault{Reason(rc), step.consumed, step.produced};
    }
    return step;
  }
  void Restart() override {
    lzma_end(&s_);
    Start();
  }

 private:
  void Start() {
    s_ = LZMA_STREAM_INIT;
    lzma_ret rc = LZMA_OK;
    if (threads_ > 1) {
      lzma_mt mt{};
      mt.threads = threads_;
      mt.memlimit_threading = kXzThreadingMemory;
      mt.memlimit_stop = UINT64_MAX;
      rc = lzma_stream_decoder_mt(&s_, &mt);
    } else {
      rc = lzma_stream_decoder(&s_, UINT64_MAX, 0);
    }
    if (rc != LZMA_OK) throw Error("cannot start the xz decoder");
  }
  static const char* Reason(lzma_ret rc) {
    switch (rc) {
      case LZMA_FORMAT_ERROR:
        return "not xz data";
      case LZMA_MEM_ERROR:
        return "out of memory";
      case LZMA_OPTIONS_ERROR:
        return "the xz data uses options this program does not know";
      default:
        return "the xz data is damaged";
    }
  }
  uint32_t threads_;
  lzma_stream s_ = LZMA_STREAM_INIT;
};

// The memory this process may take: the machine's, or less under an address-space limit.
uint64_t MemoryMeans() {
  uint64_t means = uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE));
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    means = std::min<uint64_t>(means, limit.rlim_cur);
  return means;
}

std::string MiB(uint64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

class ZstdDecoder : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {
    if (!d_ || ZSTD_isError(ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, kZstdWindowLogMax)))
      throw Error("cannot start the zstd decoder");
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }

  Step Run(std::string_view in, char* out, size_t capacity) override {
    if (atFrameStart_) CheckWindow(in);
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out, capacity, 0};
    size_t rc = ZSTD_decompressStream(d_, &output, &input);
    if (ZSTD_isError(rc)) throw Fault(rc, input.pos, output.pos);
    // 0: a frame was decoded and flushed whole; the next call starts the next frame.
    atFrameStart_ = rc == 0;
    return {input.pos, output.pos, rc == 0};
  }
  void Restart() override {}

 private:
  // The window a frame asks for is room the decoder takes at once: more than the process may
  // have is refused before it is asked for.
  void CheckWindow(std::string_view in) {
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, in.data(), in.size()) != 0) return;  // not all here yet
    window_ = header.windowSize;
    if (header.frameType == ZSTD_frame && window_ > MemoryMeans()) {
      throw DecodeFault{"its zstd window of " + MiB(window_) + " is more memory than there is (" +
                            MiB(MemoryMeans()) + ")",
                        0, 0, false};
    }
  }
  DecodeFault Fault(size_t rc, size_t consumed, size_t produced) const {
    switch (ZSTD_getErrorCode(rc)) {
      case ZSTD_error_frameParameter_windowTooLarge:
        return {"its zstd window is larger than " + MiB(uint64_t(1) << kZstdWindowLogMax), consumed,
                produced, false};
      case ZSTD_error_memory_allocation:
        return {"out of memory for its zstd window of " + MiB(window_), consumed, produced, false};
      default:
        return {ZSTD_getErrorName(rc), consumed, produced};
    }
  }

  ZSTD_DStream* d_;
  bool atFrameStart_ = true;
  uint64_t window_ = 0;  // of the frame being decoded
};

bool StartsWith(std::string_view head, std::string_view magic) {
  // substr stops at the end of a short head, which then compares unequal; an empty head matches no
  // magic and comes out as Plain.
  return head.substr(0, magic.size()) == magic;
}

// "BZh", the block size digit, then the magic of a first block or of the stream's end: text
// may start with "BZh", not with the rest.
bool IsBzip2(std::string_view head) {
  using namespace std::string_view_literals;
  // Ten bytes are 3 of "BZh", 1 digit and 6 of block magic. A line "BZh9 is a log" passes this
  // test but fails the next, since " is a " is no block magic.
  if (head.size() < 10 || !StartsWith(head, "BZh"sv) || head[3] < '1' || head[3] > '9')
    return false;
  std::string_view block = head.substr(4, 6);
  return block == "\x31\x41\x59\x26\x53\x59"sv || block == "\x17\x72\x45\x38\x50\x90"sv;
}

}  // namespace

Compression CompressionOf(std::string_view head) {
  using namespace std::string_view_literals;
  if (StartsWith(head, "\x1f\x8b"sv)) return Compression::Gzip;
  if (IsBzip2(head)) return Compression::Bzip2;
  if (StartsWith(head,
                 "\xfd"
                 "7zXZ\0"sv))
    return Compression::Xz;
  if (StartsWith(head, "\x28\xb5\x2f\xfd"sv)) return Compression::Zstd;
  return Compression::Plain;
}

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::Gzip:
      return "gzip";
    case Compression::Bzip2:
      return "bzip2";
    case Compression::Xz:
      return "xz";
    case Compression::Zstd:
      return "zstd";
    case Compression::Plain:
      break;
  }
  return "plain";
}

namespace {

// The index of an xz stream is at most this large here: about a million blocks.
constexpr uint64_t kMaxXzIndex = uint64_t(16) << 20;

const char* LineEndIn(const char* from, const char* to) {
  for (const char* p = from; p < to; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return nullptr;
}

class XzPieceDecoder : public Decoder {
 public:
  XzPieceDecoder(uint32_t check, bool firstBlock)
      : check_(static_cast<lzma_check>(check)), dropping_(!firstBlock) {}
  ~XzPieceDecoder() override { lzma_end(&s_); }

  Step Run(std::string_view in, char* out, size_t capacity) override {
    Step step;
    while (!done_ && step.produced < capacity) {
      if (!inBlock_) {
        if (step.consumed == in.size()) break;
        if (!TakeHeader(in, step)) break;
        continue;
      }
      s_.next_in = reinterpret_cast<const uint8_t*>(in.data() + step.consumed);
      s_.avail_in = in.size() - step.consumed;
      char* fresh = out + step.produced;
      s_.next_out = reinterpret_cast<uint8_t*>(fresh);
      s_.avail_out = capacity - step.produced;
      const lzma_ret rc = lzma_code(&s_, LZMA_RUN);
      const size_t used = in.size() - step.consumed - s_.avail_in;
      size_t made = capacity - step.produced - s_.avail_out;
      step.consumed += used;
      if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR)
        throw DecodeFault{"the xz data is damaged", step.consumed, step.produced};
      made = Keep(fresh, made);
      step.produced += made;
      if (rc == LZMA_STREAM_END) {
        inBlock_ = false;
        lzma_end(&s_);
        s_ = LZMA_STREAM_INIT;
        // A first block without a line end holds nothing of this piece: the piece before reads
        // on through it.
        if (dropping_) done_ = true;
        tail_ = true;
      } else if (used == 0 && made == 0 && s_.avail_out > 0) {
        break;  // more input needed
      }
    }
    step.streamEnd = done_;
    return step;
  }
  void Restart() override {}

 private:
  // Reads a block header, or finds the stream's index (the blocks' end). False when the input
  // ran out first.
  bool TakeHeader(std::string_view in, Step& step) {
    if (header_.empty()) {
      const auto first = static_cast<uint8_t>(in[step.consumed]);
      if (first == 0) {  // the index: the stream's text ends here
        done_ = true;
        return true;
      }
      headerSize_ = lzma_block_header_size_decode(first);
    }
    const size_t take = std::min(headerSize_ - header_.size(), in.size() - step.consumed);
    header_.append(in.data() + step.consumed, take);
    step.consumed += take;
    if (header_.size() < headerSize_) return false;
    // The decoder refers to the block's fields to its end: they are the decoder's own.
    block_ = lzma_block{};
    block_.version = 1;
    block_.check = check_;
    block_.header_size = static_cast<uint32_t>(headerSize_);
    block_.filters = filters_;
    lzma_ret rc = lzma_block_header_decode(&block_, nullptr,
                                           reinterpret_cast<const uint8_t*>(header_.data()));
    if (rc == LZMA_OK) {
      rc = lzma_block_decoder(&s_, &block_);
      lzma_filters_free(filters_, nullptr);
      block_.filters = nullptr;
    }
    header_.clear();
    if (rc != LZMA_OK) throw DecodeFault{"the xz data is damaged", step.consumed, step.produced};
    inBlock_ = true;
    return true;
  }
  // Of `made` bytes just decoded at `text`, the ones of this piece, moved to `text`.
  size_t Keep(char* text, size_t made) {
    if (dropping_) {
      const char* end = LineEndIn(text, text + made);
      if (!end) return 0;
      const size_t skip = static_cast<size_t>(end - text) + 1;
      std::memmove(text, text + skip, made - skip);
      dropping_ = false;
      return made - skip;
    }
    if (tail_) {
      if (const char* end = LineEndIn(text, text + made)) {
        done_ = true;
        return static_cast<size_t>(end - text) + 1;
      }
    }
    return made;
  }

  lzma_check check_;
  lzma_stream s_ = LZMA_STREAM_INIT;
  lzma_block block_{};
  lzma_filter filters_[LZMA_FILTERS_MAX + 1]{};
  bool dropping_;      // the text before the first line end is the piece before's
  bool tail_ = false;  // past the first block: the text through the first line end is ours
  bool inBlock_ = false;
  bool done_ = false;
  std::string header_;
  size_t headerSize_ = 0;
};

}  // namespace

std::optional<XzLayout> ReadXzLayout(uint64_t fileSize,
                                     const std::function<std::string(uint64_t, size_t)>& readAt) {
  if (fileSize < 2 * LZMA_STREAM_HEADER_SIZE) return std::nullopt;
  const std::string head = readAt(0, LZMA_STREAM_HEADER_SIZE);
  const std::string foot = readAt(fileSize - LZMA_STREAM_HEADER_SIZE, LZMA_STREAM_HEADER_SIZE);
  if (head.size() != LZMA_STREAM_HEADER_SIZE || foot.size() != LZMA_STREAM_HEADER_SIZE)
    return std::nullopt;
  lzma_stream_flags headFlags{}, footFlags{};
  if (lzma_stream_header_decode(&headFlags, reinterpret_cast<const uint8_t*>(head.data())) !=
          LZMA_OK ||
      lzma_stream_footer_decode(&footFlags, reinterpret_cast<const uint8_t*>(foot.data())) !=
          LZMA_OK ||
      lzma_stream_flags_compare(&headFlags, &footFlags) != LZMA_OK)
    return std::nullopt;
  const uint64_t indexSize = footFlags.backward_size;
  if (indexSize > kMaxXzIndex || indexSize > fileSize - 2 * LZMA_STREAM_HEADER_SIZE)
    return std::nullopt;
  const std::string bytes = readAt(fileSize - LZMA_STREAM_HEADER_SIZE - indexSize, indexSize);
  lzma_index* index = nullptr;
  uint64_t memlimit = UINT64_MAX;
  size_t at = 0;
  if (bytes.size() != indexSize ||
      lzma_index_buffer_decode(&index, &memlimit, nullptr,
                               reinterpret_cast<const uint8_t*>(bytes.data()), &at,
                               bytes.size()) != LZMA_OK)
    return std::nullopt;
  XzLayout layout;
  layout.check = headFlags.check;
  // One stream, the whole file: more streams, or padding after it, are read as one text.
  bool whole = lzma_index_stream_flags(index, &footFlags) == LZMA_OK &&
               lzma_index_stream_size(index) == fileSize;
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, index);
  try {
    while (whole && !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK))
      layout.blocks.push_back({iter.block.compressed_file_offset, iter.block.uncompressed_size});
  } catch (...) {
    lzma_index_end(index, nullptr);
    throw;
  }
  lzma_index_end(index, nullptr);
  if (!whole) return std::nullopt;
  return layout;
}

std::unique_ptr<Decoder> MakeXzPieceDecoder(uint32_t check, bool firstBlock) {
  return std::make_unique<XzPieceDecoder>(check, firstBlock);
}

std::unique_ptr<Decoder> MakeDecoder(Compression compression, int threads) {
  switch (compression) {
    case Compression::Gzip:
      return std::make_unique<GzipDecoder>();
    case Compression::Bzip2:
      return std::make_unique<Bzip2Decoder>();
    case Compression::Xz:
      return std::make_unique<XzDecoder>(threads);
    case Compression::Zstd:
      return std::make_unique<ZstdDecoder>();
    case Compression::Plain:
      break;
  }
  throw Error("plain text needs no decoder");
}

}  // namespace vt
