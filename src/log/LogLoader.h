// LogLoader: the lines of a log's text into the visit tree, by the line rules of LoadTypes.h.
// Every line it adds goes to the tree through a VisitIndex: exactly as Insert(new AVisits(line))
// would insert it.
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
#include "LineCutter.h"
#include "LoadTypes.h"
#include "LogText.h"
#include "ZoneClock.h"

namespace vt {

// What reading a text into a loader did.
struct TextRead {
  uint64_t bytes = 0;         // text bytes fed to the loader
  uint64_t unterminated = 0;  // of those, the bytes after the last line end (not loaded yet)
  bool stopped = false;       // the stop flag ended the read early
  bool outOfMemory = false;   // memory ran out: the lines loaded before stay, sound
  bool endedMember = false;   // it stopped at the end of a member (untilMemberEnd)
  std::string problem;        // the message of a failure that ended it; the lines before stay
};

struct TextReadOptions {
  // Called after each block with LogText::FilePosition().
  std::function<void(uint64_t filePosition)> progress;
  const std::atomic<bool>* stop = nullptr;  // checked between blocks
  // Ends the read at the end of a member of compressed text (see LogText::MemberEnded), which a
  // later read goes on after.
  bool untilMemberEnd = false;
};

// Cuts bytes into lines by the line rules and inserts them; usable on any byte source.
//
// With `threads` above 1 the lines are loaded on that many threads of the loader's own (see
// ShardedLoad.h), with the same result: the tree then belongs to the loader from the first Feed
// until Stats() or the loader's end, and each Feed hands its whole lines to the threads and
// returns, waiting only while they are a few blocks behind. A caller that stops feeding (a stop
// flag) has the lines fed so far in the tree once Stats() returns.
class LogLoader {
 public:
  // Reads lines in `format`, which must outlive the loader, until BeginText names another.
  explicit LogLoader(B23Tree<AVisits>& tree, int threads = 1,
                     const LineFormat& format = DefaultLineFormat());
  ~LogLoader();
  LogLoader(const LogLoader&) = delete;
  LogLoader& operator=(const LogLoader&) = delete;

  // Reads the whole text into the loader, block by block: compressed text is decompressed a few
  // blocks ahead on a thread of its own meanwhile, which also cuts its lines when they go to one
  // thread.
  TextRead Read(LogText& text, const TextReadOptions& options = {});
  // The same from blocks already made, which may have been reading ahead for a while.
  TextRead Read(TextBlocks& blocks, const TextReadOptions& options = {});

  // Feeds the next bytes of the log; lines may straddle calls. On one thread the lines of a
  // shuffled text are gathered over several calls first (see FeedGathered): they are in the tree
  // once Counts, Stats or EndText has loaded them.
  void Feed(std::string_view bytes);
  // Feeds the next lines of the log, cut and read already: as Feed of the text they were cut
  // from would. Only on one thread, and not in a text that Feed has been given part of.
  void Feed(const std::vector<LineFields>& lines);
  // Whether blocks read ahead for this loader may cut and read their lines (see TextBlocks): on
  // several threads the loader's own threads cut them.
  bool CutsAhead() const;
  // The next text (after EndText, and Counts or Stats) is read in `format`, after the
  // directive line `directive` (that of an earlier read of the file, see LastDirective); its
  // tally starts.
  void BeginText(LineFormatPtr format, const std::string& directive = {});
  // The lines fed from now on are put on the zone's wall clock (VisitIndex::UseZone); call
  // before the first Feed. Without it the times are taken as written.
  void UseZone(const ZoneClock& zone);
  // The last directive that changed the format of the text so far.
  const std::string& LastDirective() const;
  // The format the text is read in as it starts.
  const LineFormatPtr& TextFormat() const;
  // The lines of the text since BeginText, and why those skipped were; complete once Counts or
  // Stats has returned.
  const SkipTally& TextTally() const;
  // Ends the text fed so far as the end of a file ends it: a last line without its line end is
  // dropped (a later read takes it whole), and the next bytes fed begin a line. One loader may so
  // read several files, and its index then knows their hosts from the first file on.
  void EndText();
  // The counts so far; an unterminated last line is not counted. Waits for the loader's threads
  // to put every line fed so far in the tree. Throws what a thread threw (running out of memory)
  // once every visit is back in the tree; on one thread, what loading gathered lines threw.
  const LoadStats& Stats();
  // The same counts without ending a load on several threads: the lines fed so far are in the
  // shards, which go on taking lines. Throws what a thread threw once, as Stats does.
  LoadStats Counts();
  // The lines fed from now on go into `tree` on `threads` threads; call after Stats, when every
  // line fed before is in the tree before. The text goes on where it was: a line begun stays
  // begun. A reader that holds parts of a text apart (members, see MemberLoad.h) loads each part
  // into a tree of its own so. Blocks that come with their lines need one thread.
  void LoadInto(B23Tree<AVisits>& tree, int threads);
  // The bytes of the text fed since the last EndText whose every line is in the tree or a shard:
  // all of them, unless a thread's failure (running out of memory) left lines out; then up to
  // the line end before the first line it may have left out. Call after Counts.
  uint64_t SoundTextBytes();

 private:
  TextRead ReadIntoShards(LogText& text, const TextReadOptions& options);
  void FeedGathered(std::string_view block, uint64_t soundBefore);
  void LoadGathered();
  void TellGatherFailure();
  void FeedShards(std::string_view bytes);
  void FeedPiece(std::string_view piece);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  LoadStats stats_;
};

}  // namespace vt
