#include "ProjectFile.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "ProjectZone.h"
#include "RegularFile.h"
#include "ReplacingFile.h"
#include "SettingsRecords.h"
#include "TextMemo.h"
#include "VisitMerge.h"

namespace vt {
namespace {

constexpr size_t kWriteChunk = 4 << 20;
constexpr size_t kReadBlock = 8 << 20;

// Appends records and hands them on whenever a few MiB have gathered.
class ChunkedWriter {
 public:
  // Before each Write the buffer holds less than one chunk, and a payload is limited to 1 MiB, so
  // twice the chunk is room enough without growing again.
  explicit ChunkedWriter(const ByteSink& sink) : sink_(sink) { out_.reserve(kWriteChunk * 2); }
  void Write(uint8_t type, std::string_view payload) {
    WriteRecord(out_, type, payload);
    if (out_.size() >= kWriteChunk) Flush();
  }
  // There is no flush on destruction, so whoever writes must call this at the end or the last
  // piece is lost. An empty buffer sends nothing.
  void Flush() {
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

 private:
  // Only a reference is kept, so the sink has to outlive the writer.
  const ByteSink& sink_;
  std::string out_;
};

// Reads the records of one file into contents, keeping the checks apart from the applying:
// the settings' records go to a SettingsReader, visits and hits are kept in file order.
class ContentsReader {
 public:
  ContentsReader(ProjectSettings& settings, ProjectFileContents& contents)
      : settings_(settings), c_(contents) {}

  void Apply(const Record& r) {
    if (settings_.Read(r)) return;
    if (r.type == kVisitRecord) Visit(r);
    if (r.type == kHitRecord) Hit(r);
    // other types are skipped whole
  }
  bool SawLogPath() const { return settings_.SawLogPath(); }
  // A visit of a damaged file may have hits outside its span: counts then read its hits.
  void FinishVisit() {
    PlaceHits();
    if (hitsOutside_) c_.Visits.back()->Hits.ForgetSums();
    hitsOutside_ = false;
  }

 private:
  void Visit(const Record& r) {
    FinishVisit();
    auto visit = std::make_unique<AVisits>();
    UnpackVisit(r, *visit, &pool_);
    c_.Visits.push_back(std::move(visit));
  }
  void Hit(const Record& r) {
    if (c_.Visits.empty()) throw RecordDamage(r.offset, "a hit record before any visit record");
    std::unique_ptr<AHits> hit = UnpackHit(r, &pool_);
    const AVisits& visit = *c_.Visits.back();
    if (!InSpan(hit->Time(), visit.FirstTime, visit.LastTime)) hitsOutside_ = true;
    hits_.push_back(std::move(hit));
  }
  // The hits of the last visit, kept in file order until its last: a project holds them in
  // ascending order, so its hit tree is built whole instead of by an insert each (switch
  // build_hits); any other order (a damaged or hand-made file) inserts them one by one.
  void PlaceHits() {
    if (hits_.empty()) return;
    VisitHits& placed = c_.Visits.back()->Hits;
    // Which hits are pages is asked once per request text: the pool keeps its texts.
    auto pageOf = [this](const AHits& h) {
      return pageMemo_.Get(h.Request, [](const Text& request) {
        return IsDefaultPage(request.view()) ? 1 : 0;
      }) != 0;
    };
    if (b23switch::kBuildHits && placed.empty() && Ascending(hits_)) {
      order_.clear();
      for (const auto& hit : hits_) order_.push_back(hit.get());
      placed.BuildInOrder(order_.data(), order_.size(), pageOf);
      for (auto& hit : hits_) (void)hit.release();  // the tree has them now
    } else {
      for (auto& hit : hits_) placed.Insert(hit.release(), pageOf);
    }
    hits_.clear();
  }
  static bool Ascending(const std::vector<std::unique_ptr<AHits>>& hits) {
    for (size_t i = 1; i < hits.size(); ++i)
      if (CompareHit(*hits[i - 1], *hits[i]) >= 0) return false;
    return true;
  }

