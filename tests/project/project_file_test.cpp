/*
 * Builds project files record by record, opens or appends them, and compares the project that
 * results, or the error, with what the bytes call for. Accepted files are checked through the
 * fields and tallies of the project and through ProjectBytes, which must give the same records
 * back. For refused files the tests take a Snapshot of a filled project, run the command, and
 * expect the exact message and an equal Snapshot. Saving is checked from the other side: after a
 * failure the old file must hold its old bytes and its folder no extra name. Larger round trips
 * run on a project read from a generated log.
 */
#include "ProjectFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Exclusions.h"
#include "ProjectFixtures.h"
#include "Series.h"
#include "VisitIndex.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

const std::string kLogPath = Rec(kLogPathRecord, "/var/log/a.log");
// First and last time are both 1000, the second that kHit carries, so the hit lies within the span
// of its visit.
const std::string kVisit = Rec(kVisitRecord, VisitPayload(1000, 1000, "h", "", "A", "A"));
const std::string kHit = Rec(kHitRecord, HitPayload(1000, 200, 10, "GET /"));
const std::string kView = Rec(kViewRecord, ViewPayload("Week"));
const std::string kCat = Rec(kCatRecord, CatPayload(1, 0, "Bots"));
const std::string kEle = Rec(kEleRecord, ElePayload(0, 0, "crawler", ""));
// The pieces stand in the order in which a project is written, so ProjectBytes of the opened
// project can be compared with this string once it is Marked. Strings in one source file are
// initialized in the order of their definition, so this one must stay below its parts.
const std::string kGoodFile = kLogPath + kView + kCat + kEle + kVisit + kHit;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Line(const std::string& host, const std::string& time, const std::string& request,
                 const std::string& agent) {
  return host + " - - [" + time + " +0000] \"" + request + "\" 200 10 \"-\" \"" + agent + "\"";
}

// A project with something in every part, so that any change to it shows.
void FillProject(Project& p) {
  // These two paths occur in no file that the tests write, so a path that was kept can be told
  // from one that was read.
  p.LogFileName = "/orig.log";
  p.ProjectFileName = "/orig.vtq";
  for (const char* name : {"One", "Two", "Three"}) {
    AViews v;
    v.Name = name;
    v.Grouping = v.PeriodR = Days;
    v.SetStartR(6);
    v.StartA = LogTime::FromSeconds(4242);
    AddView(p, v);
  }
  // ViewCount is 3 here, so slot 5 lies past the views in use. An Open that reset only the used
  // slots would leave this text and time behind.
  p.Views[5].Name = "left in an unused slot";
  p.Views[5].StartA = LogTime::FromSeconds(77);
  // The slots are filled directly and not through a call that counts them, so CatCount has to be
  // set by hand after the loop.
  for (int c = 0; c < 2; ++c) {
    p.Cats[c].Name = "Cat" + std::to_string(c);
    p.Cats[c].Base = 2;
    p.Cats[c].Others = 1;
    for (int i = 0; i < 3; ++i) Insert(new AEles("e" + std::to_string(i), i), p.Cats[c].Elements);
  }
  p.CatCount = 2;
  // Two hosts make two visits of one hit each; the tests of Append add to these numbers.
  VisitIndex(p.VisitTree).Add(Line("10.0.0.1", "22/Dec/2026:09:00:00", "GET /", "A"));
  VisitIndex(p.VisitTree).Add(Line("10.0.0.2", "22/Dec/2026:10:00:00", "GET /b", "B"));
}

