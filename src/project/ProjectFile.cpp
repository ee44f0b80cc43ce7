/*
 * Turns a project into a stream of typed records and back. WriteProject packs each part into a
 * payload, and ChunkedWriter gathers the records and passes them to a sink, which is a string or a
 * file being replaced. On the way in, ReadProject hands each record to a ContentsReader, which
 * checks it and fills a ProjectFileContents. Order carries meaning: an element belongs to the
 * category record last seen, and a hit to the visit record last seen. Open and Append touch the
 * project only once that staging value is complete.
 */
#include "ProjectFile.h"

#include <algorithm>
#include <filesystem>

#include "RegularFile.h"
#include "ReplacingFile.h"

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

void WriteTexts(const std::vector<std::string>& texts, uint8_t type, ChunkedWriter& out) {
  // When a text has no zero byte, find gives npos and substr keeps all of it.
  for (const std::string& t : texts) out.Write(type, std::string_view(t).substr(0, t.find('\0')));
}

// Nothing for the settings a new project has, so that such a project's file stays as it was.
void WriteExclusions(const Exclusions& ex, ChunkedWriter& out) {
  std::string payload;
  WriteTexts(ex.OwnDomains, kOwnDomainRecord, out);
  WriteTexts(ex.ExcludedHosts, kExcludedHostRecord, out);
  // The robots record must come before the agents, because reading it clears the agent list.
  // Writing it for a changed list alone also lets an empty list survive a save and an open.
  if (!ex.LeaveOutRobots && ex.RobotAgents == DefaultRobotAgents()) return;
  PackRobots(ex.LeaveOutRobots, payload);
  out.Write(kRobotsRecord, payload);
  WriteTexts(ex.RobotAgents, kRobotAgentRecord, out);
}

// Keeps loops inside the arrays whatever the count says: 17 of 15 slots gives 15, and -1 gives 0.
int InUse(int16_t count, int16_t slots) {
  return std::clamp<int>(count, 0, slots);
}

[[noreturn]] void Damaged(uint64_t offset, const std::string& reason) {
  throw RecordDamage(offset, reason);
}

// Reads the records of one file into contents, keeping the checks apart from the applying.
class ContentsReader {
 public:
  ContentsReader(bool visitsOnly, ProjectFileContents& contents)
      : visitsOnly_(visitsOnly), c_(contents) {}

  void Apply(const Record& r) {
    switch (r.type) {
      case kLogPathRecord:
        if (!visitsOnly_) c_.LogFileName = UnpackLogPath(r);
        break;
      case kMoreLogRecord:
        if (!visitsOnly_) c_.MoreLogFiles.push_back(UnpackLogPath(r));
        break;
      case kReadStateRecord:
        ReadState(r);
        break;
      case kViewRecord:
        View(r);
        break;
      case kVisitRecord:
        Visit(r);
        break;
      case kHitRecord:
        Hit(r);
        break;
      case kCatRecord:
        Category(r);
        break;
      case kEleRecord:
        Element(r);
        break;
      case kOwnDomainRecord:
        if (!visitsOnly_) c_.Exclude.OwnDomains.push_back(UnpackText(r));
        break;
      case kExcludedHostRecord:
        if (!visitsOnly_) c_.Exclude.ExcludedHosts.push_back(UnpackText(r));
        break;
      case kRobotsRecord:
        Robots(r);
        break;
      case kRobotAgentRecord:
        if (!visitsOnly_) c_.Exclude.RobotAgents.push_back(UnpackText(r));
        break;
      case kFollowRecord: {
        // Unpacked before visitsOnly_ is looked at, so a record that is too short is reported in
        // both modes.
        bool follow = UnpackFlag(r);
        if (!visitsOnly_) c_.FollowLog = follow;
        break;
      }
      default:
        break;  // unknown kinds are skipped whole
    }
  }

