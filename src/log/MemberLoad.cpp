#include "MemberLoad.h"

#include <new>
#include <utility>

#include "VisitMerge.h"

namespace vt {
namespace {

void Add(LoadStats& to, const LoadStats& more) {
  to.read += more.read;
  to.added += more.added;
  to.skipped += more.skipped;
  to.unzoned += more.unzoned;
}

// The counts of the loader, every line fed in its tree; a thread's failure (running out of
// memory) marks the read, the lines before it stay.
LoadStats Settle(LogLoader& loader, TextRead& read) {
  try {
    return loader.Stats();
  } catch (const std::bad_alloc&) {
    read.outOfMemory = true;
    return loader.Stats();
  }
}

// The bytes after the last line end of the text, once `more` was read after `before` of them.
uint64_t Unterminated(uint64_t before, const TextRead& more) {
  return more.unterminated < more.bytes ? more.unterminated : before + more.bytes;
}

std::string LeftOutNote(int64_t lines, uint64_t from) {
  if (lines == 0) return {};
  const std::string at = " decoded from byte " + std::to_string(from) + " on ";
  if (lines == 1) return "; the line" + at + "was left out";
  return "; the " + std::to_string(lines) + " lines" + at + "were left out";
}

// A tree of few visits joins one of many as loading their lines would, one visit at a time; one
// of about as many as merged runs, in time linear in both.
constexpr size_t kFewerBy = 8;

}  // namespace

void JoinInto(B23Tree<AVisits>& into, size_t& size, B23Tree<AVisits>& more) {
  if (more.empty()) return;
  const size_t count = CountRecords(more);
  if (size == 0 || into.empty()) {
    into.Clear();
    into.swap(more);
    size = count;
    return;
  }
  if (count * kFewerBy < size) {
    DrainInOrder(more, [&into](AVisits* visit) { Insert(visit, into); });
    size += count;
    return;
  }
  into = MergeTreePair(into, more);
  size += count;
}

B23Tree<AVisits> MergeTrees(std::vector<B23Tree<AVisits>>& trees) {
  if (trees.size() == 1) return std::move(trees.front());
  std::vector<VisitRun> runs;
  runs.reserve(trees.size());
  for (B23Tree<AVisits>& tree : trees) {
    if (!tree.empty()) runs.push_back(RunOfTree(tree));
  }
  // A merge of runs gives the same visits whatever the grouping (see VisitMerge.h).
  while (runs.size() > 1) {
    size_t kept = 0;
    for (size_t i = 0; i < runs.size(); i += 2) {
      runs[kept++] = i + 1 < runs.size() ? MergeRuns(runs[i], runs[i + 1]) : std::move(runs[i]);
    }
    runs.resize(kept);
  }
  return runs.empty() ? B23Tree<AVisits>() : TreeOfRun(runs.front());
}

MemberRead ReadMembers(TextBlocks& blocks, LogText& text, const MemberLoadSetup& setup,
                       std::vector<B23Tree<AVisits>>& kept, const TextReadOptions& options) {
  MemberRead out;
  B23Tree<AVisits> file;  // the visits of the members kept
  size_t fileVisits = 0;
  B23Tree<AVisits> member;  // of the member being read; outlives the loader, which refers to it
  LogLoader loader(member, setup.threads);
  if (setup.zone) loader.UseZone(*setup.zone);
  loader.BeginText(setup.format, setup.directive);
  TextReadOptions untilEnd = options;
  untilEnd.untilMemberEnd = true;
  LoadStats before;
  for (;;) {
    TextRead read = loader.Read(blocks, untilEnd);
    const LoadStats now = Settle(loader, read);
    const LoadStats lines{now.read - before.read, now.added - before.added,
                          now.skipped - before.skipped, now.unzoned - before.unzoned};
    before = now;
    out.read.unterminated = Unterminated(out.read.unterminated, read);
    out.read.bytes += read.bytes;
    if (!read.problem.empty() && text.DamagedMember()) {
      out.leftOut = lines.read;
      out.read.problem = read.problem + LeftOutNote(lines.read, text.MemberStart());
      break;
    }
    Add(out.kept, lines);
    try {
      JoinInto(file, fileVisits, member);
    } catch (const std::bad_alloc&) {
      // What did not join is read again by the next Refresh (the file is not read whole).
      read.outOfMemory = true;
    }
    out.read.problem = read.problem;
    out.read.stopped = read.stopped;
    out.read.outOfMemory = read.outOfMemory;
    if (!read.endedMember || read.stopped || read.outOfMemory) break;
    // Members of a file are much alike: after a small one, the next loads on one thread.
    loader.LoadInto(member, read.bytes < setup.severalThreadsFrom ? 1 : setup.threads);
  }
  out.tally = loader.TextTally();
  out.lastDirective = loader.LastDirective();
  if (!file.empty()) kept.push_back(std::move(file));
  return out;
}

MemberRead ReadMembers(LogText& text, const MemberLoadSetup& setup,
                       std::vector<B23Tree<AVisits>>& kept, const TextReadOptions& options) {
  try {
    LineReading start(setup.format);
    if (!setup.directive.empty()) start.Directive(setup.directive);
    TextBlocks blocks(text, true, setup.threads <= 1 ? start.Format() : nullptr);
    return ReadMembers(blocks, text, setup, kept, options);
  } catch (const std::bad_alloc&) {
    MemberRead out;
    out.read.outOfMemory = true;
    return out;
  }
}

}  // namespace vt