  SettingsReader settings_;
  ProjectFileContents& c_;
  bool hitsOutside_ = false;  // of the last visit read
  TextPool pool_;
  TextMemo pageMemo_;                         // by the request texts of pool_
  std::vector<std::unique_ptr<AHits>> hits_;  // of the last visit, not placed yet
  std::vector<AHits*> order_;                 // room for building its tree
};

}  // namespace

void WriteProject(const Project& project, const ByteSink& sink) {
  ChunkedWriter out(sink);
  out.Write(kEndsMarkedRecord, {});
  WriteSettings(project.Settings(), [&](uint8_t type, std::string_view p) { out.Write(type, p); });
  std::string payload;
  WalkInOrder(project.VisitTree, [&](const AVisits& v) {
    PackVisit(v, payload);
    out.Write(kVisitRecord, payload);
    WalkInOrder(v.Hits, [&](const AHits& h) {
      PackHit(h, payload);
      out.Write(kHitRecord, payload);
    });
  });
  out.Write(kEndRecord, {});
  out.Flush();
}

namespace {

// Project files begin with one of the record types in use or set aside (1 to 19; files of today
// with 19, kEndsMarkedRecord); text, pictures and archives begin with other bytes.
bool PlausibleFirstType(uint8_t type) {
  return type >= 1 && type <= 19;
}

Error NotAProject(const std::string& fileName) {
  return Error(Quoted(fileName) + " is not a Vantrel project");
}

}  // namespace

std::string ProjectBytes(const Project& project) {
  std::string bytes;
  WriteProject(project, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void ReadProject(ByteInput& in, const std::string& fileName, bool visitsOnly,
                 ProjectFileContents& contents) {
  ProjectSettings dropped;  // where Append's reading checks the settings
  ContentsReader reader(visitsOnly ? dropped : contents.Settings, contents);
  Record record;
  bool endsMarked = false, ended = false;
  try {
    while (ReadRecord(in, record)) {
      if (record.offset == 0 && !PlausibleFirstType(record.type)) throw NotAProject(fileName);
      if (ended) throw RecordDamage(record.offset, "a record after the end record");
      if (record.offset == 0 && record.type == kEndsMarkedRecord) endsMarked = true;
      if (record.type == kEndRecord) ended = true;
      reader.Apply(record);
    }
    reader.FinishVisit();
    if (endsMarked && !ended)
      throw RecordDamage(in.Position(), "the file ends before its end record");
  } catch (const RecordDamage& damage) {
    // A first record of an impossible length is no project's: most likely another kind of file.
    if (damage.Offset() == 0 && damage.Reason().starts_with("payload length")) {
      throw NotAProject(fileName);
    }
    throw Error(Quoted(fileName) + " is " + damage.what());
  }
  contents.HasLogPath = !visitsOnly && reader.SawLogPath();
}

namespace {

// Reading a big file in ranges, side by side. The records are in a fixed order: the settings',
// then each visit followed by its hits. A range from one visit record up to another holds whole
// visits, so the ranges read apart give the visits that one read gives, in the same order. Where
// a range begins is found by looking for bytes that read as a chain of visit and hit records; a
// range read to its end then lands exactly where the next begins, which proves the next began
// at a record: the first range begins at the file's first record.

// Records that must follow one another from where a range is taken to begin.
constexpr int kChainRecords = 16;

// Thrown by the reading of a range when the file is not one that ranges read apart: a record
// that breaks the format, a settings' record among the visits, a range that does not end where
// the next begins. The file is then read on one thread, which says what is wrong.
struct NotInRanges {};

uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return v;
}

// The size of the visit or hit record at `at`, when its bytes read as one this program writes
// (its texts fill its payload exactly); 0 when they do not.
size_t RecordSizeAt(std::string_view bytes, size_t at) {
  if (bytes.size() - at < kRecordHeader) return 0;
  const auto type = static_cast<uint8_t>(bytes[at]);
  const uint32_t length = Le32(bytes, at + 1);
  if (length > kMaxPayload || bytes.size() - at - kRecordHeader < length) return 0;
  std::string_view payload = bytes.substr(at + kRecordHeader, length);
  if (type == kVisitRecord) {
    if (length < kVisitFixed) return 0;
    uint64_t texts = 0;
    for (size_t field : {16, 20, 24, 28}) texts += Le32(payload, field);
    if (texts != length - kVisitFixed) return 0;
  } else if (type == kHitRecord) {
    if (length < kHitFixed || Le32(payload, 16) != length - kHitFixed) return 0;
  } else {
    return 0;
  }
  return kRecordHeader + length;
}

// The offset of the first visit record at or after `from` (within a few MiB) that a chain of
// visit and hit records follows; nothing when there is none there.
std::optional<uint64_t> VisitStartNear(const RegularFile& file, uint64_t from) {
  constexpr size_t kWindow = 4 << 20;
  const std::string window = file.ReadAt(from, kWindow);
  for (size_t at = 0; at < window.size(); ++at) {
    if (static_cast<uint8_t>(window[at]) != kVisitRecord) continue;
    size_t next = at;
    int chained = 0;
    while (chained < kChainRecords) {
      const size_t size = RecordSizeAt(window, next);
      if (size == 0) break;
      next += size;
      ++chained;
    }
    if (chained == kChainRecords) return from + at;
  }
  return std::nullopt;
}

// Bytes [at, at + length) of the file, fewer only where it ends first.
size_t ReadFileAt(const RegularFile& file, char* buffer, size_t length, uint64_t at) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(file.fd(), buffer + got, length - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw NotInRanges{};  // read again on one thread, which names the failure
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

struct RangeRead {
  ProjectFileContents contents;  // the first range's has the settings
  bool endsMarked = false;       // the first range's: the file begins with that record
  bool ended = false;            // the last range's: it ends with the end record
  bool sawLogPath = false;
  std::exception_ptr failure;
};

// Reads the records of [begin, end) into `out`. Only the first range may hold settings' records,
// only the last the end record, as its last.
void ReadRange(const RegularFile& file, uint64_t begin, uint64_t end, bool first, bool last,
               bool visitsOnly, const std::atomic<bool>& stop, RangeRead& out) {
  uint64_t at = begin;
  ByteInput in(
      [&](char* buffer, size_t capacity) {
        if (stop.load(std::memory_order_relaxed)) throw NotInRanges{};
        const size_t got = ReadFileAt(file, buffer, std::min<uint64_t>(capacity, end - at), at);
        at += got;
        return got;
      },
      kReadBlock);
  ProjectSettings dropped;
  ContentsReader reader(first && !visitsOnly ? out.contents.Settings : dropped, out.contents);
  Record record;
  while (ReadRecord(in, record)) {
    if (out.ended) throw NotInRanges{};
    if (first && record.offset == 0) {
      if (!PlausibleFirstType(record.type)) throw NotInRanges{};
      out.endsMarked = record.type == kEndsMarkedRecord;
    }
    if (record.type == kEndRecord) {
      if (!last) throw NotInRanges{};
      out.ended = true;
    } else if (!first && record.type != kVisitRecord && record.type != kHitRecord) {
      throw NotInRanges{};
    }
    reader.Apply(record);
  }
  if (in.Position() != end - begin) throw NotInRanges{};  // the file shrank meanwhile
  reader.FinishVisit();
  out.sawLogPath = reader.SawLogPath();
}

// Reads the file in ranges on up to `threads` threads into `contents`; false when it is too small
// for ranges or not a file they read apart (contents then stays as it was).
bool ReadInRanges(const RegularFile& file, bool visitsOnly, int threads, uint64_t leastRange,
                  ProjectFileContents& contents) {
  const uint64_t size = file.Size();
  const auto ranges =
      static_cast<int>(std::min<uint64_t>(threads, size / std::max<uint64_t>(leastRange, 1)));
  if (ranges < 2) return false;
  std::vector<uint64_t> starts{0};
  for (int i = 1; i < ranges; ++i) {
    const std::optional<uint64_t> start = VisitStartNear(file, size / ranges * i);
    if (start && *start > starts.back() && *start < size) starts.push_back(*start);
  }
  if (starts.size() < 2) return false;
  starts.push_back(size);
  std::vector<RangeRead> reads(starts.size() - 1);
  std::atomic<bool> stop{false};  // a range that fails ends the others' reading early
  auto read = [&](size_t i) {
    try {
      ReadRange(file, starts[i], starts[i + 1], i == 0, i + 1 == reads.size(), visitsOnly, stop,
                reads[i]);
    } catch (...) {
      reads[i].failure = std::current_exception();
      stop = true;
    }
  };
  {
    std::vector<std::jthread> others;
    try {
      for (size_t i = 1; i < reads.size(); ++i) others.emplace_back(read, i);
    } catch (const std::exception&) {
      stop = true;  // no thread for a range: the ones started end, and one thread reads it all
      return false;
    }
    read(0);
  }  // the threads end here
  for (const RangeRead& r : reads)
    if (r.failure) return false;
  if (reads.front().endsMarked && !reads.back().ended) return false;
  size_t visits = 0;
  for (const RangeRead& r : reads) visits += r.contents.Visits.size();
  contents.Visits.reserve(visits);
  for (RangeRead& r : reads) {
    for (auto& v : r.contents.Visits) contents.Visits.push_back(std::move(v));
  }
  contents.Settings = std::move(reads.front().contents.Settings);
  contents.HasLogPath = !visitsOnly && reads.front().sawLogPath;
  return true;
}

// The tree of a file's visits. Visits as this program writes them (in the tree's order, none
// joining the next) make the tree in one linear build; any others are inserted one by one.
B23Tree<AVisits> TreeOfFileVisits(std::vector<std::unique_ptr<AVisits>>& visits) {
  if (IsOrderedRun(visits)) return TreeOfRun(visits);
  B23Tree<AVisits> tree;
  for (auto& v : visits) tree.Insert(v.release());
  return tree;
}

}  // namespace

void ReadProjectFile(const std::string& path, bool visitsOnly, ProjectFileContents& contents,
                     int threads, uint64_t leastRange) {
  RegularFile file(path);
  if (threads > 1 && ReadInRanges(file, visitsOnly, threads, leastRange, contents)) return;
  ByteInput in([&](char* buffer, size_t capacity) { return file.Read(buffer, capacity); },
               kReadBlock);
  ReadProject(in, path, visitsOnly, contents);
}

void OpenProject(Project& project, const std::string& path) {
  OpenProject(project, path, 1);
}

void OpenProject(Project& project, const std::string& path, int threads) {
  ProjectFileContents c;
  ReadProjectFile(path, false, c, threads);
  std::string fullName = std::filesystem::absolute(path).lexically_normal().string();
  B23Tree<AVisits> visits = TreeOfFileVisits(c.Visits);  // freed unless it replaces the tree

  // From here on nothing fails: the old project gives way to the file's.
  if (!c.HasLogPath) {
    c.Settings.LogFileName = std::move(project.LogFileName);
    c.Settings.MoreLogFiles = std::move(project.MoreLogFiles);
    c.Settings.LiteralLogPaths = std::move(project.LiteralLogPaths);
    c.Settings.LogFormats = std::move(project.LogFormats);
  }
  c.Settings.ProjectFileName = std::move(fullName);
  project.Settings() = std::move(c.Settings);
  project.VisitTree = std::move(visits);
}

void RefuseOtherAddresses(const std::string& file, AddressMode its, AddressMode ours,
                          std::string_view action) {
  if (its == ours) return;
  throw Error(Quoted(file) + " keeps addresses " + std::string(AddressModeName(its)) +
              ", the project " + std::string(AddressModeName(ours)) +
              ": its visits would not join, so it is not " + std::string(action));
}

AppendOutcome AppendProject(Project& project, const std::string& path, int threads) {
  ProjectFileContents c;
  ReadProjectFile(path, false, c, threads);  // its settings say how its visits were counted
  RefuseOtherAddresses(path, c.Settings.Addresses, project.Addresses, "appended");
  AppendOutcome outcome;
  outcome.zoneNote =
      BringIntoZone(c.Visits, path, c.Settings.TimeZone, project.TimeZone, "appended");
  for (auto& v : c.Visits) Insert(v.release(), project.VisitTree);
  return outcome;
}

namespace {

// Writing on several threads: the visits are cut into runs of kVisitsAChunk, whose records the
// threads pack side by side, each run into a chunk of its own; the chunks go to the file in order
// (the bytes of one thread's writing), at most two a thread packed ahead of the writing.
constexpr size_t kVisitsAChunk = 2048;

class ChunkedPacking {
 public:
  ChunkedPacking(const std::vector<const AVisits*>& visits, int threads)
      : visits_(visits),
        chunks_((visits.size() + kVisitsAChunk - 1) / kVisitsAChunk),
        window_(static_cast<size_t>(threads) * 2),
        slots_(window_),
        ready_(window_, false) {}

  // Packs on `threads` threads and hands each chunk to `write` in order, on this thread. Throws
  // what a packing thread or `write` threw; the threads have ended by then.
  template <class Write>
  void Run(int threads, Write&& write) {
    {
      std::vector<std::jthread> packers;
      try {
        for (int t = 0; t < threads; ++t) packers.emplace_back([this] { Pack(); });
        WriteInOrder(write);
      } catch (...) {
        Stop(std::current_exception());
      }
    }  // the threads end here
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  template <class Write>
  void WriteInOrder(Write& write) {
    std::string chunk;
    for (size_t c = 0; c < chunks_; ++c) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || ready_[c % window_]; });
        if (stop_) return;
        chunk.swap(slots_[c % window_]);
        ready_[c % window_] = false;
        ++written_;
      }
      changed_.notify_all();
      write(std::string_view(chunk));
    }
  }

  void Pack() {
    std::string out, payload;
    for (;;) {
      size_t c;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return stop_ || next_ >= chunks_ || next_ < written_ + window_; });
        if (stop_ || next_ >= chunks_) return;
        c = next_++;
      }
      try {
        PackChunk(c, out, payload);
      } catch (...) {
        Stop(std::current_exception());
        return;
      }
      {
        std::lock_guard lock(mutex_);
        slots_[c % window_].swap(out);
        ready_[c % window_] = true;
      }
      changed_.notify_all();
    }
  }

  void PackChunk(size_t c, std::string& out, std::string& payload) const {
    out.clear();
    const size_t end = std::min(visits_.size(), (c + 1) * kVisitsAChunk);
    for (size_t i = c * kVisitsAChunk; i < end; ++i) {
      PackVisit(*visits_[i], payload);
      WriteRecord(out, kVisitRecord, payload);
      WalkInOrder(visits_[i]->Hits, [&](const AHits& h) {
        PackHit(h, payload);
        WriteRecord(out, kHitRecord, payload);
      });
    }
  }

  // The stop flag: the first failure ends the packing and the writing.
  void Stop(std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::move(failure);
      stop_ = true;
    }
    changed_.notify_all();
  }

  const std::vector<const AVisits*>& visits_;
  const size_t chunks_, window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> slots_;  // chunk c waits in slot c % window_
  std::vector<bool> ready_;
  size_t next_ = 0;     // the next chunk to pack
  size_t written_ = 0;  // chunks written
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void WriteProjectFile(const Project& project, ReplacingFile& file, int threads) {
  auto write = [&file](std::string_view bytes) { file.Write(bytes); };
  std::vector<const AVisits*> visits;
  if (threads > 1) WalkInOrder(project.VisitTree, [&](const AVisits& v) { visits.push_back(&v); });
  if (visits.size() < 2 * kVisitsAChunk) return WriteProject(project, write);
  std::string head;
  WriteRecord(head, kEndsMarkedRecord, {});
  WriteSettings(project.Settings(),
                [&](uint8_t type, std::string_view p) { WriteRecord(head, type, p); });
  write(head);
  ChunkedPacking(visits, threads).Run(threads, write);
  std::string end;
  WriteRecord(end, kEndRecord, {});
  write(end);
}

