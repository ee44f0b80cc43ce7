// LineCutter: cuts text that arrives in blocks into lines by the line rules of LogReader.h,
// carrying a line that a block boundary cuts over into the next block. The loader cuts with it,
// and so does the thread that reads compressed text ahead of the loader (see TextBlocks), which
// hands the loader lines already cut and parsed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "LogLine.h"

namespace vt {

// A line of more raw bytes than this is skipped and counted.
inline constexpr size_t kMaxLineBytes = 65536;

// A line cut and parsed ahead of the loader. Its fields refer to text that the reader keeps until
// the loader has taken the line.
struct CutLine {
  ParsedLine parsed;    // not parsed when rawBytes is over kMaxLineBytes
  size_t rawBytes = 0;  // never 0: empty lines are not handed out
};

class LineCutter {
 public:
  // Calls onLine(text, rawBytes) for each line that ends in `block`, empty ones too (rawBytes 0).
  // `text` may be a copy of a line begun in an earlier block: it is valid during the call only.
  // A line of more than kMaxLineBytes raw bytes has a cut `text`: it is only to be counted.
  template <class OnLine>
  void Cut(std::string_view block, OnLine&& onLine);

  // Forgets a line begun and not ended: the next block begins a line.
  void Reset() {
    pending_.clear();
    pendingBytes_ = 0;
    afterCR_ = false;
  }

 private:
  std::string pending_;      // the start of a line that a block boundary cut
  size_t pendingBytes_ = 0;  // raw length of that line so far (pending_ stops growing past the cap)
  bool afterCR_ = false;  // the last byte cut was a CR: a LF first in the next block pairs with it
};

template <class OnLine>
void LineCutter::Cut(std::string_view block, OnLine&& onLine) {
  size_t p = 0;
  if (afterCR_ && !block.empty() && block[0] == '\n') p = 1;
  afterCR_ = false;
  const char* data = block.data();
  size_t n = block.size();
  // Next CR and LF at or after p, each searched again only once passed.
  auto find = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(data + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
  };
  size_t nextCR = find('\r', p);
  size_t nextLF = find('\n', p);
  while (p < n) {
    if (nextCR < p) nextCR = find('\r', p);
    if (nextLF < p) nextLF = find('\n', p);
    size_t end = nextCR < nextLF ? nextCR : nextLF;
    std::string_view piece(data + p, end - p);
    if (end == n) {
      if (pendingBytes_ + piece.size() <= kMaxLineBytes) pending_.append(piece);
      pendingBytes_ += piece.size();
      break;
    }
    if (pendingBytes_ == 0) {
      onLine(piece, piece.size());
    } else {
      size_t raw = pendingBytes_ + piece.size();
      if (raw <= kMaxLineBytes) pending_.append(piece);
      onLine(std::string_view(pending_), raw);
      pending_.clear();
      pendingBytes_ = 0;
    }
    p = end + 1;
    if (data[end] == '\r') {
      if (p < n && data[p] == '\n')
        ++p;
      else if (p == n)
        afterCR_ = true;
    }
  }
}

}  // namespace vt
