// The words of the log layer that every part of it and its callers share: the line rules' limits,
// the counts of a load and its thread counts. It includes nothing of the layer, so that any file
// of it may include this one.
//
// Line rules: a carriage return, a line feed, or the pair CR LF ends a line (also when a block
// boundary splits the pair). Empty lines (no bytes between two line ends) are ignored. The last
// line is read only when a line end follows it: it may still be half written, and a later read
// picks it up. A line of more than kMaxLineBytes raw bytes is skipped and counted; every other
// line is read by the line format (see LineFormat.h), and a line it cannot read is skipped and
// counted too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LargePages.h"

namespace vt {

// A line of more raw bytes than this is skipped and counted.
inline constexpr size_t kMaxLineBytes = 65536;

// A log's text is read this many bytes at a time (a large page: the system copies each block
// into one).
inline constexpr size_t kLogReadBlock = kLargePage;

struct LoadStats {
  int64_t read = 0;     // terminated, non-empty lines
  int64_t added = 0;    // lines handed to the tree
  int64_t skipped = 0;  // read - added
  // Of those added onto a zone's clock, the lines whose time said nothing of its zone: they
  // are taken as written.
  int64_t unzoned = 0;
};

// More threads than this only add their costs: every one reads every line.
inline constexpr int kMaxLoadThreads = 256;

}  // namespace vt