TEST(OpenProject, ReplacesTheSettingsWholeAndTheVisits) {
  TempDir dir;
  std::string path = dir.Write("good.vtq", kGoodFile);
  Project p;
  FillProject(p);
  OpenProject(p, path);
  EXPECT_EQ(p.ProjectFileName, fs::path(path).lexically_normal().string());
  EXPECT_EQ(p.LogFileName, "/var/log/a.log");
  // The file has one view and one category where the project had three and two, so slots that were
  // in use fall out of use, besides slot 5, which never was.
  ASSERT_EQ(p.ViewCount, 1);
  EXPECT_EQ(p.Views[0].Name, "Week");
  EXPECT_EQ(p.Views[0].StartA, LogTime());
  EXPECT_EQ(p.Views[0].Start, 6);
  // The slots past the counts are a new project's: nothing of the old project stays behind.
  EXPECT_EQ(p.Views[1].Name, "");
  EXPECT_EQ(p.Views[2].StartA, LogTime());
  EXPECT_EQ(p.Views[5].StartA, LogTime());
  ASSERT_EQ(p.CatCount, 1);
  EXPECT_EQ(p.Cats[0].Name, "Bots");
  EXPECT_EQ(p.Cats[0].Base, 1);
  EXPECT_EQ(p.Cats[0].Others, 0);
  EXPECT_EQ(CountRecords(p.Cats[0].Elements), 1u);
  EXPECT_EQ(EleAt(p.Cats[0].Elements, 0)->Text, "crawler");
  EXPECT_EQ(p.Cats[1].Name, "") << "a category that was in use loses its name";
  EXPECT_TRUE(p.Cats[1].Elements.empty()) << "and its elements";
  VisitTally t = TallyVisits(p.VisitTree);
  EXPECT_EQ(t.visits, 1);
  EXPECT_EQ(t.hits, 1);
  EXPECT_EQ(ProjectBytes(p), Marked(kGoodFile));
}

TEST(OpenProject, RelativePathBecomesAbsoluteAndMissingLogPathKeepsTheOldOne) {
  TempDir dir;
  // The file has neither a log path nor a category. The missing path leaves the project's own in
  // place, while its two categories still go, since Open does not mix old categories with those of
  // the file.
  std::string path = dir.Write("nolog.vtq", kView + kVisit + kHit);
  Project p;
  FillProject(p);
  // The path goes in relative to the working folder and must come out absolute; a relative name
  // kept in the project would point elsewhere once the working folder changed.
  OpenProject(p, fs::relative(path).string());
  EXPECT_EQ(p.ProjectFileName, fs::path(path).lexically_normal().string());
  EXPECT_EQ(p.LogFileName, "/orig.log");
  EXPECT_EQ(p.ViewCount, 1);
  EXPECT_EQ(p.CatCount, 0);
}

TEST(OpenProject, SkipsUnknownRecordsWhole) {
  TempDir dir;
  // One payload is 2000 bytes long and one is empty. The group also stands between the visit and
  // its hit, where skipping it must not make the reader lose the visit that the hit belongs to.
  std::string unknown = Rec(200, "\x03\x00") + Rec(9, std::string(2000, '\x04')) + Rec(255, "");
  std::string path = dir.Write("unknown.vtq", kLogPath + unknown + kView + unknown + kCat + kEle +
                                                  kVisit + unknown + kHit + unknown);
  Project p;
  OpenProject(p, path);
  // The bytes equal those for the file without the unknown records, so these are dropped on
  // reading and do not come back on a save.
  EXPECT_EQ(ProjectBytes(p), Marked(kGoodFile));
}

TEST(OpenProject, HitsFollowTheVisitTheirVisitMergedInto) {
  TempDir dir;
  // This visit starts 500 seconds after the first one ends and has the same host and agents, so
  // the two join. Its hit comes later in the file, when the visit of its own record is no longer
  // separate, and must reach the one that remains, whose span is then 1000 to 1600.
  std::string later = Rec(kVisitRecord, VisitPayload(1500, 1600, "h", "", "A", "A")) +
                      Rec(kHitRecord, HitPayload(1600, 404, 1, "GET /later"));
  Project p;
  OpenProject(p, dir.Write("merge.vtq", kVisit + kHit + later));
  VisitTally t = TallyVisits(p.VisitTree);
  EXPECT_EQ(t.visits, 1);
  EXPECT_EQ(t.hits, 2);
  EXPECT_EQ(p.VisitTree.Root()->Key1->FirstTime, LogTime::FromSeconds(1000));
  EXPECT_EQ(p.VisitTree.Root()->Key1->LastTime, LogTime::FromSeconds(1600));
}