void SaveProject(const Project& project, const std::string& path) {
  SaveProject(project, path, 1);
}

void SaveProject(const Project& project, const std::string& path, int threads) {
  ReplacingFile file(path);
  WriteProjectFile(project, file, threads);
  file.Commit();
}

void SaveProjectAs(Project& project, const std::string& path) {
  SaveProjectAs(project, path, 1);
}

void SaveProjectAs(Project& project, const std::string& path, int threads) {
  const std::string target = std::filesystem::absolute(path).lexically_normal().string();
  const std::string from = project.ProjectFileName;
  std::set<std::string> literal;
  auto rebased = [&](const std::string& entry) {
    std::string e = RebasedEntry(entry, from, target);
    if (project.LiteralLogPaths.count(entry)) literal.insert(e);
    return e;
  };
  std::string logFile = rebased(project.LogFileName);
  std::vector<std::string> moreLogs;
  for (const std::string& e : project.MoreLogFiles) moreLogs.push_back(rebased(e));
  auto swapAll = [&] {
    std::swap(project.LogFileName, logFile);
    std::swap(project.MoreLogFiles, moreLogs);
    std::swap(project.LiteralLogPaths, literal);
  };
  swapAll();
  try {
    SaveProject(project, target, threads);
  } catch (...) {
    swapAll();
    throw;
  }
  project.ProjectFileName = target;
}

VisitTally TallyVisits(const B23Tree<AVisits>& tree) {
  VisitTally tally;
  WalkInOrder(tree, [&](const AVisits& v) {
    ++tally.visits;
    tally.hits += static_cast<int64_t>(CountRecords(v.Hits));
  });
  return tally;
}

}  // namespace vt
