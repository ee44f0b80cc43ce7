#include "LogReader.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "Error.h"
#include "LargePages.h"
#include "RegularFile.h"
#include "VisitIndex.h"

namespace vt {

struct LogLoader::Impl {
  VisitIndex index;
  std::string pending;      // the start of a line that a block boundary cut
  size_t pendingBytes = 0;  // raw length of that line so far (pending stops growing past the cap)
  bool afterCR = false;  // the last byte fed was a CR: a LF first in the next block pairs with it
};

LogLoader::LogLoader(B23Tree<AVisits>& tree) : impl_(new Impl{VisitIndex(tree), {}, 0, false}) {}
LogLoader::~LogLoader() = default;

void LogLoader::Feed(std::string_view block) {
  Impl& s = *impl_;
  size_t p = 0;
  if (s.afterCR && !block.empty() && block[0] == '\n') p = 1;
  s.afterCR = false;
  // A line counts once it is in the tree: when memory runs out inside one, the counts stand for
  // the lines before it.
  auto endLine = [&](std::string_view line, size_t rawBytes) {
    if (rawBytes == 0) return;
    bool added = rawBytes <= kMaxLineBytes && s.index.Add(line);
    ++stats_.read;
    ++(added ? stats_.added : stats_.skipped);
  };
  const char* data = block.data();
  size_t n = block.size();
  // Next CR and LF at or after p, each searched again only once passed.
  size_t nextCR = 0, nextLF = 0;
  auto find = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(data + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
  };
  nextCR = find('\r', p);
  nextLF = find('\n', p);
  while (p < n) {
    if (nextCR < p) nextCR = find('\r', p);
    if (nextLF < p) nextLF = find('\n', p);
    size_t end = nextCR < nextLF ? nextCR : nextLF;
    std::string_view piece(data + p, end - p);
    if (end == n) {
      if (s.pendingBytes + piece.size() <= kMaxLineBytes) s.pending.append(piece);
      s.pendingBytes += piece.size();
      break;
    }
    if (s.pendingBytes == 0) {
      endLine(piece, piece.size());
    } else {
      size_t raw = s.pendingBytes + piece.size();
      if (raw <= kMaxLineBytes) s.pending.append(piece);
      endLine(s.pending, raw);
      s.pending.clear();
      s.pendingBytes = 0;
    }
    p = end + 1;
    if (data[end] == '\r') {
      if (p < n && data[p] == '\n')
        ++p;
      else if (p == n)
        s.afterCR = true;
    }
  }
}

LoadStats ReadLogFile(const std::string& path, B23Tree<AVisits>& tree,
                      const LoadProgress& progress) {
  std::optional<LogLoader> loader;  // outlives the reading, for the counts of a failed one
  try {
    RegularFile file(path);
    uint64_t total = file.Size();
    constexpr size_t kBlock = kLogReadBlock;
    std::unique_ptr<char, void (*)(void*) noexcept> block(
        static_cast<char*>(AllocateLargeChunk(kBlock)), &ReleaseLargeChunk);
    loader.emplace(tree);
    while (size_t n = file.Read(block.get(), kBlock)) {
      loader->Feed(std::string_view(block.get(), n));
      if (progress) progress(file.Position(), total);
    }
  } catch (const std::bad_alloc&) {
    int64_t lines = loader ? loader->Stats().read : 0;
    throw Error("out of memory while reading the log (" + std::to_string(lines) +
                " lines read; nothing of this Refresh was lost)");
  }
  return loader->Stats();
}

}  // namespace vt