// A visit's hit tree is built whole when the file holds its hits in order, and by inserting them
// one by one when not (a hand-made or damaged file): either way each hit is there once, in time
// order, with sums that say so.
TEST(OpenProject, HitsInOrderOrNotMakeTheSameVisit) {
  TempDir dir;
  const int64_t t = Compose(2026, 12, 22, 10, 0, 0).Seconds();
  // Rising times, the last time first, a repeat next to its twin, and a repeat at the far end.
  // Only the first order rises strictly.
  const std::vector<std::vector<int64_t>> orders = {
      {0, 60, 120}, {120, 0, 60}, {0, 60, 60, 120}, {0, 120, 60, 0}};
  for (const std::vector<int64_t>& order : orders) {
    std::string file = Rec(kVisitRecord, VisitPayload(t, t + 120, "h", "-", "A", "A"));
    // The size is 10 plus the offset, so two hits of the same offset are equal in all their fields
    // and are kept once. That leaves sizes of 10, 70 and 130 for each of the four orders, 210
    // bytes in sum.
    for (int64_t at : order)
      file += Rec(kHitRecord,
                  HitPayload(t + at, 200, int32_t(10 + at), at == 60 ? "GET /a.png" : "GET /"));
    Project p;
    OpenProject(p, dir.Write("hits.vtq", file));
    ASSERT_EQ(TallyVisits(p.VisitTree).visits, 1);
    const AVisits& v = *p.VisitTree.Root()->Key1;
    std::string hits;
    WalkInOrder(v.Hits,
                [&](const AHits& h) { hits += std::to_string(h.Time().Seconds() - t) + " "; });
    EXPECT_EQ(hits, "0 60 120 ") << order.size();
    const std::optional<HitSums> sums = v.Hits.Sums();
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->hits, 3);
    EXPECT_EQ(sums->pages, 2);  // the image is not a page
    EXPECT_EQ(sums->bytes, 10 + 70 + 130);
  }
}

// A damaged file may hold a visit whose hits lie outside its span: counts of its hits then read
// them, as a count without shortcuts does, instead of the visit's sums.
TEST(OpenProject, HitsOutsideTheirVisitsSpanCountAtTheirOwnTimes) {
  TempDir dir;
  const LogTime ten = Compose(2026, 12, 22, 10, 0, 0);
  const int64_t t = ten.Seconds();
  // The visit says 10:00 to 10:05; one of its hits is at 11:30, another at 9:00.
  const std::string visit = Rec(kVisitRecord, VisitPayload(t, t + 300, "h", "-", "A", "A")) +
                            Rec(kHitRecord, HitPayload(t, 200, 10, "GET /")) +
                            Rec(kHitRecord, HitPayload(t + 5400, 200, 20, "GET /late")) +
                            Rec(kHitRecord, HitPayload(t - 3600, 200, 40, "GET /early"));
  const std::string sound = Rec(kVisitRecord, VisitPayload(t + 60, t + 120, "g", "-", "A", "A")) +
                            Rec(kHitRecord, HitPayload(t + 60, 200, 1, "GET /a")) +
                            Rec(kHitRecord, HitPayload(t + 120, 200, 2, "GET /b"));
  Project p;
  OpenProject(p, dir.Write("outside.vtq", visit + sound));
  for (Measure m : {Measure::Hits, Measure::Pages, Measure::Bytes}) {
    AViews view = RelativeView("hours", Hours, Hours, 5, 0);
    view.Count = m;
    const LogTime now = Compose(2026, 12, 22, 12, 0, 0);
    // Counts the same view with the given shortcuts. The filter is made anew for each count, so
    // nothing it might remember passes from one count to the next.
    auto count = [&](CountShortcuts shortcuts) {
      VisitFilter everything;
      const Series s = ComputeSeries(view, p.VisitTree, now, everything, PageRule(), shortcuts);
      return std::vector<int64_t>(s.Row(0).begin(), s.Row(0).end());
    };
    // The count with both shortcuts off sets the standard; the default shortcuts may save work but
    // must give the same row for hits, pages and bytes.
    const std::vector<int64_t> plain = count({false, false});
    EXPECT_EQ(count({}), plain) << MeasureWord(m);
    // The six columns are the hours 7 to 12. Hour 9 gets the early hit's 40 bytes, hour 10 gets 10
    // + 1 + 2 = 13, and hour 11 gets the late hit's 20. Counted by its visit's span, the first
    // visit would have put its whole 70 bytes into hour 10.
    if (m == Measure::Bytes) {
      EXPECT_EQ(plain, (std::vector<int64_t>{0, 0, 40, 13, 20, 0}));
    }
  }
}

