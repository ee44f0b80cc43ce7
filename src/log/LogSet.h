// A log set: the files a server keeps its log in (access.log, access.log.1, access.log.2.gz...),
// named by paths and shell patterns that are expanded again at each Refresh, so that a newly
// rotated file is found. RefreshLogSet reads what is new in them since the read state it is given
// and leaves the state for the next Refresh.
//
// What is checked, for each file: a plain file whose first and last 64 KiB read last time are
// still the same, and which is no shorter, is read on from where the last read stopped (the start
// of a line not yet ended); any other plain file is read whole. A compressed file whose size and
// first and last 64 KiB are the same is not read at all; any other is read whole, member by
// member, a member's lines joining only once its check passed (see MemberLoad.h). A file found
// under a new name (rotated), plain or compressed, is recognised by the same test against the
// states of other names. A state whose read part holds no whole line proves nothing of a file:
// it matches no other file, and its own is read again. Files are opened one at a time.
// The middle of a file is not checked: servers append to logs, they do not edit them. Reading a
// file again whole is exact: its lines merge into the visits they are already in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AVisits.h"
#include "Addresses.h"
#include "B23Tree.h"
#include "Decoder.h"
#include "LineFormat.h"
#include "LogLoader.h"

namespace vt {

// The part of a file that each test above hashes.
inline constexpr uint64_t kStateHashBytes = 64 << 10;

// The format an entry of the set is read in: a format's words (see MakeLineFormat) or "auto",
// which chooses each file's format from its first lines (see FormatDetection.h); and which
// address is the visitor's.
struct LogEntryFormat {
  std::string format = std::string(kAutoFormat);
  HostChoice host = HostChoice::Client;
  friend bool operator==(const LogEntryFormat&, const LogEntryFormat&) = default;
};
// The format of an entry that names none, as in every older project.
inline LogEntryFormat CombinedEntry() {
  return {"combined", HostChoice::Client};
}

// One file as the last Refresh left it.
struct FileReadState {
  std::string path;
  Compression compression = Compression::Plain;
  uint64_t fileSize = 0;    // the bytes of the file the read reached (its size, unless stopped)
  uint64_t textRead = 0;    // text bytes read, up to the end of the last whole line
  uint64_t headHash = 0;    // plain: hash of the text's first min(64 KiB, textRead) bytes
  uint64_t tailHash = 0;    // plain: hash of the last min(64 KiB, textRead) bytes before textRead
  uint64_t packedHash = 0;  // compressed: hash of the file's first and last 64 KiB
  // The format "auto" chose for the file (empty when its entry names one, or none was chosen),
  // so that it is read in that format under any later name; and the directive line in effect
  // where the read stopped (W3C's columns), which a read from there takes first.
  std::string format;
  std::string directive;
  friend bool operator==(const FileReadState&, const FileReadState&) = default;
};
using LogReadState = std::vector<FileReadState>;

// Called after each block read: bytes of the files read so far and in all (of this Refresh's
// part of them), and the files done.
using RefreshProgress = std::function<void(uint64_t bytesDone, uint64_t bytesTotal, int filesDone)>;

struct RefreshOptions {
  RefreshProgress progress;
  int threads = 1;  // of the load (see LogLoader), at most
  // Below this many bytes to read in all, the load takes one thread: sharing fewer lines gains less
  // than starting the threads costs (see RefreshLogSet).
  uint64_t severalThreadsFrom = uint64_t(16) << 20;
  // On several threads, an xz file of several blocks whose text is at least this much a block on
  // average is read in pieces side by side, a block each (see RefreshLogSet); the maximum: never.
  uint64_t xzPiecesFrom = uint64_t(1) << 20;
  // Checked between blocks; once set the Refresh ends early, its state marking what was read.
  const std::atomic<bool>* stop = nullptr;
  // The format of each entry, in the entries' order; an entry past the end is read as
  // CombinedEntry().
  std::vector<LogEntryFormat> formats;
  // How the lines' addresses enter the tree (see Addresses.h).
  AddressRule addresses;
  // The zone whose wall clock the lines are put on (see ZoneClock); empty: as written.
  std::string timeZone;
};

// The lines of one file that a Refresh read, and why those it skipped were.
struct FileSkips {
  std::string path;
  std::string format;  // the words of the format it was read in
  SkipTally tally;
};

struct RefreshStats {
  int filesMatched = 0;    // distinct files the entries named
  int filesRead = 0;       // of those, files of which something was read
  int filesUnchanged = 0;  // files with nothing new since the read state
  LoadStats lines;         // the lines of this Refresh
  bool stopped = false;
  // A line each file read, in reading order.
  std::vector<FileSkips> files;
  // Each names the entry or file at fault; the other files were still read.
  std::vector<std::string> problems;
};

// An entry of a log set: a shell pattern (`*`, `?`, `[...]`), or a literal path, by the user's
// choice: a file may be named "a[1].log". A pattern without those characters names one path.
struct LogEntry {
  LogEntry(std::string text, bool isPattern = true) : path(std::move(text)), pattern(isPattern) {}
  std::string path;
  bool pattern = true;
};

// Whether a text holds a character that makes it a pattern (when taken as one).
bool HasPatternCharacters(const std::string& text);

// The files the entries name now: in entry order, a pattern's files by name, each once. A
// pattern that matches no file is a problem ("No file matches \"PATTERN\""). Empty entries and
// the folders a pattern matches are left out.
std::vector<std::string> ExpandLogSet(const std::vector<LogEntry>& entries,
                                      std::vector<std::string>& problems);

// Reads into `tree` what is new in the files of `entries` since `state`, the file changed longest
// ago first, and replaces `state` by the state of the files the entries name now (a file that
// could not be opened keeps its old state). Never throws for a file or pattern at fault: see
// problems. The files share one load. On several threads, the visits of the tree are dealt out to
// the threads at the first file and come back when the Refresh ends; or, when the lines to read are
// few against those the tree was read from, the lines load apart and their visits join the tree's
// when the Refresh ends: the same visits either way. On several threads, several compressed files
// (and the plain files read with them) are read side by side, each into a tree of its own, and so
// are the blocks of an xz file of several: see SideReads.h. Its tree, counts, tallies, messages
// and states are what reading the files one after another on one thread gives.
RefreshStats RefreshLogSet(const std::vector<LogEntry>& entries, LogReadState& state,
                           B23Tree<AVisits>& tree, const RefreshOptions& options = {});

}  // namespace vt
