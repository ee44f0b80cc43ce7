// Reading an access log into the visit tree.
//
// Line rules: a carriage return, a line feed, or the pair CR LF ends a line (also when a block
// boundary splits the pair). Empty lines (no bytes between two line ends) are ignored. The last
// line is read only when a line end follows it: it may still be half written, and a later read
// picks it up. A line's text ends at its first zero byte. A line of more than kMaxLineBytes raw
// bytes, or one that is not a request (fewer than 7 tokens, or token 3 not a log date), is
// skipped and counted. Every other line goes to the tree through a VisitIndex: exactly as
// Insert(new AVisits(line)) would insert it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "LargePages.h"
#include "LineCutter.h"

namespace vt {

// ReadLogFile reads a file this many bytes at a time (a large page: the system copies each block
// into one).
inline constexpr size_t kLogReadBlock = kLargePage;

struct LoadStats {
  int64_t read = 0;     // terminated, non-empty lines
  int64_t added = 0;    // lines handed to the tree
  int64_t skipped = 0;  // read - added
};

// Called now and then while a file is read, with the bytes read so far and the file's size.
using LoadProgress = std::function<void(uint64_t done, uint64_t total)>;

// The number of threads a load uses by default: one a core (at most kMaxLoadThreads).
int HardwareThreads();
// More threads than this only add their costs: every one reads every line.
inline constexpr int kMaxLoadThreads = 256;

// Splits bytes into lines by the rules above and inserts them; usable on any byte source.
//
// With `threads` above 1 the lines are loaded on that many threads of the loader's own (see
// ShardedLoad.h), with the same result: the tree then belongs to the loader from the first Feed
// until Stats() or the loader's end, and each Feed hands its whole lines to the threads and
// returns, waiting only while they are a few blocks behind. A caller that stops feeding (a stop
// flag) has the lines fed so far in the tree once Stats() returns.
class LogLoader {
 public:
  explicit LogLoader(B23Tree<AVisits>& tree, int threads = 1);
  ~LogLoader();
  LogLoader(const LogLoader&) = delete;
  LogLoader& operator=(const LogLoader&) = delete;

  // Feeds the next bytes of the log; lines may straddle calls.
  void Feed(std::string_view bytes);
  // Feeds the next lines of the log, cut and parsed already: as Feed of the text they were cut
  // from would. Only on one thread, and not in a text that Feed has been given part of.
  void Feed(const std::vector<CutLine>& lines);
  bool OnOneThread() const;
  // Ends the text fed so far as the end of a file ends it: a last line without its line end is
  // dropped (a later read takes it whole), and the next bytes fed begin a line. One loader may so
  // read several files, and its index then knows their hosts from the first file on.
  void EndText();
  // The counts so far; an unterminated last line is not counted. Waits for the loader's threads
  // to put every line fed so far in the tree. Throws what a thread threw (running out of memory)
  // once every visit is back in the tree.
  const LoadStats& Stats();
  // The same counts without ending a load on several threads: the lines fed so far are in the
  // shards, which go on taking lines. Throws what a thread threw once, as Stats does.
  LoadStats Counts();

 private:
  void FeedShards(std::string_view bytes);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  LoadStats stats_;
};

// Reads the file at `path` (a regular file only, see RegularFile) up to the size it had when it
// was opened; a compressed file (see Decoder.h) is read as the text it decompresses to. Throws
// vt::Error with the message for the user when the file cannot be read, or when memory runs out
// ("out of memory while reading the log (N lines read; ...)"); the lines read before stay in the
// tree, which is sound and holds nothing of the line being read.
// A set `stop` flag, checked between blocks, ends the reading there: the whole lines read so far
// stay in the tree, the cut one is left for the next read.
LoadStats ReadLogFile(const std::string& path, B23Tree<AVisits>& tree,
                      const LoadProgress& progress = {}, int threads = 1,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace vt