TEST(AppendProject, AddsOnlyVisitsAndMergesSessions) {
  TempDir dir;
  Project p;
  FillProject(p);
  std::string before = Snapshot(p);
  LogTime nine = Compose(2026, 12, 22, 9, 0, 0);
  std::string merging = Rec(kVisitRecord, VisitPayload(nine.Seconds() + 60, nine.Seconds() + 60,
                                                       "10.0.0.1", "-", "A", "A")) +
                        Rec(kHitRecord, HitPayload(nine.Seconds() + 60, 200, 5, "GET /more"));
  AppendProject(p, dir.Write("other.vtq", kGoodFile + merging));

  EXPECT_EQ(p.ProjectFileName, "/orig.vtq");
  EXPECT_EQ(p.LogFileName, "/orig.log");
  EXPECT_EQ(p.ViewCount, 3);
  EXPECT_EQ(p.CatCount, 2);
  EXPECT_EQ(p.Cats[0].Name, "Cat0");
  VisitTally t = TallyVisits(p.VisitTree);
  EXPECT_EQ(t.visits, 3) << "the visit of 10.0.0.1 absorbed the appended one";
  EXPECT_EQ(t.hits, 4);
  bool found = false;
  WalkInOrder(p.VisitTree, [&](const AVisits& v) {
    if (v.Host.view() != "10.0.0.1") return;
    found = true;
    EXPECT_EQ(CountRecords(v.Hits), 2u);
    EXPECT_EQ(v.LastTime, LogTime::FromSeconds(nine.Seconds() + 60));
  });
  EXPECT_TRUE(found);
  // This also shows that Snapshot notices a change in the visits, which the tests of refused files
  // rely on when they expect equal snapshots.
  EXPECT_FALSE(Snapshot(p) == before);
}

// Gives each test a log generated from a fixed seed and fixed dates. SetUp runs before the test
// body: a generator that cannot be executed skips the test, and one that fails stops it before the
// body runs.
class LogProject : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(VANTREL_GENLOG, X_OK) != 0) GTEST_SKIP() << "genlog not found at " VANTREL_GENLOG;
    log_ = dir_.Path("access.log");
    std::string command = std::string(VANTREL_GENLOG) +
                          " --lines 5000 --seed 3 --end 2026-12-20 --days 10 --out " + log_;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // A project as a user builds it: the log read, views and a category with elements.
  void Build(Project& p) {
    p.LogFileName = log_;
    RefreshLog(p, {2026, 12, 20, 18, 0, 0});
    // An agent stored twice makes a visit payload of more than a kilobyte.
    VisitIndex(p.VisitTree)
        .Add(Line("10.9.9.9", "20/Dec/2026:10:00:00", "GET /", std::string(1200, 'L')));
    // The views differ in their grouping and in the day they end on. The second breaks down by
    // category 0, which is filled only after this loop, so the project is complete only once Build
    // returns.
    for (int k = 0; k < 3; ++k) {
      AViews v;
      v.Name = "View " + std::to_string(k);
      v.UseTime = true;
      v.Grouping = Hours + k;
      v.PeriodR = Days;
      v.Relative = true;
      v.SetStartR(9);
      v.SetFinishR(k);
      v.Category = k == 1 ? 0 : -1;
      v.UseCat = k == 1;
      AddView(p, v);
    }
    p.Cats[0].Name = "Agents";
    p.Cats[0].Base = 2;
    for (int i = 0; i < 4; ++i) Insert(new AEles("bot" + std::to_string(i), i), p.Cats[0].Elements);
    p.CatCount = 1;
  }
  // Within the class this method hides the type of the same name, hence the vt:: in front of it.
  // The moment it counts for is the one that Build passes to RefreshLog, and only row 0 is
  // returned.
  std::vector<int32_t> Series(Project& p, int view) {
    const vt::Series series =
        ComputeSeries(p.Views[view], p.VisitTree, Compose({2026, 12, 20, 18, 0, 0}));
    return {series.Row(0).begin(), series.Row(0).end()};
  }

  TempDir dir_;
  std::string log_;
};

TEST_F(LogProject, SaveOpenSaveIsByteIdentical) {
  Project original;
  Build(original);
  std::string first = dir_.Path("first.vtq"), second = dir_.Path("second.vtq");
  SaveProject(original, first);
  Project opened;
  OpenProject(opened, first);
  SaveProject(opened, second);
  std::string bytes = ReadBytes(first);
  // Three results must agree: the first save, the save of the project opened from it, and the
  // bytes that ProjectBytes makes of the project it all began with.
  EXPECT_EQ(bytes, ReadBytes(second));
  EXPECT_EQ(bytes, ProjectBytes(original));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Series(opened, k), Series(original, k)) << k;

  // Walks the saved records to prove that the long one is among them: two copies of an agent of
  // 1200 letters need a payload of more than 2400 bytes.
  ByteInput in(bytes);
  Record r;
  size_t longest = 0;
  while (ReadRecord(in, r)) longest = std::max(longest, r.payload.size());
  EXPECT_GT(longest, 1024u);  // a visit with a long agent: its payload too came back whole
}

