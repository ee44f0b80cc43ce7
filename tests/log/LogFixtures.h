// Helpers of the log-set tests: generated log lines, the compressors of each format (to make
// compressed logs in the test), a temporary folder, and a tree's whole content as one text.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Decoder.h"
#include "LogLoader.h"
#include "RecordIO.h"

namespace vt::testing {

// Request line `i` of a generated log: in time order, 20 s apart with a longer pause every 500
// lines, from a few visitors whose visits last many lines.
inline std::string LogLine(int i) {
  int64_t t = int64_t{i} * 20 + int64_t{i / 500} * 2000;
  char line[256];
  std::snprintf(line, sizeof line,
                "10.0.%d.%d - - [%02d/Dec/2026:%02d:%02d:%02d +0000] \"GET /page/%d HTTP/1.1\" "
                "200 %d \"-\" \"Agent %d\"\n",
                i % 3, i % 11, static_cast<int>(1 + t / 86400), static_cast<int>(t / 3600 % 24),
                static_cast<int>(t / 60 % 60), static_cast<int>(t % 60), i % 97, 100 + i, i % 5);
  return line;
}

// Lines first .. first + count - 1 of the generated log, each ended by "\n".
inline std::string LogLines(int count, int first = 0) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += LogLine(i);
  return out;
}

inline std::string Gzip(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string Bzip2(const std::string& text) {
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2");
  out.resize(size);
  return out;
}

inline std::string Xz(const std::string& text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  size_t size = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("xz");
  out.resize(size);
  return out;
}

// An xz stream of blocks of `blockBytes` of text each, with their sizes in their headers, as xz
// writes on several threads: what a decoder on several threads decodes side by side.
inline std::string XzBlocks(const std::string& text, uint64_t blockBytes) {
  lzma_mt mt{};
  mt.threads = 2;
  mt.block_size = blockBytes;
  mt.preset = 1;
  mt.check = LZMA_CHECK_CRC64;
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_encoder_mt(&s, &mt) != LZMA_OK) throw std::runtime_error("xz");
  std::string out(lzma_stream_buffer_bound(text.size()) + 4096, '\0');
  s.next_in = reinterpret_cast<const uint8_t*>(text.data());
  s.avail_in = text.size();
  s.next_out = reinterpret_cast<uint8_t*>(out.data());
  s.avail_out = out.size();
  const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
  out.resize(out.size() - s.avail_out);
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) throw std::runtime_error("xz");
  return out;
}

// With a checksum of the content, as the zstd tool writes by default.
inline std::string Zstd(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  size_t size = ZSTD_compress2(c, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(size)) throw std::runtime_error("zstd");
  out.resize(size);
  return out;
}

// A zstd frame of unknown size compressed with a long window, as `zstd --long=N` writes one.
inline std::string ZstdLong(const std::string& text, int windowLog) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()) + 1024, '\0');
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  // Given in two calls, so that the frame does not know its size and keeps its window.
  ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
  size_t left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
  ZSTD_freeCCtx(c);
  if (left != 0) throw std::runtime_error("zstd --long");
  out.resize(o.pos);
  return out;
}

inline std::string Compress(Compression format, const std::string& text) {
  switch (format) {
    case Compression::Gzip:
      return Gzip(text);
    case Compression::Bzip2:
      return Bzip2(text);
    case Compression::Xz:
      return Xz(text);
    case Compression::Zstd:
      return Zstd(text);
    case Compression::Plain:
      break;
  }
  return text;
}

// A folder of its own in the temporary folder for the length of a test.
class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("vantrel-set-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Writes (replaces) the file `name` with `bytes`; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << bytes;
    return *this / name;
  }
  std::string Append(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::app) << bytes;
    return *this / name;
  }
  void Rename(const std::string& from, const std::string& to) const {
    std::filesystem::rename(path_ / from, path_ / to);
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// A visit tree of a test.
struct OwnedTree {
  B23Tree<AVisits> root;
};

// Every visit and hit of a tree in order, as their project records: equal texts, equal trees.
inline std::string TreeText(const B23Tree<AVisits>& tree) {
  std::string out, payload;
  WalkInOrder(tree, [&](const AVisits& v) {
    PackVisit(v, payload);
    out += payload;
    WalkInOrder(v.Hits, [&](const AHits& h) {
      PackHit(h, payload);
      out += payload;
    });
  });
  return out;
}

// The tree that loading `text` in one piece gives.
inline std::string TreeTextOf(const std::string& text) {
  OwnedTree tree;
  LogLoader loader(tree.root);
  loader.Feed(text);
  return TreeText(tree.root);
}

}  // namespace vt::testing