 private:
  void View(const Record& r) {
    // The limit is tested on views_ because c_.ViewCount stays 0 when only visits are kept. The
    // test also guards the array access below: the 15th view goes to slot 14 and a 16th is
    // refused.
    if (views_ == kMaxViews) Damaged(r.offset, "a 16th view record (at most 15 views)");
    AViews scratch;
    // The counts go up only after the unpacking has succeeded, so a damaged record is not counted.
    UnpackView(r, visitsOnly_ ? scratch : c_.Views[c_.ViewCount]);
    ++views_;
    if (!visitsOnly_) ++c_.ViewCount;
  }
  void Category(const Record& r) {
    if (cats_ == kMaxCats) Damaged(r.offset, "a 16th category record (at most 15 categories)");
    ACats scratch;
    UnpackCat(r, visitsOnly_ ? scratch : c_.Cats[c_.CatCount]);
    ++cats_;
    if (!visitsOnly_) ++c_.CatCount;
  }
  void Element(const Record& r) {
    // Uses cats_ for the same reason as the limits do: it counts in both modes, while c_.CatCount
    // would refuse valid elements when only visits are kept.
    if (cats_ == 0) Damaged(r.offset, "an element record before any category record");
    auto element = std::make_unique<AEles>();
    UnpackEle(r, *element);
    // The tree takes over the released pointer. When only visits are kept, the unique_ptr frees
    // the checked element instead.
    if (!visitsOnly_) Insert(element.release(), c_.Cats[c_.CatCount - 1].Elements);
  }
  void ReadState(const Record& r) {
    FileReadState state;
    UnpackReadState(r, state);
    if (!visitsOnly_) c_.ReadState.push_back(std::move(state));
  }
  // The robot agents that follow replace the default list.
  void Robots(const Record& r) {
    bool leaveOut = UnpackRobots(r);
    if (visitsOnly_) return;
    c_.Exclude.LeaveOutRobots = leaveOut;
    c_.Exclude.RobotAgents.clear();
  }
  void Visit(const Record& r) {
    auto visit = std::make_unique<AVisits>();
    UnpackVisit(r, *visit, &pool_);
    // Appending in file order makes back() the visit that the following hit records belong to.
    c_.Visits.push_back(std::move(visit));
  }
  void Hit(const Record& r) {
    if (c_.Visits.empty()) Damaged(r.offset, "a hit record before any visit record");
    auto hit = std::make_unique<AHits>();
    UnpackHit(r, *hit, &pool_);
    Insert(hit.release(), c_.Visits.back()->Hits);
  }

  bool visitsOnly_;
  ProjectFileContents& c_;
  int views_ = 0, cats_ = 0;
  TextPool pool_;
};

void ReadProjectFile(const std::string& path, bool visitsOnly, ProjectFileContents& contents) {
  RegularFile file(path);
  ByteInput in([&](char* buffer, size_t capacity) { return file.Read(buffer, capacity); },
               kReadBlock);
  ReadProject(in, path, visitsOnly, contents);
}

}  // namespace

void WriteProject(const Project& project, const ByteSink& sink) {
  ChunkedWriter out(sink);
  // One string serves for all payloads; each Pack function starts it afresh, so it must be written
  // out before the next one is packed.
  std::string payload;
  const std::string& log = project.LogFileName;
  // Written even when no log is set, so a saved file has at least this record and begins with its
  // type.
  out.Write(kLogPathRecord, std::string_view(log).substr(0, log.find('\0')));
  for (const std::string& entry : project.MoreLogFiles) {
    out.Write(kMoreLogRecord, std::string_view(entry).substr(0, entry.find('\0')));
  }
  for (const FileReadState& state : project.ReadState) {
    PackReadState(state, payload);
    out.Write(kReadStateRecord, payload);
  }
  for (int i = 0; i < InUse(project.ViewCount, kMaxViews); ++i) {
    PackView(project.Views[i], payload);
    out.Write(kViewRecord, payload);
  }
  for (int i = 0; i < InUse(project.CatCount, kMaxCats); ++i) {
    PackCat(project.Cats[i], payload);
    out.Write(kCatRecord, payload);
    // The elements must follow their own category directly, before the next category record, or
    // the reader would attach them to the wrong one. Hits follow their visit below for the same
    // reason.
    WalkInOrder(project.Cats[i].Elements, [&](const AEles& e) {
      PackEle(e, payload);
      out.Write(kEleRecord, payload);
    });
  }
  WriteExclusions(project.Exclude, out);
  if (project.FollowLog) {
    PackFlag(true, payload);
    out.Write(kFollowRecord, payload);
  }
  WalkInOrder(project.VisitTree, [&](const AVisits& v) {
    PackVisit(v, payload);
    out.Write(kVisitRecord, payload);
    WalkInOrder(v.Hits, [&](const AHits& h) {
      PackHit(h, payload);
      out.Write(kHitRecord, payload);
    });
  });
  out.Flush();
}