TEST_F(LogProject, AppendOfAProjectIntoItselfChangesNothing) {
  Project p;
  Build(p);
  std::string path = dir_.Path("self.vtq");
  SaveProject(p, path);
  Project opened;
  OpenProject(opened, path);
  VisitTally before = TallyVisits(opened.VisitTree);
  AppendProject(opened, path);
  VisitTally after = TallyVisits(opened.VisitTree);
  // Each appended visit meets its equal and each of its hits a twin, so nothing may be doubled.
  // The comparison of bytes below also catches changes that leave both counts as they were.
  EXPECT_EQ(after.visits, before.visits);
  EXPECT_EQ(after.hits, before.hits);
  EXPECT_EQ(ProjectBytes(opened), ReadBytes(path));
}

// Every rule of a damaged file: the message names the file, the record's offset and the fault,
// and neither Open nor Append changes anything (also for records that Append would skip).
TEST(DamagedFile, IsRefusedWholeWithItsOffsetAndReason) {
  // Many rows miss a limit by one. A view has 46 of its 47 bytes, and the visit with four texts
  // has 32 + 4 + 3 + 5 + 6 = 50 bytes cut to 49. Only 64 bytes follow the length of 1 MiB and one
  // byte, so the length has to be checked before the payload is read, or the message would be that
  // the file ends. The rows for a 16th view and category start from 15 good ones, the most a file
  // may hold.
  struct Case {
    const char* name;
    std::string before;   // good records ahead of the damaged one
    std::string damaged;  // the record at fault (and what follows it)
    std::string reason;
  } cases[] = {
      {"negative payload length", kLogPath + kVisit, "\x03" + I32(-7) + kHit,
       "payload length -7 is negative"},
      {"payload above 1 MiB", kLogPath, "\x09" + I32(kMaxPayload + 1) + std::string(64, 'x'),
       "payload length 1048577 is larger than 1 MiB"},
      {"short view", kLogPath, Rec(kViewRecord, std::string(46, '\1')) + kVisit,
       "a view record needs at least 47 bytes, this one has 46"},
      {"short visit", kLogPath, Rec(kVisitRecord, std::string(31, '\0')),
       "a visit record needs at least 32 bytes, this one has 31"},
      {"short hit", kVisit, Rec(kHitRecord, std::string(19, '\0')),
       "a hit record needs at least 20 bytes, this one has 19"},
      {"short category", kLogPath, Rec(kCatRecord, std::string(11, '\0')),
       "a category record needs at least 12 bytes, this one has 11"},
      {"short element", kCat, Rec(kEleRecord, std::string(15, '\0')),
       "an element record needs at least 16 bytes, this one has 15"},
      {"negative text length", kLogPath,
       Rec(kVisitRecord, I64(0) + I64(0) + I32(1) + I32(0) + I32(-1) + I32(0) + "h"),
       "text length -1 is negative"},
      {"visit text past its record", kLogPath,
       Rec(kVisitRecord, VisitPayload(5, 5, "host", "ref", "agent", "agent2").substr(0, 49)),
       "text runs past the end of its record"},
      {"hit text past its record", kVisit,
       Rec(kHitRecord, I64(0) + I32(0) + I32(0) + I32(100) + "GET /"),
       "text runs past the end of its record"},
      {"category name past its record", kLogPath,
       Rec(kCatRecord, I32(0) + I32(0) + I32(5) + "abcd"), "text runs past the end of its record"},
      {"short read state", kLogPath, Rec(kReadStateRecord, std::string(44, '\0')),
       "a read state record needs at least 45 bytes, this one has 44"},
      {"read state path past its record", kLogPath,
       Rec(kReadStateRecord, std::string(41, '\0') + I32(9) + "/var/log"),
       "text runs past the end of its record"},
      {"element texts past their record", kCat,
       Rec(kEleRecord, I32(0) + I32(0) + I32(2) + I32(3) + "abcd"),
       "text runs past the end of its record"},
      {"a record of type 0", kLogPath + kVisit, Rec(0, "\x03\x00") + kHit,
       "zero bytes where a record should begin"},
      {"file ends inside a header", kLogPath + kVisit, std::string("\x04\x14\x00", 3),
       "the file ends inside a record"},
      {"file ends inside a payload", kLogPath + kVisit, kHit.substr(0, kHit.size() - 1),
       "the file ends inside a record"},
      {"file ends inside an unknown record", kLogPath, Rec(9, "abcdef").substr(0, 8),
       "the file ends inside a record"},
      {"16th view", kLogPath + Repeat(kView, 15), kView + kVisit,
       "a 16th view record (at most 15 views)"},
      {"16th category", kLogPath + Repeat(kCat + kEle, 15), kCat,
       "a 16th category record (at most 15 categories)"},
      {"hit before any visit", kLogPath + kView, kHit + kVisit,
       "a hit record before any visit record"},
      {"element before any category", kLogPath + kVisit, kEle + kCat,
       "an element record before any category record"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("damaged.vtq", c.before + c.damaged);
    // The offset expected is that of the record's first byte, even if the fault lies deeper in its
    // payload. As `before` holds whole records only, that offset is its length.
    std::string want =
        Quoted(path) + " is damaged at byte " + std::to_string(c.before.size()) + ": " + c.reason;
    using Command = void (*)(Project&, const std::string&);
    // The lambda gives AppendProject the exact two-argument type of Command, so that both commands
    // can run through one loop.
    const Command append = [](Project& p, const std::string& path) { AppendProject(p, path); };
    for (Command command : {Command{&OpenProject}, append}) {
      Project p;
      FillProject(p);
      std::string before = Snapshot(p);
      try {
        command(p, path);
        ADD_FAILURE() << "the file was accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), want);
      }
      // Comparing inside EXPECT_TRUE keeps the two long snapshots out of the output when they
      // differ.
      EXPECT_TRUE(Snapshot(p) == before) << "the project changed";
    }
    // The good records ahead of the fault read fine on their own.
    Project p;
    EXPECT_NO_THROW(OpenProject(p, dir.Write("head.vtq", c.before)));
  }
}

// A crash often leaves the end of a file as zero bytes. Whatever record they start in, the file
// is refused: read as empty records they would hide the visits they replaced.
TEST(DamagedFile, AZeroedTailIsRefused) {
  Project source;
  FillProject(source);
  std::string good = ProjectBytes(source);
  std::vector<size_t> boundaries;
  // A record is a type byte, four length bytes with the lowest first, and the payload. The step
  // reads the lowest length byte alone, so it holds only while each payload stays below 256 bytes;
  // longer names or agents in FillProject would put the boundaries in wrong places.
  for (size_t at = 0; at < good.size(); at += 5 + static_cast<uint8_t>(good[at + 1]))
    boundaries.push_back(at);
  TempDir dir;
  // Zeros within the last record only may be what it holds; from its type byte on they are not.
  for (size_t from = 0; from <= boundaries.back(); ++from) {
    std::string bytes = good;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), '\0');
    std::string path = dir.Write("zeroed.vtq", bytes);
    Project p;
    try {
      OpenProject(p, path);
      ADD_FAILURE() << "zeros from byte " << from << " were accepted";
    } catch (const Error& e) {
      // Zeros that start inside a record may spoil that record, or leave it readable and the next
      // one at fault, so offset and reason vary. Only a start on a boundary fixes both in advance,
      // and only there is the message compared.
      if (std::find(boundaries.begin(), boundaries.end(), from) != boundaries.end()) {
        EXPECT_EQ(e.what(), Quoted(path) + " is damaged at byte " + std::to_string(from) +
                                ": zero bytes where a record should begin");
      }
    }
    // Visits that were read ahead of the zeros must not have reached the project.
    EXPECT_TRUE(p.VisitTree.empty());
  }
}

