#include "ProjectFile.h"

#include <filesystem>
#include <set>

#include "ProjectZone.h"
#include "RegularFile.h"
#include "ReplacingFile.h"
#include "SettingsRecords.h"
#include "TextMemo.h"

namespace vt {
namespace {

constexpr size_t kWriteChunk = 4 << 20;
constexpr size_t kReadBlock = 8 << 20;

// Appends records and hands them on whenever a few MiB have gathered.
class ChunkedWriter {
 public:
  explicit ChunkedWriter(const ByteSink& sink) : sink_(sink) { out_.reserve(kWriteChunk * 2); }
  void Write(uint8_t type, std::string_view payload) {
    WriteRecord(out_, type, payload);
    if (out_.size() >= kWriteChunk) Flush();
  }
  void Flush() {
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

 private:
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
    auto hit = std::make_unique<AHits>();
    UnpackHit(r, *hit, &pool_);
    AVisits& visit = *c_.Visits.back();
    if (!InSpan(hit->Time, visit.FirstTime, visit.LastTime)) hitsOutside_ = true;
    // Which hits are pages is asked once per request text: the pool keeps its texts.
    visit.Hits.Insert(hit.release(), [this](const AHits& h) {
      return pageMemo_.Get(h.Request, [](const Text& request) {
        return IsDefaultPage(request.view()) ? 1 : 0;
      }) != 0;
    });
  }

  SettingsReader settings_;
  ProjectFileContents& c_;
  bool hitsOutside_ = false;  // of the last visit read
  TextPool pool_;
  TextMemo pageMemo_;  // by the request texts of pool_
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

void ReadProjectFile(const std::string& path, bool visitsOnly, ProjectFileContents& contents) {
  RegularFile file(path);
  ByteInput in([&](char* buffer, size_t capacity) { return file.Read(buffer, capacity); },
               kReadBlock);
  ReadProject(in, path, visitsOnly, contents);
}

void OpenProject(Project& project, const std::string& path) {
  ProjectFileContents c;
  ReadProjectFile(path, false, c);
  std::string fullName = std::filesystem::absolute(path).lexically_normal().string();
  B23Tree<AVisits> visits;  // freed unless it replaces the project's tree
  for (auto& v : c.Visits) visits.Insert(v.release());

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

AppendOutcome AppendProject(Project& project, const std::string& path) {
  ProjectFileContents c;
  ReadProjectFile(path, false, c);  // its settings say how its visits were counted
  RefuseOtherAddresses(path, c.Settings.Addresses, project.Addresses, "appended");
  AppendOutcome outcome;
  outcome.zoneNote =
      BringIntoZone(c.Visits, path, c.Settings.TimeZone, project.TimeZone, "appended");
  for (auto& v : c.Visits) Insert(v.release(), project.VisitTree);
  return outcome;
}

void SaveProject(const Project& project, const std::string& path) {
  ReplacingFile file(path);
  WriteProject(project, [&](std::string_view bytes) { file.Write(bytes); });
  file.Commit();
}

void SaveProjectAs(Project& project, const std::string& path) {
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
    SaveProject(project, target);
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
