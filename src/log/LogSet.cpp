#include "LogSet.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>

#include "Error.h"
#include "LogText.h"
#include "RegularFile.h"

namespace vt {
namespace {

bool IsPattern(const std::string& entry) {
  return entry.find_first_of("*?[") != std::string::npos;
}

bool IsFolder(const char* path) {
  struct stat s {};
  return ::stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

// The paths a pattern matches, sorted by name; empty when none.
std::vector<std::string> Glob(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      if (!IsFolder(found.gl_pathv[i])) paths.emplace_back(found.gl_pathv[i]);
    }
  }
  ::globfree(&found);
  return paths;
}

// Bytes [from, from + length) of an opened file, read without moving its position.
std::string ReadAt(const RegularFile& file, uint64_t from, uint64_t length) {
  std::string bytes(length, '\0');
  size_t got = 0;
  while (got < length) {
    ssize_t n =
        ::pread(file.fd(), bytes.data() + got, length - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

uint64_t Hash(std::string_view bytes, uint64_t seed = 0) {
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

uint64_t HeadHash(const RegularFile& file, uint64_t textRead) {
  return Hash(ReadAt(file, 0, std::min(kStateHashBytes, textRead)));
}
uint64_t TailHash(const RegularFile& file, uint64_t textRead) {
  uint64_t length = std::min(kStateHashBytes, textRead);
  return Hash(ReadAt(file, textRead - length, length));
}
// The first and the last 64 KiB of a compressed file (the whole file when it is smaller).
uint64_t PackedHash(const RegularFile& file) {
  uint64_t size = file.Size(), head = std::min(kStateHashBytes, size);
  uint64_t tail = std::min(kStateHashBytes, size - head);
  return Hash(ReadAt(file, size - tail, tail), Hash(ReadAt(file, 0, head)));
}

// Whether the plain file still holds, unchanged, the text that `state` says was read.
bool StillHolds(const RegularFile& file, const FileReadState& state) {
  return state.compression == Compression::Plain && state.textRead <= file.Size() &&
         HeadHash(file, state.textRead) == state.headHash &&
         TailHash(file, state.textRead) == state.tailHash;
}

bool SameCompressed(const RegularFile& file, Compression compression, const FileReadState& state) {
  return state.compression == compression && state.fileSize == file.Size() &&
         state.packedHash == PackedHash(file);
}

const FileReadState* StateOf(const LogReadState& states, const std::string& path) {
  for (const FileReadState& s : states) {
    if (s.path == path) return &s;
  }
  return nullptr;
}

// One file of the set, opened, with what this Refresh will do with it.
struct SetFile {
  std::string path;
  std::unique_ptr<RegularFile> file;
  Compression compression = Compression::Plain;
  const FileReadState* before = nullptr;  // the state it continues from, if any
  bool unchanged = false;
  uint64_t from = 0;  // the text offset the read starts at (plain files only)

  uint64_t BytesToRead() const { return unchanged ? 0 : file->Size() - from; }
};

// Decides where a plain file's read starts: after the text of a state that it still holds, its
// own name's first, or else at the start.
void PlanPlain(SetFile& f, const LogReadState& states) {
  const FileReadState* own = StateOf(states, f.path);
  const FileReadState* match = own && StillHolds(*f.file, *own) ? own : nullptr;
  for (size_t i = 0; !match && i < states.size(); ++i) {
    if (&states[i] != own && StillHolds(*f.file, states[i])) match = &states[i];
  }
  if (!match) return;
  f.before = match;
  f.from = match->textRead;
  // The same size as when it was read: not even a half line was added.
  f.unchanged = f.file->Size() == match->fileSize;
}

void Plan(SetFile& f, const LogReadState& states) {
  f.compression = CompressionOfFile(*f.file);
  if (f.compression == Compression::Plain) return PlanPlain(f, states);
  const FileReadState* own = StateOf(states, f.path);
  if (own && SameCompressed(*f.file, f.compression, *own)) {
    f.before = own;
    f.unchanged = true;
  }
}

// Opens every file the entries name, each once (two names of one file count once).
std::vector<SetFile> OpenAll(const std::vector<std::string>& entries,
                             std::vector<std::string>& problems, const LogReadState& states,
                             LogReadState& kept) {
  std::vector<SetFile> files;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& path : ExpandLogSet(entries, problems)) {
    try {
      SetFile f{path, std::make_unique<RegularFile>(path)};
      const struct stat& s = f.file->Status();
      if (!seen.insert({s.st_dev, s.st_ino}).second) continue;
      files.push_back(std::move(f));
    } catch (const Error& e) {
      problems.push_back(e.what());
      if (const FileReadState* old = StateOf(states, path)) kept.push_back(*old);
    }
  }
  return files;
}

// The file changed longest ago first: rotated files hold the older lines.
void SortOldestFirst(std::vector<SetFile>& files) {
  auto mtime = [](const SetFile& f) {
    const struct timespec& t = f.file->Status().st_mtim;
    return std::pair(t.tv_sec, t.tv_nsec);
  };
  std::stable_sort(files.begin(), files.end(), [&](const SetFile& a, const SetFile& b) {
    return mtime(a) != mtime(b) ? mtime(a) < mtime(b) : a.path < b.path;
  });
}

FileReadState StateAfter(const SetFile& f, const RegularFile& file, const TextRead& read) {
  FileReadState s{f.path, f.compression, file.Size()};
  s.textRead = f.from + read.bytes - read.unterminated;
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
  }
  return {now.read - before.read, now.added - before.added, now.skipped - before.skipped};
}

// A file's text, ready to be read. The text of the next compressed file is made while the file
// before it loads, and starts decompressing on its own thread, so that its first blocks are there
// when the loader comes to it instead of the loader waiting for them.
struct StartedText {
  std::unique_ptr<LogText> text;
  std::unique_ptr<TextBlocks> ahead;  // none for plain text, or when memory was short for it
  std::exception_ptr failure;         // making the text threw this: thrown at its turn
};

// Each thread of a load keeps its own copies of the texts it meets and its own part-filled room,
// about half a megabyte: plain text gives each thread at least this much to read, and more
// threads than that would add to the memory of a small load (and, past the cores, only take
// turns). A compressed file's text is not known ahead, and keeps the thread count asked for.
constexpr uint64_t kBytesPerLoadThread = 8 << 20;

// The threads of a Refresh's load, of `bytes` to read in all. Below options.severalThreadsFrom, one
// whatever the thread count: a load on several threads first deals every visit of the tree out to
// the threads and builds the tree again at its end, work in proportion to the whole tree, which
// for the few new lines of a followed or incremental Refresh costs far more than the lines.
int RefreshThreads(const std::vector<SetFile>& files, uint64_t bytes,
                   const RefreshOptions& options) {
  if (options.threads <= 1 || bytes < options.severalThreadsFrom) return 1;
  const bool compressed = std::any_of(files.begin(), files.end(), [](const SetFile& f) {
    return f.BytesToRead() > 0 && f.compression != Compression::Plain;
  });
  if (compressed) return options.threads;
  return static_cast<int>(std::clamp<uint64_t>(bytes / kBytesPerLoadThread, 2, options.threads));
}

// With readAhead, a compressed file's text starts decompressing (and, when the loader lets it,
// cutting its lines) on a thread of its own now.
std::unique_ptr<StartedText> Start(SetFile& f, bool readAhead, const LogLoader& loader) {
  auto started = std::make_unique<StartedText>();
  try {
    started->text = std::make_unique<LogText>(std::move(*f.file), f.path, f.compression, f.from);
  } catch (...) {
    started->failure = std::current_exception();
    return started;
  }
  if (readAhead && f.compression != Compression::Plain) {
    try {
      started->ahead = std::make_unique<TextBlocks>(*started->text, true, loader.CutAheadWith());
    } catch (const std::bad_alloc&) {
      // Read at its turn without a head start; a shortage then is told there.
    }
  }
  return started;
}

// Reads one file from its planned start into the tree; returns the state it leaves, if any.
std::optional<FileReadState> ReadOne(SetFile& f, StartedText& started, LogLoader& loader,
                                     RefreshStats& stats, const TextReadOptions& options) {
  if (started.failure) std::rethrow_exception(started.failure);
  LogText& text = *started.text;
  const LoadStats before = loader.Counts();
  TextRead read = started.ahead ? loader.Read(*started.ahead, options) : loader.Read(text, options);
  started.ahead.reset();  // its thread ends: the file is this thread's again
  loader.EndText();
  LoadStats lines = LinesSince(loader, before, read);
  stats.lines.read += lines.read;
  stats.lines.added += lines.added;
  stats.lines.skipped += lines.skipped;
  ++stats.filesRead;
  if (!read.problem.empty()) stats.problems.push_back(read.problem);
  if (read.outOfMemory) {
    stats.problems.push_back("out of memory while reading " + Quoted(f.path) + " (" +
                             std::to_string(lines.read) +
                             " lines read; nothing of this Refresh was lost)");
  }
  stats.stopped = stats.stopped || read.stopped || read.outOfMemory;
  // Compressed text is known only when read to its end; damage makes it be read again.
  bool whole = read.problem.empty() && !read.stopped;
  if (f.compression != Compression::Plain && !whole) return std::nullopt;
  return StateAfter(f, text.File(), read);
}

}  // namespace

std::vector<std::string> ExpandLogSet(const std::vector<std::string>& entries,
                                      std::vector<std::string>& problems) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  auto add = [&](const std::string& path) {
    if (seen.insert(path).second) paths.push_back(path);
  };
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    if (!IsPattern(entry)) {
      add(entry);
      continue;
    }
    std::vector<std::string> matches = Glob(entry);
    if (matches.empty()) problems.push_back("No file matches " + Quoted(entry));
    for (const std::string& path : matches) add(path);
  }
  return paths;
}