// Outside input must never crash the reader: every cut of a good file is either whole records
// or "ends inside a record", and random damage is read or refused with a message.
TEST(DamagedFile, CutsAndRandomBytesAreReadOrRefused) {
  std::string good = kGoodFile + Rec(kVisitRecord, VisitPayload(5000, 5000, "x", "r", "B", "C")) +
                     kHit + Rec(kHitRecord, HitPayload(5001, 1, 2, "GET /z"));
  std::vector<size_t> boundaries;  // every record here is shorter than 256 bytes
  for (size_t at = 0; at < good.size(); at += 5 + static_cast<uint8_t>(good[at + 1]))
    boundaries.push_back(at);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // The view refers to the bytes of `good` without copying them, so `good` has to outlive the
    // input.
    ByteInput in(std::string_view(good).substr(0, cut));
    ProjectFileContents contents;
    bool boundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    // A cut between two records looks just like a file that ends there, so it has to be accepted.
    // This includes cut 0, where the input is empty.
    if (boundary) {
      EXPECT_NO_THROW(ReadProject(in, "cut", false, contents)) << cut;
    } else {
      EXPECT_THROW(ReadProject(in, "cut", false, contents), Error) << cut;
    }
  }
  uint32_t seed = 12345;
  // The comma makes the lambda return seed >> 8, not the new seed itself. Unsigned arithmetic
  // wraps, so each run damages the same bytes. The shift drops the low bits, which repeat after
  // short periods in a generator of this kind.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    // Overwrites one to four bytes per round; two of them may hit the same place, and a new byte
    // may equal the old one, so a round can also leave the file as it was.
    for (int k = 0, n = 1 + next() % 4; k < n; ++k) bytes[next() % bytes.size()] = char(next());
    for (bool visitsOnly : {false, true}) {
      ByteInput in(bytes);
      ProjectFileContents contents;
      try {
        ReadProject(in, "random", visitsOnly, contents);
      } catch (const Error& e) {
        const std::string message = e.what();
        // Damage to the first record can make the file look like another kind, so both messages
        // are allowed. Only Error is caught: any other exception fails the test.
        EXPECT_TRUE(message.rfind("\"random\" is damaged at byte ", 0) == 0 ||
                    message == "\"random\" is not a Vantrel project")
            << message;
      }
    }
  }
}

