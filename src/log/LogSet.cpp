#include "LogSet.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <unordered_map>

#include "Error.h"
#include "FormatDetection.h"
#include "LogText.h"
#include "MemberLoad.h"
#include "RegularFile.h"
#include "SideReads.h"

namespace vt {
namespace {

bool IsFolder(const char* path) {
  struct stat s {};
  return ::stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

// The paths a pattern matches, sorted by name; empty when none.
std::vector<std::string> Glob(const std::string& pattern) {
  struct Found {
    glob_t paths{};
    ~Found() { ::globfree(&paths); }  // also when keeping a path runs out of memory
  } found;
  std::vector<std::string> paths;
  if (::glob(pattern.c_str(), 0, nullptr, &found.paths) == 0) {
    for (size_t i = 0; i < found.paths.gl_pathc; ++i) {
      if (!IsFolder(found.paths.gl_pathv[i])) paths.emplace_back(found.paths.gl_pathv[i]);
    }
  }
  return paths;
}

uint64_t Hash(std::string_view bytes, uint64_t seed = 0) {
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

uint64_t HeadHash(const RegularFile& file, uint64_t textRead) {
  return Hash(file.ReadAt(0, std::min(kStateHashBytes, textRead)));
}
uint64_t TailHash(const RegularFile& file, uint64_t textRead) {
  uint64_t length = std::min(kStateHashBytes, textRead);
  return Hash(file.ReadAt(textRead - length, length));
}
// The first and the last 64 KiB of a compressed file (the whole file when it is smaller).
uint64_t PackedHash(const RegularFile& file) {
  uint64_t size = file.Size(), head = std::min(kStateHashBytes, size);
  uint64_t tail = std::min(kStateHashBytes, size - head);
  return Hash(file.ReadAt(size - tail, tail), Hash(file.ReadAt(0, head)));
}

// Whether the plain file still holds, unchanged, the text that `state` says was read.
bool StillHolds(const RegularFile& file, const FileReadState& state) {
  return state.compression == Compression::Plain && state.textRead <= file.Size() &&
         HeadHash(file, state.textRead) == state.headHash &&
         TailHash(file, state.textRead) == state.tailHash;
}

// The states of the last Refresh, found by name, and by what the file of a state held, for a
// file found under another name (rotated): a compressed file by its size and packed hash, a plain
// one by the length of its read part and the hashes of its head and tail. A state whose read part
// is empty (no whole line yet) proves nothing of a file and is found by name only.
class StateIndex {
 public:
  explicit StateIndex(const LogReadState& states) {
    for (const FileReadState& s : states) {
      byName_.emplace(s.path, &s);
      if (s.compression != Compression::Plain) {
        packed_.emplace(PackedKey{s.compression, s.fileSize, s.packedHash}, &s);
      } else if (s.textRead > 0) {
        plain_[s.textRead].push_back(&s);
      }
    }
  }

  const FileReadState* ByName(const std::string& path) const {
    auto it = byName_.find(path);
    return it == byName_.end() ? nullptr : it->second;
  }
  const FileReadState* Compressed(Compression c, uint64_t size, uint64_t packedHash) const {
    auto it = packed_.find(PackedKey{c, size, packedHash});
    return it == packed_.end() ? nullptr : it->second;
  }
  // A plain state that the file still holds: the longest read part first. Checks `stop` between
  // lengths: a crafted project may hold states of many lengths.
  const FileReadState* HeldBy(const RegularFile& file, const std::atomic<bool>* stop) const {
    for (auto it = plain_.rbegin(); it != plain_.rend(); ++it) {
      if (stop && stop->load(std::memory_order_relaxed)) return nullptr;
      const uint64_t length = it->first;
      if (length > file.Size()) continue;
      const uint64_t head = HeadHash(file, length), tail = TailHash(file, length);
      for (const FileReadState* s : it->second) {
        if (s->headHash == head && s->tailHash == tail) return s;
      }
    }
    return nullptr;
  }

 private:
  struct PackedKey {
    Compression compression;
    uint64_t size, hash;
    bool operator==(const PackedKey&) const = default;
  };
  struct PackedKeyHash {
    size_t operator()(const PackedKey& k) const {
      return static_cast<size_t>(k.hash ^ (k.size * 0x9e3779b97f4a7c15u) ^ uint64_t(k.compression));
    }
  };
  std::unordered_map<std::string, const FileReadState*> byName_;
  std::unordered_map<PackedKey, const FileReadState*, PackedKeyHash> packed_;
  std::map<uint64_t, std::vector<const FileReadState*>> plain_;
};

// One file of the set with what this Refresh will do with it. Files are opened one at a time
// (planned, then closed; opened again at their turn), so that a set of thousands of files needs
// no more descriptors than a few.
struct SetFile {
  std::string path;
  struct stat status {};              // when planned
  std::unique_ptr<RegularFile> file;  // open only while planned and while read
  size_t entry = 0;                   // the first entry that names it
  Compression compression = Compression::Plain;
  const FileReadState* before = nullptr;  // the state it continues from, if any
  bool unchanged = false;
  bool refused = false;           // in no format known, or its entry's format is wrong: not read
  uint64_t from = 0;              // the text offset the read starts at (plain files only)
  LineFormatPtr format;           // the format it is read in
  std::string chosen;             // the words auto chose, if it did
  std::string directive;          // the directive line the read starts after
  std::vector<XzBlock> xzBlocks;  // of a one-stream xz file: its blocks
  uint32_t xzCheck = 0;

  uint64_t Size() const { return static_cast<uint64_t>(status.st_size); }
  uint64_t BytesToRead() const { return unchanged || refused ? 0 : Size() - from; }
  // The text bytes to read, where the file tells them ahead (an xz file's index), else the bytes.
  uint64_t TextToRead() const {
    uint64_t text = 0;
    for (const XzBlock& b : xzBlocks) text += b.textSize;
    return BytesToRead() == 0 || xzBlocks.empty() ? BytesToRead() : text;
  }
  // The format in effect where the read starts.
  LineFormatPtr StartFormat() const {
    LineReading reading(format);
    if (!directive.empty()) reading.Directive(directive);
    return reading.Format();
  }
};

// The formats of a Refresh's entries, each made once, and the problems of those that name a
// wrong one, told once.
struct EntryFormats {
  const std::vector<LogEntryFormat>& formats;
  std::vector<std::string>& problems;
  const AddressRule& addresses;
  std::map<size_t, LineFormatPtr> made;
  std::set<size_t> told;

  LogEntryFormat Of(size_t entry) const {
    return entry < formats.size() ? formats[entry] : CombinedEntry();
  }
};

// The paths the entries name now, each with the first entry that names it.
std::vector<std::pair<std::string, size_t>> ExpandWithEntries(const std::vector<LogEntry>& entries,
                                                              std::vector<std::string>& problems) {
  std::vector<std::pair<std::string, size_t>> paths;
  std::set<std::string> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    auto add = [&](const std::string& path) {
      if (seen.insert(path).second) paths.emplace_back(path, i);
    };
    if (entry.path.empty()) continue;
    if (!entry.pattern || !HasPatternCharacters(entry.path)) {
      add(entry.path);
      continue;
    }
    std::vector<std::string> matches = Glob(entry.path);
    if (matches.empty()) problems.push_back("No file matches " + Quoted(entry.path));
    for (const std::string& path : matches) add(path);
  }
  return paths;
}

// Text enough for the lines that choose a format.
constexpr size_t kDetectBytes = 64 << 10;

// Chooses the format of a planned file, still open: its entry's, or with "auto" the one its state
// says it was read in, or else the one its first lines are in. A file that no format reads, or
// whose entry names a wrong format, is refused: it is not read and keeps its state.
void ChooseLineFormat(SetFile& f, EntryFormats& entries) {
  f.refused = false;
  f.chosen.clear();
  f.directive = f.before ? f.before->directive : std::string();
  if (f.unchanged) return;
  const LogEntryFormat entry = entries.Of(f.entry);
  try {
    if (entry.format != kAutoFormat) {
      auto made = entries.made.find(f.entry);
      if (made == entries.made.end())
        made = entries.made.emplace(f.entry, MakeLineFormat(entry.format, entry.host)).first;
      f.format = made->second;
      return;
    }
    if (f.before && !f.before->format.empty()) {
      f.chosen = f.before->format;
      f.format = MakeLineFormat(f.chosen, entry.host);
      return;
    }
  } catch (const Error& e) {
    if (entries.told.insert(f.entry).second) entries.problems.push_back(e.what());
    f.refused = true;
    return;
  }
  const Detection d = DetectLineFormat(TextHead(*f.file, f.compression, kDetectBytes), entry.host);
  f.directive.clear();  // a file chosen again is read from its start's directives on
  if (d.lines == 0) {
    // Nothing to choose by yet: read as the default, and chosen again once it has lines.
    f.format = MakeLineFormat(DefaultLineFormat().Name(), entry.host);
  } else if (d.format) {
    f.format = d.format;
    f.chosen = std::string(d.format->Name());
    // The lines read before it was chosen were read as the default: it is read again whole.
    if (f.before) f.from = 0;
  } else {
    entries.problems.push_back(UndetectedMessage(f.path, d));
    f.refused = true;
  }
}

// The format chosen, reading the addresses as the project keeps them (see Addresses.h).
void ChooseFormat(SetFile& f, EntryFormats& entries) {
  ChooseLineFormat(f, entries);
  if (!f.refused && f.format) f.format = WithAddressRule(f.format, entries.addresses);
}

// Decides where a plain file's read starts: after the text of a state that it still holds, its
// own name's first, or else at the start. It is unchanged only when its whole size was read
// as whole lines and it still holds them; a half line at its end is read again.
void PlanPlain(SetFile& f, const StateIndex& states, const std::atomic<bool>* stop) {
  const FileReadState* own = states.ByName(f.path);
  const FileReadState* match =
      own && own->textRead > 0 && StillHolds(*f.file, *own) ? own : states.HeldBy(*f.file, stop);
  if (!match) return;
  f.before = match;
  f.from = match->textRead;
  f.unchanged = f.Size() == match->fileSize && match->textRead == match->fileSize;
}

void Plan(SetFile& f, const StateIndex& states, const std::atomic<bool>* stop) {
  f.status = f.file->Status();
  f.before = nullptr;
  f.unchanged = false;
  f.from = 0;
  f.compression = CompressionOfFile(*f.file);
  if (f.compression == Compression::Plain) return PlanPlain(f, states, stop);
  const uint64_t packed = PackedHash(*f.file);
  const FileReadState* own = states.ByName(f.path);
  const bool ownSame = own && own->compression == f.compression && own->fileSize == f.Size() &&
                       own->packedHash == packed;
  f.before = ownSame ? own : states.Compressed(f.compression, f.Size(), packed);
  f.unchanged = f.before != nullptr;
  f.xzBlocks.clear();
  if (f.compression == Compression::Xz && !f.unchanged) {
    const RegularFile& file = *f.file;
    try {
      auto layout =
          ReadXzLayout(f.Size(), [&](uint64_t at, size_t n) { return file.ReadAt(at, n); });
      if (layout) {
        f.xzBlocks = std::move(layout->blocks);
        f.xzCheck = layout->check;
      }
    } catch (const Error&) {
      // Read as one text, which tells what is wrong.
    }
  }
}

// Plans every file the entries name, each once (two names of one file count once), opening one
// file at a time.
std::vector<SetFile> PlanAll(const std::vector<LogEntry>& entries,
                             std::vector<std::string>& problems, const StateIndex& states,
                             LogReadState& kept, const std::atomic<bool>* stop,
                             EntryFormats& formats) {
  std::vector<SetFile> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const auto& [path, entry] : ExpandWithEntries(entries, problems)) {
    try {
      SetFile f;
      f.path = path;
      f.entry = entry;
      f.file = std::make_unique<RegularFile>(path);
      const struct stat& s = f.file->Status();
      if (!seen.insert({s.st_dev, s.st_ino}).second) continue;
      Plan(f, states, stop);
      ChooseFormat(f, formats);
      f.file.reset();
      files.push_back(std::move(f));
    } catch (const Error& e) {
      problems.push_back(e.what());
      if (const FileReadState* old = states.ByName(path)) kept.push_back(*old);
    }
  }
  return files;
}

// Opens a planned file for its read. One replaced since it was planned is planned again.
void Reopen(SetFile& f, const StateIndex& states, EntryFormats& formats) {
  f.file = std::make_unique<RegularFile>(f.path);
  const struct stat& now = f.file->Status();
  if (now.st_dev != f.status.st_dev || now.st_ino != f.status.st_ino || f.file->Size() < f.Size()) {
    Plan(f, states, nullptr);
    ChooseFormat(f, formats);
  }
}

// The file changed longest ago first: rotated files hold the older lines.
void SortOldestFirst(std::vector<SetFile>& files) {
  auto mtime = [](const SetFile& f) {
    const struct timespec& t = f.status.st_mtim;
    return std::pair(t.tv_sec, t.tv_nsec);
  };
  std::stable_sort(files.begin(), files.end(), [&](const SetFile& a, const SetFile& b) {
    return mtime(a) != mtime(b) ? mtime(a) < mtime(b) : a.path < b.path;
  });
}

FileReadState StateAfter(const SetFile& f, const RegularFile& file, const TextRead& read) {
  FileReadState s;
  s.path = f.path;
  s.compression = f.compression;
  s.fileSize = file.Size();
  s.textRead = f.from + read.bytes - read.unterminated;
  s.format = f.chosen;
  if (f.compression == Compression::Plain) {
    s.fileSize = f.from + read.bytes;  // short of the size when the read was stopped
    s.headHash = HeadHash(file, s.textRead);
    s.tailHash = TailHash(file, s.textRead);
  } else {
    s.packedHash = PackedHash(file);
  }
  return s;
}

// The files of a Refresh share one loader: its index keeps the hosts of the files read before and
// where their visitors are in the tree, so the lines of a rotated set cost what the same lines
// cost in one file. On several threads the tree is dealt out to the shards once, at the first
// file, and built again once, by EndLoad when the Refresh ends.
void EndLoad(LogLoader& loader) {
  try {
    loader.Stats();
  } catch (const std::bad_alloc&) {
    // A thread's failure was told by the counts of its file (see LinesSince).
  }
}

// The lines the loader counted since `before`, once every line fed is in the tree or a shard. A
// shard's failure is thrown once, with the counts taken: it marks the read as out of memory.
LoadStats LinesSince(LogLoader& loader, const LoadStats& before, TextRead& read) {
  LoadStats now;
  try {
    now = loader.Counts();
  } catch (const std::bad_alloc&) {
    read.outOfMemory = true;
    now = loader.Counts();
    // A thread left lines out: the read part ends before the first of them, so that the next
    // Refresh reads them (the lines after it that are in merge again, as a whole read does).
    const uint64_t sound = loader.SoundTextBytes();
    if (read.bytes - read.unterminated > sound) {
      read.bytes = sound;
      read.unterminated = 0;
    }
  }
  return {now.read - before.read, now.added - before.added, now.skipped - before.skipped,
          now.unzoned - before.unzoned};
}

// A file's text, ready to be read. The text of the next compressed file is made while the file
// before it loads, and starts decompressing on its own thread, so that its first blocks are there
// when the loader comes to it instead of the loader waiting for them.
struct StartedText {
  std::unique_ptr<LogText> text;
  std::unique_ptr<TextBlocks> ahead;  // none for plain text, or when memory was short for it
  std::exception_ptr failure;         // making the text threw this: thrown at its turn
  std::optional<size_t> side;         // the file is being read side by side: the read's number
  // An xz file read in pieces side by side (see ReadsInPieces): the reads of the pieces started,
  // in order; `text` is then the file's whole text, read only when a piece could not start.
  bool inPieces = false;
  bool pieceFailed = false;
  std::vector<size_t> pieces;
};

// Each thread of a load keeps its own copies of the texts it meets and its own part-filled room,
// about half a megabyte: plain text gives each thread at least this much to read, and more
// threads than that would add to the memory of a small load (and, past the cores, only take
// turns). A compressed file's text is not known ahead, and keeps the thread count asked for.
constexpr uint64_t kBytesPerLoadThread = 8 << 20;

// The threads of a Refresh's load, of `bytes` to read in all. Below options.severalThreadsFrom, one
// whatever the thread count: the few new lines of a followed Refresh gain less from sharing than
// the threads cost to start. (What the tree holds already is no matter here: see LoadsApart.)
int RefreshThreads(const std::vector<SetFile>& files, uint64_t bytes,
                   const RefreshOptions& options) {
  if (options.threads <= 1 || bytes < options.severalThreadsFrom) return 1;
  const bool compressed = std::any_of(files.begin(), files.end(), [](const SetFile& f) {
    return f.BytesToRead() > 0 && f.compression != Compression::Plain;
  });
  if (compressed) return options.threads;
  return static_cast<int>(std::clamp<uint64_t>(bytes / kBytesPerLoadThread, 2, options.threads));
}

// A load on several threads deals the visits of the tree out to its threads first and builds the
// tree again at its end: work in proportion to the whole tree, worth it only when the lines to
// read are many against the visits there, as in a first Refresh or a big one. A Refresh of fewer
// loads its lines apart, into a tree of their own, and joins that tree's visits into the project's
// when it ends (JoinApart): visits depend on the set of lines only, so the visits are the same,
// and the cost is in proportion to the new visits, at most one a line. Inserting a visit costs
// about three times what dealing one out and back does. So the lines load apart while they are
// under a sixteenth of the text the tree was read from (its files' read states): even where every
// line is a visit of its own, the visits to insert are then a sixteenth of the tree's. (Counting
// the tree's visits would cost a walk of them all.) A tree of no read states (appended or merged
// projects) is dealt out.
constexpr uint64_t kApartShare = 16;

bool LoadsApart(const B23Tree<AVisits>& tree, const LogReadState& before, uint64_t bytes,
                int threads) {
  if (threads <= 1 || tree.empty()) return false;
  uint64_t read = 0;
  for (const FileReadState& s : before) read += s.textRead;
  return bytes < read / kApartShare;
}

// Lines loaded apart join a big tree, against which the room each thread keeps is small: they
// take a thread for every kBytesPerApartThread to read.
constexpr uint64_t kBytesPerApartThread = 2 << 20;

int ApartThreads(uint64_t bytes, int shared, int most) {
  const auto wanted = static_cast<int>(std::min<uint64_t>(bytes / kBytesPerApartThread, most));
  return std::max(shared, wanted);
}

// Joins the visits loaded apart into the tree, a descent apiece, as Append does. False when
// memory ran out: the visits not joined by then are freed, so the files' read states must not
// advance (the next Refresh reads the lines again, and the hits joined already are not added
// twice). An insert that runs out leaves the tree as it was and the visit to its caller.
bool JoinApart(B23Tree<AVisits>& apart, B23Tree<AVisits>& tree) {
  bool whole = true;
  DrainInOrder(apart, [&](AVisits* v) {
    if (whole) {
      try {
        Insert(v, tree);
        return;
      } catch (const std::bad_alloc&) {
        whole = false;
      }
    }
    delete v;
  });
  return whole;
}

// With readAhead, a compressed file's text starts decompressing (and, when the loader lets it,
// cutting its lines) on a thread of its own now. Up to `threads` threads decode it where its
// compression lets them, however many the load itself takes: decoding is most of the work then.
std::unique_ptr<StartedText> Start(SetFile& f, bool readAhead, const LogLoader& loader, int threads,
                                   const StateIndex& states, EntryFormats& formats) {
  auto started = std::make_unique<StartedText>();
  try {
    Reopen(f, states, formats);
    if (f.refused) return started;
    started->text =
        std::make_unique<LogText>(std::move(*f.file), f.path, f.compression, f.from, threads);
  } catch (...) {
    started->failure = std::current_exception();
    return started;
  }
  if (readAhead && f.compression != Compression::Plain) {
    try {
      started->ahead = std::make_unique<TextBlocks>(*started->text, true,
                                                    loader.CutsAhead() ? f.StartFormat() : nullptr);
    } catch (const std::bad_alloc&) {
      // Read at its turn without a head start; a shortage then is told there.
    }
  }
  return started;
}

// What reading a file did: the read, its lines and their tally, and the directive in effect at
// its end.
struct FileRead {
  TextRead read;
  LoadStats lines;
  SkipTally tally;
  std::string directive;
};

// A plain file's lines go straight into the Refresh's load.
FileRead ReadPlain(SetFile& f, StartedText& started, LogLoader& loader,
                   const TextReadOptions& options) {
  FileRead r;
  const LoadStats before = loader.Counts();
  loader.BeginText(f.format, f.directive);
  r.read =
      started.ahead ? loader.Read(*started.ahead, options) : loader.Read(*started.text, options);
  started.ahead.reset();  // its thread ends: the file is this thread's again
  loader.EndText();
  r.lines = LinesSince(loader, before, r.read);
  r.tally = loader.TextTally();
  r.directive = loader.LastDirective();
  return r;
}

// The visits of compressed files read, each file's members kept in a tree of its own, which
// joins the Refresh's tree once its load has ended (see JoinStaged).
struct Staged {
  std::vector<B23Tree<AVisits>> trees;
  std::vector<std::string> paths;  // of the file of each tree
};

// A compressed file's lines are held apart member by member (see MemberLoad.h).
FileRead ReadCompressed(SetFile& f, StartedText& started, MemberLoadSetup setup, Staged& staged,
                        const TextReadOptions& options) {
  setup.format = f.format;
  setup.directive = f.directive;
  const size_t before = staged.trees.size();
  MemberRead m = started.ahead
                     ? ReadMembers(*started.ahead, *started.text, setup, staged.trees, options)
                     : ReadMembers(*started.text, setup, staged.trees, options);
  started.ahead.reset();
  if (staged.trees.size() > before) staged.paths.push_back(f.path);
  return {m.read, m.kept, m.tally, m.lastDirective};
}

// The files of `paths` keep the states they had before the Refresh.
void KeepStates(const std::vector<std::string>& paths, LogReadState& next,
                const StateIndex& states) {
  for (const std::string& path : paths) {
    std::erase_if(next, [&](const FileReadState& s) { return s.path == path; });
    if (const FileReadState* old = states.ByName(path)) next.push_back(*old);
  }
}

// Joins the staged visits to the tree: the files' trees first merged into one, then that one
// into the tree. Out of memory, the files whose visits did not join keep the states they had, so
// that the next Refresh reads them again (their lines merge into those that joined, as a file read
// again does).
void JoinStaged(B23Tree<AVisits>& tree, Staged& staged, LogReadState& next,
                const StateIndex& states, RefreshStats& stats) {
  if (staged.trees.empty()) return;
  try {
    B23Tree<AVisits> files = MergeTrees(staged.trees);
    size_t visits = CountRecords(tree);
    JoinInto(tree, visits, files);
  } catch (const std::bad_alloc&) {
    KeepStates(staged.paths, next, states);
    stats.problems.push_back("out of memory while adding the visits of " +
                             Quoted(staged.paths.front()) +
                             (staged.paths.size() > 1 ? " and the files read after it" : "") +
                             " (the next Refresh reads them again; nothing was lost)");
    stats.stopped = true;
  }
  staged.trees.clear();
}

// Counts what reading a file did into the Refresh's stats; returns the state it leaves, if any.
// A plain file read side by side that ran out of memory keeps its state too: the lines its read
// part holds may not all be in the tree.
std::optional<FileReadState> Account(const SetFile& f, const LogText& text, FileRead& r,
                                     const FileReadState* own, RefreshStats& stats,
                                     bool side = false) {
  TextRead& read = r.read;
  const LoadStats& lines = r.lines;
  stats.lines.read += lines.read;
  stats.lines.added += lines.added;
  stats.lines.skipped += lines.skipped;
  stats.lines.unzoned += lines.unzoned;
  stats.files.push_back({f.path, std::string(f.format->Name()), r.tally});
  if (!read.problem.empty()) stats.problems.push_back(read.problem);
  if (read.outOfMemory) {
    stats.problems.push_back("out of memory while reading " + Quoted(f.path) + " (" +
                             std::to_string(lines.read) +
                             " lines read; nothing of this Refresh was lost)");
  }
  stats.stopped = stats.stopped || read.stopped || read.outOfMemory;
  // Compressed text is known only when read to its end; damage makes it be read again.
  bool whole = read.problem.empty() && !read.stopped && !read.outOfMemory;
  if ((f.compression != Compression::Plain && !whole) || (side && read.outOfMemory)) {
    ++stats.filesRead;
    return std::nullopt;
  }
  FileReadState after = StateAfter(f, text.File(), read);
  after.directive = r.directive;
  // A half line read again, still without its end, is nothing new.
  const bool nothingNew = lines.read == 0 && lines.skipped == 0 && own && *own == after;
  ++(nothingNew ? stats.filesUnchanged : stats.filesRead);
  return after;
}

// Reads one file from its planned start into the tree; returns the state it leaves, if any.
std::optional<FileReadState> ReadOne(SetFile& f, StartedText& started, LogLoader& loader,
                                     const MemberLoadSetup& members, Staged& staged,
                                     const FileReadState* own, RefreshStats& stats,
                                     const TextReadOptions& options) {
  FileRead r = f.compression == Compression::Plain
                   ? ReadPlain(f, started, loader, options)
                   : ReadCompressed(f, started, members, staged, options);
  return Account(f, *started.text, r, own, stats);
}

// Takes the read of a file read side by side with others; returns the state it leaves, if any.
// Its visits are on the pile (see JoinPile).
std::optional<FileReadState> TakeSide(const SetFile& f, StartedText& started, SideReads& side,
                                      const FileReadState* own, RefreshStats& stats,
                                      const std::function<void()>& waiting) {
  SideReads::Read done = side.Take(*started.side, waiting);
  started.text = std::move(done.text);
  const MemberRead& m = done.members;
  FileRead r{m.read, m.kept, m.tally, m.lastDirective};
  return Account(f, *started.text, r, own, stats, true);
}

// Stages the pile of the files read side by side, which `paths` names by read. The files whose
// visits a join lost keep the states they had: the next Refresh reads them again.
void StagePile(SideReads& side, const std::vector<std::string>& paths, Staged& staged,
               LogReadState& next, const StateIndex& states, RefreshStats& stats) {
  SideReads::Pile pile = side.TakePile();
  for (SideReads::Piled& piled : pile.trees) {
    staged.trees.push_back(std::move(piled.tree));
    for (size_t read : piled.reads) staged.paths.push_back(paths.at(read));
  }
  if (pile.lost.empty()) return;
  std::vector<std::string> lost;
  for (size_t read : pile.lost) lost.push_back(paths.at(read));
  KeepStates(lost, next, states);
  stats.problems.push_back("out of memory while adding the visits of " + Quoted(lost.front()) +
                           (lost.size() > 1 ? " and other files" : "") +
                           " (the next Refresh reads them again; nothing was lost)");
  stats.stopped = true;
}

// With several threads and several compressed files to read, these are read side by side (see
// SideReads.h), a file a thread of the load, each decompressing on one thread more; so are the
// plain files of the set that one thread reads in about the time of a compressed file (the
// newest of a rotated set), which so need not wait for the others, nor their visits for a join
// at the end.
constexpr uint64_t kSidePlainBytes = uint64_t(64) << 20;

bool ReadsBeside(const SetFile& f) {
  const uint64_t bytes = f.BytesToRead();
  return bytes > 0 && (f.compression != Compression::Plain || bytes <= kSidePlainBytes);
}

// An xz file of several large blocks (xz writes them on several threads) is read in pieces side
// by side, a block each (see MakeXzPieceDecoder), when its format reads each line alone (no
// directive lines): decoding its blocks one after another would leave the load's threads waiting.
// (Small blocks would cost a thread's start each for little text.)
bool ReadsInPieces(const SetFile& f, int threads, uint64_t piecesFrom) {
  if (threads <= 1 || f.BytesToRead() == 0 || f.xzBlocks.size() < 2 || !f.format ||
      f.format->TakesDirectives())
    return false;
  uint64_t text = 0;
  for (const XzBlock& b : f.xzBlocks) text += b.textSize;
  return text / f.xzBlocks.size() >= piecesFrom;
}

bool ReadsSideBySide(const std::vector<SetFile>& files, int threads, uint64_t piecesFrom) {
  if (threads <= 1) return false;
  const auto compressed = std::count_if(files.begin(), files.end(), [](const SetFile& f) {
    return f.BytesToRead() > 0 && f.compression != Compression::Plain;
  });
  return compressed >= 2 || std::any_of(files.begin(), files.end(), [&](const SetFile& f) {
           return ReadsInPieces(f, threads, piecesFrom);
         });
}

// Starts reading the next piece of an xz file read in pieces; the visits of its pieces go on the
// pile of `group`. False when it cannot start (the file was replaced, no thread).
bool StartPiece(const SetFile& f, StartedText& started, SideReads& side,
                const MemberLoadSetup& members, size_t group, std::vector<std::string>& paths) {
  const size_t k = started.pieces.size();
  try {
    RegularFile file(f.path);
    const struct stat& now = file.Status();
    if (now.st_dev != f.status.st_dev || now.st_ino != f.status.st_ino) return false;
    auto text = std::make_unique<LogText>(std::move(file), f.path,
                                          XzPiece{f.xzCheck, f.xzBlocks[k].fileOffset, k == 0});
    MemberLoadSetup setup = members;
    setup.format = f.format;
    setup.directive = f.directive;
    started.pieces.reserve(f.xzBlocks.size());
    paths.push_back(f.path);  // read number n is paths[n]
    try {
      started.pieces.push_back(side.Start(text, setup, f.xzBlocks[k].fileOffset, group));
    } catch (...) {
      paths.pop_back();
      throw;
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The read of an xz file in pieces: the pieces' reads in order, as one read of the text. A piece
// that fails (damage, a read error) or cannot start leaves it to a read of the whole text, which
// tells what is wrong and keeps what a read of it keeps; `whole` is then false.
FileRead TakePieces(const SetFile& f, StartedText& started, SideReads& side, size_t group,
                    Staged& staged, const std::function<void()>& startMore,
                    const std::function<void()>& waiting, bool& whole) {
  FileRead r;
  whole = !started.pieceFailed;
  for (size_t k = 0; k < f.xzBlocks.size() && whole; ++k) {
    if (k == started.pieces.size()) startMore();
    if (k == started.pieces.size()) {
      whole = !started.pieceFailed;
      r.read.stopped = true;  // not started: a stop came
      break;
    }
    SideReads::Read piece = side.Take(started.pieces[k], waiting);
    const MemberRead& m = piece.members;
    if (!m.read.problem.empty()) {
      whole = false;
      started.pieceFailed = true;  // no more pieces start
    }
    r.read.unterminated = m.read.unterminated < m.read.bytes ? m.read.unterminated
                                                             : r.read.unterminated + m.read.bytes;
    r.read.bytes += m.read.bytes;
    r.read.stopped = r.read.stopped || m.read.stopped;
    r.read.outOfMemory = r.read.outOfMemory || m.read.outOfMemory;
    r.lines.read += m.kept.read;
    r.lines.added += m.kept.added;
    r.lines.skipped += m.kept.skipped;
    r.lines.unzoned += m.kept.unzoned;
    r.tally.Append(m.tally);
  }
  for (size_t k = 0; k < started.pieces.size(); ++k) {
    if (side.Taken(started.pieces[k])) continue;
    side.Take(started.pieces[k], waiting);  // the pieces after a failed one
  }
  SideReads::Pile pile = side.TakePile(group);
  if (!whole) return r;
  if (!pile.lost.empty()) r.read.outOfMemory = true;
  for (SideReads::Piled& piled : pile.trees) {
    staged.trees.push_back(std::move(piled.tree));
    staged.paths.push_back(f.path);
  }
  return r;
}

}  // namespace

bool HasPatternCharacters(const std::string& text) {
  return text.find_first_of("*?[") != std::string::npos;
}

std::vector<std::string> ExpandLogSet(const std::vector<LogEntry>& entries,
                                      std::vector<std::string>& problems) {
  std::vector<std::string> paths;
  for (auto& [path, entry] : ExpandWithEntries(entries, problems)) paths.push_back(path);
  return paths;
}

RefreshStats RefreshLogSet(const std::vector<LogEntry>& entries, LogReadState& state,
                           B23Tree<AVisits>& tree, const RefreshOptions& options) {
  RefreshStats stats;
  LogReadState next;
  const StateIndex states(state);
  EntryFormats formats{options.formats, stats.problems, options.addresses, {}, {}};
  std::vector<SetFile> files =
      PlanAll(entries, stats.problems, states, next, options.stop, formats);
  SortOldestFirst(files);
  uint64_t total = 0, text = 0;
  for (const SetFile& f : files) {
    total += f.BytesToRead();
    text += f.TextToRead();
  }
  stats.filesMatched = static_cast<int>(files.size());
  const int shared = RefreshThreads(files, text, options);
  B23Tree<AVisits> apart;
  const bool loadApart = LoadsApart(tree, state, text, shared);
  const int threads = loadApart ? ApartThreads(text, shared, options.threads) : shared;
  std::optional<ZoneClock> zone;
  if (!options.timeZone.empty()) zone.emplace(options.timeZone);
  Staged staged;  // the members kept of compressed files
  MemberLoadSetup members;
  members.threads = threads;
  members.severalThreadsFrom = options.severalThreadsFrom;
  members.zone = zone ? &*zone : nullptr;
  auto loader = std::make_unique<LogLoader>(loadApart ? apart : tree, threads);
  if (zone) loader->UseZone(*zone);
  std::unique_ptr<StartedText> ahead;  // the text of files[aheadOf], started early
  size_t aheadOf = files.size();
  uint64_t done = 0;
  int filesDone = 0;
  // Compressed files read side by side: a file a thread of the load, and as many again read and
  // waiting their turn; each started early is in `early` until its turn.
  const bool sideBySide = ReadsSideBySide(files, threads, options.xzPiecesFrom);
  SideReads side(options.threads, options.threads);
  std::map<size_t, std::unique_ptr<StartedText>> early;
  std::vector<std::string> sidePaths;  // of each read side by side, by number
  size_t turn = files.size();          // the file whose read is being taken, in pieces
  StartedText* turnText = nullptr;     // its text
  size_t sideNext = 0;  // the files before it were started side by side or are not to be
  auto startSide = [&] {
    const bool stopping =
        stats.stopped || (options.stop && options.stop->load(std::memory_order_relaxed));
    while (sideNext < files.size() && !stopping && side.Room()) {
      SetFile& f = files[sideNext];
      if (!ReadsBeside(f)) {
        ++sideNext;
        continue;
      }
      auto it = early.find(sideNext);
      StartedText* found = sideNext == turn    ? turnText
                           : it != early.end() ? it->second.get()
                                               : nullptr;
      if (!found) {
        std::unique_ptr<StartedText> started = Start(f, false, *loader, 1, states, formats);
        // Replaced since it was planned, it may be another file now: read at its turn.
        if (!started->failure && ReadsBeside(f)) {
          if (ReadsInPieces(f, threads, options.xzPiecesFrom)) {
            started->inPieces = true;
          } else {
            MemberLoadSetup setup = members;
            setup.format = f.format;
            setup.directive = f.directive;
            try {
              sidePaths.push_back(f.path);  // read number n is sidePaths[n]
              started->side = side.Start(started->text, setup, f.from);
            } catch (...) {
              // No thread: read at its turn.
              if (sidePaths.size() > side.Started()) sidePaths.pop_back();
            }
          }
        }
        found = early.emplace(sideNext, std::move(started)).first->second.get();
      }
      StartedText& started = *found;
      if (started.inPieces && !started.pieceFailed && started.pieces.size() < f.xzBlocks.size()) {
        if (!StartPiece(f, started, side, members, sideNext + 1, sidePaths))
          started.pieceFailed = true;
        continue;
      }
      ++sideNext;
    }
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SetFile& f = files[i];
    // A file not reached keeps the state it had; so does an unchanged one. Out of memory, the
    // files left keep their states too: the next Refresh reads them.
    bool stop = stats.stopped || (options.stop && options.stop->load(std::memory_order_relaxed));
    // A file being read side by side is taken whatever comes: its visits are on the pile. A stop
    // ends its read at the next block.
    if (sideBySide) startSide();
    auto started = early.find(i);
    const bool beingRead =
        started != early.end() && (started->second->side || !started->second->pieces.empty());
    if (stop) side.Stop();
    if (!beingRead && (stop || f.unchanged || f.refused)) {
      const FileReadState* keep = f.before ? f.before : stop ? states.ByName(f.path) : nullptr;
      if (keep) {
        next.push_back(*keep);
        next.back().path = f.path;
      }
      stats.stopped = stats.stopped || stop;
      if (!stop && !f.refused) ++stats.filesUnchanged;
      if (started != early.end()) early.erase(started);
      continue;
    }
    std::unique_ptr<StartedText> text;
    if (sideBySide) {
      if (started != early.end()) {
        text = std::move(started->second);
        early.erase(started);
      } else {
        text = Start(f, false, *loader, options.threads, states, formats);
      }
    } else {
      text = aheadOf == i ? std::move(ahead)
                          : Start(f, false, *loader, options.threads, states, formats);
      aheadOf = i + 1;
      while (aheadOf < files.size() && (files[aheadOf].unchanged || files[aheadOf].refused))
        ++aheadOf;
      if (aheadOf < files.size()) {
        SetFile& later = files[aheadOf];
        ahead = Start(later, true, *loader, options.threads, states, formats);
      } else {
        ahead = nullptr;
      }
    }
    TextReadOptions read;
    read.stop = options.stop;
    uint64_t start = f.compression == Compression::Plain ? f.from : 0;
    if (options.progress) {
      read.progress = [&](uint64_t position) {
        options.progress(done + (position - start) + side.Position(), total, filesDone);
      };
    }
    uint64_t size = f.BytesToRead();
    std::optional<FileReadState> after;
    const FileReadState* own = states.ByName(f.path);
    if (text->failure) {
      try {
        std::rethrow_exception(text->failure);
      } catch (const Error& e) {
        stats.problems.push_back(e.what());
      }
    } else if (text->inPieces) {
      auto waiting = [&] {
        if (options.stop && options.stop->load(std::memory_order_relaxed)) side.Stop();
        startSide();
        if (options.progress) options.progress(done + side.Position(), total, filesDone);
      };
      bool whole = false;
      turn = i;
      turnText = text.get();
      FileRead r = TakePieces(f, *text, side, i + 1, staged, startSide, waiting, whole);
      turn = files.size();
      turnText = nullptr;
      if (whole) {
        after = Account(f, *text->text, r, own, stats, true);
      } else {
        // Read as one text, as it would be without pieces.
        text = Start(f, false, *loader, options.threads, states, formats);
        if (text->failure) {
          try {
            std::rethrow_exception(text->failure);
          } catch (const Error& e) {
            stats.problems.push_back(e.what());
          }
        } else if (!f.refused) {
          after = ReadOne(f, *text, *loader, members, staged, own, stats, read);
        }
      }
    } else if (text->side) {
      // While it is read, the reads that end make room for more; a stop ends them all.
      auto waiting = [&] {
        if (options.stop && options.stop->load(std::memory_order_relaxed)) side.Stop();
        startSide();
        if (options.progress) options.progress(done + side.Position(), total, filesDone);
      };
      after = TakeSide(f, *text, side, own, stats, waiting);
    } else if (!f.refused) {
      after = ReadOne(f, *text, *loader, members, staged, own, stats, read);
    }
    text.reset();  // the file closes
    sideNext = std::max(sideNext, i + 1);
    if (after) {
      next.push_back(std::move(*after));
    } else if (const FileReadState* keep = f.before ? f.before : states.ByName(f.path)) {
      next.push_back(*keep);
      next.back().path = f.path;
    }
    done += size;
    ++filesDone;
    if (options.progress) options.progress(done + side.Position(), total, filesDone);
  }
  side.Stop();
  early.clear();
  ahead = nullptr;
  EndLoad(*loader);
  loader.reset();  // its index refers into the tree, which the joins change
  if (loadApart && !JoinApart(apart, tree)) {
    stats.problems.push_back(
        "out of memory while adding the lines read to the visits (nothing of this Refresh was "
        "lost: the next Refresh reads them again)");
    stats.stopped = true;
    return stats;
  }
  StagePile(side, sidePaths, staged, next, states, stats);
  JoinStaged(tree, staged, next, states, stats);
  state = std::move(next);
  return stats;
}

}  // namespace vt