RefreshStats RefreshLogSet(const std::vector<std::string>& entries, LogReadState& state,
                           B23Tree<AVisits>& tree, const RefreshOptions& options) {
  RefreshStats stats;
  LogReadState next;
  std::vector<SetFile> files = OpenAll(entries, stats.problems, state, next);
  SortOldestFirst(files);
  uint64_t total = 0;
  for (SetFile& f : files) {
    Plan(f, state);
    total += f.BytesToRead();
  }
  stats.filesMatched = static_cast<int>(files.size());
  const int threads = RefreshThreads(files, total, options);
  LogLoader loader(tree, threads);
  std::unique_ptr<StartedText> ahead;  // the text of files[aheadOf], started early
  size_t aheadOf = files.size();
  uint64_t done = 0;
  int filesDone = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SetFile& f = files[i];
    // Out of memory, the files left keep their states too: the next Refresh reads them.
    bool stop = stats.stopped || (options.stop && options.stop->load(std::memory_order_relaxed));
    if (stop || f.unchanged) {
      // A file not reached keeps the state it had; so does an unchanged one.
      if (f.before) {
        next.push_back(*f.before);
        next.back().path = f.path;
      }
      stats.stopped = stats.stopped || stop;
      if (!stop) ++stats.filesUnchanged;
      continue;
    }
    std::unique_ptr<StartedText> text = aheadOf == i ? std::move(ahead) : Start(f, false, loader);
    aheadOf = i + 1;
    while (aheadOf < files.size() && files[aheadOf].unchanged) ++aheadOf;
    if (aheadOf < files.size()) {
      SetFile& later = files[aheadOf];
      ahead = Start(later, true, loader);
    } else {
      ahead = nullptr;
    }
    TextReadOptions read;
    read.stop = options.stop;
    uint64_t start = f.compression == Compression::Plain ? f.from : 0;
    if (options.progress) {
      read.progress = [&](uint64_t position) {
        options.progress(done + (position - start), total, filesDone);
      };
    }
    uint64_t size = f.BytesToRead();
    if (std::optional<FileReadState> after = ReadOne(f, *text, loader, stats, read)) {
      next.push_back(std::move(*after));
    } else if (f.before) {
      next.push_back(*f.before);
    }
    done += size;
    ++filesDone;
    if (options.progress) options.progress(done, total, filesDone);
  }
  ahead = nullptr;
  EndLoad(loader);
  state = std::move(next);
  return stats;
}

}  // namespace vt