// Files of other kinds are named as such, not as damaged projects; a project's own first records
// and a cut or zeroed one keep their messages.
TEST(OpenProject, OtherKindsOfFileAreNotProjects) {
  // `project` says which message is due: damage at byte 0 for what may have been a project, or the
  // plain statement that it is none. A first record that is cut short still counts as a project,
  // while a known type with a length of 2147483647 does not. Strings that contain zero bytes are
  // built with an explicit length, since a plain literal would end at the first of them.
  struct Case {
    const char* name;
    std::string bytes;
    bool project;
  };
  const Case cases[] = {
      {"text", "no project\n", false},
      {"a picture", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'), false},
      {"gzip", std::string("\x1f\x8b\x08\x00", 4) + std::string(40, 'x'), false},
      {"a known type of impossible length", "\x02\xff\xff\xff\x7f" + std::string(40, 'x'), false},
      {"zeros", std::string(64, '\0'), true},
      {"a cut first record", std::string("\x01\x10\x00", 3), true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("other.vtq", c.bytes);
    Project p;
    try {
      OpenProject(p, path);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      const std::string message = e.what();
      if (c.project) {
        EXPECT_EQ(message.rfind(Quoted(path) + " is damaged at byte 0: ", 0), 0u) << message;
      } else {
        EXPECT_EQ(message, Quoted(path) + " is not a Vantrel project");
      }
    }
  }
}

TEST(OpenProject, RefusesWhatIsNotARegularFileAndMissingFiles) {
  TempDir dir;
  std::string fifo = dir.Path("pipe.vtq");
  // Nobody writes to this pipe. A plain open for reading would wait for a writer and hang the
  // test, and /dev/zero below would never come to an end, so the kind of file has to be found out
  // before its contents are read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.path().string(), Quoted(dir.path().string()) + " is not a regular file"},
      {fifo, Quoted(fifo) + " is not a regular file"},
      {"/dev/zero", "\"/dev/zero\" is not a regular file"},
      {dir.Path("missing.vtq"),
       "Cannot open " + Quoted(dir.Path("missing.vtq")) + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Both commands must refuse with the same words, and each gets a freshly filled project, so a
    // change made by one cannot hide in the other's snapshot.
    for (bool append : {false, true}) {
      Project p;
      FillProject(p);
      std::string before = Snapshot(p);
      try {
        if (append)
          AppendProject(p, c.path);
        else
          OpenProject(p, c.path);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.message);
      }
      EXPECT_TRUE(Snapshot(p) == before) << "the project changed";
    }
  }
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator leaves out only the entries for the folder itself and its parent, so a leftover
  // temporary file shows up even if its name starts with a dot. The order it gives is unspecified,
  // hence the sort.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveProject, ReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  ::chmod(path.c_str(), 0640);
  Project p;
  FillProject(p);
  SaveProject(p, path);
  EXPECT_EQ(ReadBytes(path), ProjectBytes(p));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p.vtq"});
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640)) << "the file keeps its mode";
  // Saving does not take over the path it wrote to; the project keeps the name it had.
  EXPECT_EQ(p.ProjectFileName, "/orig.vtq");

  // Saving through a link replaces the file it points at and keeps the link.
  fs::create_symlink(path, dir.Path("link.vtq"));
  Project empty;
  SaveProject(empty, dir.Path("link.vtq"));
  EXPECT_TRUE(fs::is_symlink(dir.Path("link.vtq")));
  // An empty project still has two records: one of 5 bytes with no payload and one of 5 + 4 = 9
  // bytes. The length of 14 is given because the literal contains zero bytes.
  EXPECT_EQ(ReadBytes(path), Marked(std::string("\x01\0\0\0\0\x16\x04\0\0\0\x01\0\0\0", 14)));
}