namespace {

// Project files begin with one of the record types in use or set aside (1 to 19); text, pictures
// and archives begin with other bytes.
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
  ContentsReader reader(visitsOnly, contents);
  Record record;
  try {
    // Ends at the end of the input; an input without any bytes leaves the contents as they were
    // passed in.
    while (ReadRecord(in, record)) {
      if (record.offset == 0 && !PlausibleFirstType(record.type)) throw NotAProject(fileName);
      reader.Apply(record);
    }
  } catch (const RecordDamage& damage) {
    // A first record of an impossible length is no project's: most likely another kind of file.
    if (damage.Offset() == 0 && damage.Reason().starts_with("payload length")) {
      throw NotAProject(fileName);
    }
    throw Error(Quoted(fileName) + " is " + damage.what());
  }
}

void OpenProject(Project& project, const std::string& path) {
  ProjectFileContents c;
  ReadProjectFile(path, false, c);
  // Worked out before the project is touched, because std::filesystem::absolute can throw.
  std::string fullName = std::filesystem::absolute(path).lexically_normal().string();
  B23Tree<AVisits> visits;  // freed unless it replaces the project's tree
  for (auto& v : c.Visits) visits.Insert(v.release());

  // From here on nothing fails: the old project gives way to the file's.
  for (int i = 0; i < InUse(project.CatCount, kMaxCats); ++i) {
    project.Cats[i].Name.clear();
    FreeAll(project.Cats[i].Elements);
  }
  project.CatCount = 0;
  project.ViewCount = 0;
  FreeAll(project.VisitTree);
  project.ProjectFileName = std::move(fullName);
  // Without a log path record the project keeps its whole log set, and further entries found in
  // the file are dropped with the staging value.
  if (c.LogFileName) {
    project.LogFileName = std::move(*c.LogFileName);
    project.MoreLogFiles = std::move(c.MoreLogFiles);
  }
  project.ReadState = std::move(c.ReadState);
  for (int i = 0; i < c.ViewCount; ++i) project.Views[i] = c.Views[i];
  project.ViewCount = c.ViewCount;
  for (int i = 0; i < c.CatCount; ++i) {
    ACats& slot = project.Cats[i];
    slot.Name = std::move(c.Cats[i].Name);
    slot.Base = c.Cats[i].Base;
    slot.Others = c.Cats[i].Others;
    // Each element moves from the staging tree into the slot's tree, which owns it from then on.
    DrainInOrder(c.Cats[i].Elements, [&slot](AEles* e) { Insert(e, slot.Elements); });
  }
  project.CatCount = c.CatCount;
  project.Exclude = std::move(c.Exclude);
  project.FollowLog = c.FollowLog;
  project.VisitTree = std::move(visits);
}

void AppendProject(Project& project, const std::string& path) {
  ProjectFileContents c;
  ReadProjectFile(path, true, c);
  // The project's read state is left alone, and other records of the file have been checked and
  // dropped by now.
  for (auto& v : c.Visits) Insert(v.release(), project.VisitTree);
}

void SaveProject(const Project& project, const std::string& path) {
  ReplacingFile file(path);
  // If this throws, Commit is not reached and the target keeps its old contents.
  WriteProject(project, [&](std::string_view bytes) { file.Write(bytes); });
  file.Commit();
}

VisitTally TallyVisits(const B23Tree<AVisits>& tree) {
  VisitTally tally;
  WalkInOrder(tree, [&](const AVisits& v) {
    ++tally.visits;
    tally.hits += static_cast<int64_t>(RecordCount(v.Hits));
  });
  return tally;
}

}  // namespace vt
