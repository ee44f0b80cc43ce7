// A project file cut at every byte offset, as a crash or a full disk leaves it: each prefix that
// ends between two records reads as the shorter project those records make; every other prefix is
// refused with the offset of the cut record, and neither Open nor Append changes anything then.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "B23Verify.h"
#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "VisitIndex.h"

namespace vt {
namespace {

using namespace vt::testing;

// A project of every record kind: a log path, two views, two categories with elements, visits
// with hits (one of two hits of a session, one with long texts).
void Build(Project& p) {
  p.LogFileName = "/var/log/site/access.log";
  for (const char* name : {"Week", "Two days"}) {
    AViews v;
    v.Name = name;
    v.UseTime = v.Relative = true;
    v.Grouping = Hours;
    v.PeriodR = Days;
    v.SetStartR(7);
    AddView(p, v);
  }
  p.Cats[0].Name = "Agents";
  p.Cats[0].Base = 2;
  Insert(new AEles("bot", 0), p.Cats[0].Elements);
  Insert(new AEles("Mozilla", 1), p.Cats[0].Elements);
  p.Cats[1].Name = "Files";
  Insert(new AEles("/index.html", 0), p.Cats[1].Elements);
  p.CatCount = 2;
  for (const char* line : {
           R"(10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] "GET / HTTP/1.1" 200 512 "-" "Agent A")",
           R"(10.0.0.1 - - [20/Dec/2026:10:05:00 +0000] "GET /b HTTP/1.1" 404 7 "-" "Agent A")",
           R"(10.0.0.2 - - [20/Dec/2026:11:00:00 +0000] "GET /c HTTP/1.1" 200 1 "http://r/" "B")",
       }) {
    ASSERT_TRUE(VisitIndex(p.VisitTree).Add(line));
  }
}

void Fill(Project& p) {
  p.LogFileName = "/orig.log";
  p.ProjectFileName = "/orig.vtq";
  AViews v;
  v.Name = "Old";
  v.Grouping = v.PeriodR = Days;
  AddView(p, v);
  VisitIndex(p.VisitTree).Add(R"(192.0.2.9 - - [01/Jan/2026:00:00:00 +0000] "GET /old" 200 1)");
}

void EveryPrefix(const std::string& bytes, bool marked);

// A file the program writes ends with its end record: a prefix of it is refused, cut at a record
// boundary or inside a record. An older file (no first record saying so) is read to its last
// whole record, as older programs read it.
TEST(CutProjectFile, EveryPrefixReadsWholeRecordsOrIsRefused) {
  Project original;
  Build(original);
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "a file of today" : "an older file");
    EveryPrefix(marked ? ProjectBytes(original) : Unmarked(ProjectBytes(original)), marked);
  }
}

void EveryPrefix(const std::string& bytes, bool marked) {
  std::set<size_t> boundaries = {0};
  {
    ByteInput in(bytes);
    Record r;
    while (ReadRecord(in, r)) boundaries.insert(in.Position());
  }
  ASSERT_EQ(*boundaries.rbegin(), bytes.size());
  TempDir dir;
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string prefix = bytes.substr(0, cut);
    std::string path = dir.Write("cut.vtq", prefix);
    size_t recordStart = *std::prev(boundaries.upper_bound(cut));
    const bool atBoundary = boundaries.count(cut) != 0;
    const bool ended = !marked || cut == 0 || cut == bytes.size();
    bool whole = atBoundary && ended;
    using Command = void (*)(Project&, const std::string&);
    const Command append = [](Project& p, const std::string& path) { AppendProject(p, path); };
    for (Command command : {Command{&OpenProject}, append}) {
      Project p;
      Fill(p);
      std::string before = Snapshot(p);
      try {
        command(p, path);
        EXPECT_TRUE(whole) << "a record cut short was accepted";
        B23Check check = verifyVisits(p.VisitTree, false);  // a cut may drop hits
        EXPECT_TRUE(check.ok()) << check.fault;
      } catch (const Error& e) {
        EXPECT_FALSE(whole) << e.what();
        EXPECT_EQ(e.what(), Quoted(path) + " is damaged at byte " + std::to_string(recordStart) +
                                (atBoundary ? ": the file ends before its end record"
                                            : ": the file ends inside a record"));
        EXPECT_TRUE(Snapshot(p) == before) << "a refused file changed the project";
      }
    }
    if (!whole || cut == 0) continue;
    // The records of the prefix are a project of their own, written again to the same bytes.
    Project shorter;
    OpenProject(shorter, path);
    EXPECT_EQ(ProjectBytes(shorter), marked ? prefix : Marked(prefix));
  }
}

}  // namespace
}  // namespace vt