TEST(SaveProject, FailureLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  Project tooLong;
  FillProject(tooLong);
  // The fixed part of a view takes 47 bytes, so this name of 1048576 letters makes the record of
  // 1048623 bytes that the message below names.
  tooLong.Views[2].Name.assign(kMaxPayload, 'n');  // written after the first records
  // The rows with a bad path use the overlong project too. Their messages speak of the path, so a
  // fault in the target is reported ahead of one in the records.
  struct Case {
    const char* name;
    const Project* project;
    std::string path;
    std::string message;
  } cases[] = {
      {"record too long", &tooLong, path,
       "a record of 1048623 bytes is too long to be saved (at most 1048576 bytes)"},
      {"missing folder", &tooLong, dir.Path("no/such.vtq"),
       "Cannot create " + Quoted(dir.Path("no/such.vtq")) + ": No such file or directory"},
      {"a folder", &tooLong, dir.path().string(),
       Quoted(dir.path().string()) + " is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SaveProject(*c.project, c.path);
      ADD_FAILURE() << "saved";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // This reads the old file and not c.path, so it must survive in the rows that aim elsewhere as
    // well.
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p.vtq"});
  }
}

// A write that fails part way (as on a full disk) reports it and keeps the old file.
TEST(SaveProject, ShortWriteLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  Project big;
  // i / 250 and i % 250 give 3000 different hosts and so 3000 visits. Their requests alone hold
  // more than 300000 bytes, well past the limit of 65536 set below, so the write has to fail part
  // way.
  for (int i = 0; i < 3000; ++i) {
    VisitIndex(big.VisitTree)
        .Add(Line("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                  "22/Dec/2026:09:00:00", "GET /" + std::string(100, 'x'), "Agent"));
  }
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit goes down; the hard one stays, so the process may raise the soft one again
  // afterwards without special rights.
  small.rlim_cur = 64 * 1024;
  // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error that SaveProject can report, so this must come before the limit is
  // lowered.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The message is only stored here and checked once the limit and the handler are back, so the
  // checks and their output run under normal conditions.
  std::string message;
  try {
    SaveProject(big, path);
  } catch (const Error& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  // The message names the file the user asked for, and the folder check below shows that the part
  // already written was removed.
  EXPECT_EQ(message, "Cannot write " + Quoted(path) + ": File too large");
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"p.vtq"});
}

TEST(SaveProject, FolderWithoutWriteAccess) {
  // Permission bits do not hold root back, so the save would succeed and the test would fail for
  // no fault of the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TempDir dir;
  std::string path = dir.Write("p.vtq", "old contents");
  ::chmod(dir.path().c_str(), 0500);
  Project p;
  try {
    SaveProject(p, path);
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    // With mode 0500 the folder can be read and entered but takes no new file. The old file is
    // itself writable, so the refusal shows that saving needs to create a file beside it and does
    // not fall back to writing over the old one.
    EXPECT_EQ(e.what(), "Cannot create " + Quoted(path) + ": Permission denied");
  }
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(ReadBytes(path), "old contents");
}

}  // namespace
}  // namespace vt::testing
