// LineCutter: the one place where text that arrives in blocks is cut into lines by the line rules
// (LoadTypes.h). It carries the start of a line that a block boundary cuts over into the next
// block. Two ways out share that carry: Cut hands the lines out one by one, CutRun hands out a
// block's whole lines as one run, for a load on several threads that cuts the run into lines on
// those threads (each with a cutter of its own, see ShardedLoad).
//
// A pair CR LF that a boundary splits needs no carry of its own: its LF then ends an empty line,
// which the line rules ignore.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "LineFormat.h"
#include "LoadTypes.h"

namespace vt {

// Whether a line as a cutter hands it out is over kMaxLineBytes raw bytes: a cutter hands such a
// line out cut to kMaxLineBytes + 1 bytes, to be counted, never read.
inline bool IsTooLong(std::string_view line) {
  return line.size() > kMaxLineBytes;
}

// The fields of a line a cutter handed out, as the file's reading reads it (its texts made in
// `scratch`); a line too long is not read.
inline LineFields ReadCutLine(LineReading& reading, std::string_view line, LineScratch& scratch) {
  if (!IsTooLong(line)) return reading.Read(line, scratch);
  LineFields fields;
  fields.fault = LineFault::TooLong;
  return fields;
}

// The same for a format that takes no directives, read without a reading of its own.
inline LineFields ReadCutLine(const LineFormat& format, std::string_view line,
                              LineScratch& scratch) {
  if (!IsTooLong(line)) return format.Read(line, scratch);
  LineFields fields;
  fields.fault = LineFault::TooLong;
  return fields;
}

// The bytes of `bytes` after its last line end, or npos when it holds none.
inline size_t BytesAfterLastLineEnd(std::string_view bytes) {
  const size_t last = bytes.find_last_of("\r\n");
  return last == std::string_view::npos ? last : bytes.size() - last - 1;
}

class LineCutter {
 public:
  // Calls onLine(text) for each line that ends in `block`, empty ones too. `text` may be the
  // cutter's copy of a line begun in an earlier block: it is valid during the call only.
  template <class OnLine>
  void Cut(std::string_view block, OnLine&& onLine);

  // When `block` holds a line end, calls onRun(head, lines) once: `lines` is the block up to and
  // with its last line end, `head` the start of its first line that earlier blocks held (the
  // cutter's copy, valid during the call only), so that head + lines is a run of whole lines, cut
  // by Cut as this cutter would have cut them. What follows the last line end is carried over.
  template <class OnRun>
  void CutRun(std::string_view block, OnRun&& onRun);

  // The start of a line that earlier blocks held, which CutRun hands out as `head`: a caller that
  // writes the next block just after a copy of it gets the run as one piece of its own text.
  std::string_view Carried() const { return pending_; }

  // Forgets a line begun and not ended: the next block begins a line.
  void Reset() { pending_.clear(); }

 private:
  void Carry(std::string_view piece) {
    // Past the limit one byte more is kept: enough to tell the line is too long.
    if (pending_.size() <= kMaxLineBytes)
      pending_.append(piece.substr(0, kMaxLineBytes + 1 - pending_.size()));
  }

  std::string pending_;  // the start of a line that a block boundary cut
};

template <class OnLine>
void LineCutter::Cut(std::string_view block, OnLine&& onLine) {
  const char* data = block.data();
  const size_t n = block.size();
  // Next CR and LF at or after p, each searched again only once passed.
  auto find = [&](char c, size_t from) {
    const void* hit = from < n ? std::memchr(data + from, c, n - from) : nullptr;
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : n;
  };
  size_t p = 0;
  size_t nextCR = find('\r', p);
  size_t nextLF = find('\n', p);
  while (p < n) {
    if (nextCR < p) nextCR = find('\r', p);
    if (nextLF < p) nextLF = find('\n', p);
    const size_t end = nextCR < nextLF ? nextCR : nextLF;
    std::string_view piece(data + p, end - p);
    if (end == n) {
      Carry(piece);
      break;
    }
    if (pending_.empty()) {
      onLine(piece);
    } else {
      Carry(piece);
      onLine(std::string_view(pending_));
      pending_.clear();
    }
    p = end + 1;
    if (data[end] == '\r' && p < n && data[p] == '\n') ++p;
  }
}

template <class OnRun>
void LineCutter::CutRun(std::string_view block, OnRun&& onRun) {
  const size_t after = BytesAfterLastLineEnd(block);
  if (after == std::string_view::npos) {
    Carry(block);
    return;
  }
  const size_t whole = block.size() - after;
  onRun(std::string_view(pending_), block.substr(0, whole));
  pending_.clear();
  Carry(block.substr(whole));
}

}  // namespace vt
