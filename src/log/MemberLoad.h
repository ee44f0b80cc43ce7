// MemberLoad: compressed text read member by member (a gzip member, a bzip2 or xz stream, a zstd
// frame: what the format checks at its end). Text decoded from a member whose check fails is no
// real data: a decoder may make garbage for a while before the check finds it. So each member's
// lines load into a tree of their own, which is kept only once the member ended with its check
// passed; a damaged member adds nothing, and the message says what was left out. A cut (the data
// ends inside a member, no check left to fail), a stop and running out of memory keep the whole
// lines read, as a read of plain text does.
//
// A member kept joins the file's visits, and those the Refresh's tree once its load has ended
// (JoinInto both): visits depend only on the set of lines read, so the tree is the one
// loading every kept line into it would leave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "LineFormat.h"
#include "LoadTypes.h"
#include "LogLoader.h"
#include "LogText.h"
#include "ZoneClock.h"

namespace vt {

struct MemberLoadSetup {
  int threads = 1;  // of each member's load (see LogLoader); blocks that cut lines need 1
  // A member after one of less text than this loads on one thread: a file of many small members
  // would otherwise start the threads of a load for each.
  uint64_t severalThreadsFrom = uint64_t(16) << 20;
  LineFormatPtr format;   // the format the text starts in
  std::string directive;  // the directive line in effect at its start
  const ZoneClock* zone = nullptr;
};

// What a read member by member did.
struct MemberRead {
  // Of the whole text; `problem` names a damaged member and says what of it was left out.
  TextRead read;
  LoadStats kept;       // the lines of the members kept
  int64_t leftOut = 0;  // the lines of a damaged member, left out
  SkipTally tally;      // of the lines read
  std::string lastDirective;
};

// Reads `text` to its end (or its failure, a stop, running out of memory) from `blocks`, which
// must read it; the visits of the members kept go into `kept`, as one tree.
MemberRead ReadMembers(TextBlocks& blocks, LogText& text, const MemberLoadSetup& setup,
                       std::vector<B23Tree<AVisits>>& kept, const TextReadOptions& options);
// The same with blocks of its own, reading ahead.
MemberRead ReadMembers(LogText& text, const MemberLoadSetup& setup,
                       std::vector<B23Tree<AVisits>>& kept, const TextReadOptions& options);

// Adds the visits of `more` to `into`, whose visits `size` counts (at most), and keeps `size` so;
// `more` is left empty. A few visits are inserted one by one, more are merged as runs. Throws
// std::bad_alloc, with the visits of `more` not joined yet lost; those of `into` stay, unless
// memory ran out joining a visit of each (see MergeTreePair).
void JoinInto(B23Tree<AVisits>& into, size_t& size, B23Tree<AVisits>& more);

// The visits of all the trees as one tree, the trees left empty: merged in pairs, so that each
// visit is moved about log2(trees) times, not once a tree after it. Throws std::bad_alloc, with
// the visits of the trees lost.
B23Tree<AVisits> MergeTrees(std::vector<B23Tree<AVisits>>& trees);

}  // namespace vt
