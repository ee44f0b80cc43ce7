// Decoder: the decompressors of the compressions a log may be kept in, each the reference library
// of its compression, behind one small interface. A file's compression is told by its first bytes,
// never by its name: a rotated log is often renamed, and a plain log may end in ".gz" by mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

enum class Compression : uint8_t { Plain = 0, Gzip = 1, Bzip2 = 2, Xz = 3, Zstd = 4 };

// The bytes that tell the compressions apart: none needs more.
inline constexpr size_t kMagicBytes = 10;

// The compression whose magic number `head` (the first bytes of a file) starts with; Plain
// otherwise.
Compression CompressionOf(std::string_view head);
// "gzip", "bzip2", "xz", "zstd", "plain".
const char* CompressionName(Compression compression);

// A fault in compressed data. The failing call used `consumed` input bytes before it and wrote
// `produced` bytes of good text. Not `damage`: the data may be sound, but this machine cannot
// decode it (a window larger than its memory).
struct DecodeFault {
  std::string reason;
  size_t consumed = 0;
  size_t produced = 0;
  bool damage = true;
};

// zstd frames may ask for windows up to 2 GiB (what the zstd tool writes with --long=31); the
// decoder takes that much, and refuses a frame whose window is larger than the memory the process
// may have.
inline constexpr int kZstdWindowLogMax = 31;

class Decoder {
 public:
  virtual ~Decoder() = default;

  struct Step {
    size_t consumed = 0;     // input bytes used
    size_t produced = 0;     // output bytes written
    bool streamEnd = false;  // a whole stream (gzip member, xz stream, zstd frame...) ended
  };
  // Decodes from `in` into out[0, capacity). Throws DecodeFault on damaged data.
  virtual Step Run(std::string_view in, char* out, size_t capacity) = 0;
  // Makes ready for a further stream after the end of one (concatenated gzip members, ...).
  virtual void Restart() = 0;
};

// The decoder of a compression (not Plain). With `threads` above one, an xz decoder decodes the
// blocks of a stream that xz wrote on several threads side by side, on up to that many threads of
// the library's own, which end with the decoder. Throws vt::Error when the library cannot start.
std::unique_ptr<Decoder> MakeDecoder(Compression compression, int threads = 1);

// The blocks of an xz file of one stream (what xz writes on several threads has many), from the
// stream's index: where each begins in the file and the size of its text. None when the file is
// not one stream whose header, index and footer agree. `readAt(offset, length)` reads the file.
struct XzBlock {
  uint64_t fileOffset = 0;
  uint64_t textSize = 0;
};
struct XzLayout {
  uint32_t check = 0;  // the stream's check (lzma_check)
  std::vector<XzBlock> blocks;
};
std::optional<XzLayout> ReadXzLayout(uint64_t fileSize,
                                     const std::function<std::string(uint64_t, size_t)>& readAt);

// A decoder of a piece of an xz stream's text, for reading the blocks of a stream apart: its input
// starts at a block of the stream (of `layout`), and its text is the text from the first line end
// in that block on (from its start, for the stream's first block), through the first line end in
// the blocks after it (or to the stream's end). The pieces of every block so tile the text in
// runs of whole lines. The piece's text ends with a stream end; Restart is not to be called.
std::unique_ptr<Decoder> MakeXzPieceDecoder(uint32_t check, bool firstBlock);

}  // namespace vt
