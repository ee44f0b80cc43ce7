// The log set and its read state in the project: they travel through Save and Open, so that a
// Refresh after Open reads only what came after the Save.
#include <gtest/gtest.h>

#include <filesystem>

#include "../log/LogFixtures.h"
#include "ProjectFile.h"
#include "ProjectFixtures.h"

namespace vt {
namespace {

using namespace vt::testing;

TEST(LogSetProject, EntriesAndReadStateComeBackFromTheFile) {
  TempDir dir;
  Project p;
  p.LogFileName = "/var/log/site/access.log";
  p.MoreLogFiles = {"/var/log/site/access.log.*", "/srv/old/*.gz"};
  // The two states differ in compression, and one has empty texts. The large number has its top
  // bit set, so a round trip that dropped the upper half of the 64 bits would show.
  p.ReadState = {
      {"/var/log/site/access.log", Compression::Plain, 5000, 4990, 11, 22, 0, "w3c",
       "#Fields: date time c-ip"},
      {"/srv/old/a.gz", Compression::Gzip, 300, 4000, 0, 0, 0xfedcba9876543210u, "", ""}};
  p.LogFormats = {CombinedEntry(),
                  {"auto", HostChoice::Forwarded},
                  {"apache:%h %l %u %t \"%r\" %>s %b", HostChoice::Client}};
  std::string path = dir.Path("set.vtq");
  SaveProject(p, path);
  Project q;
  // Old values in all three lists: Open has to replace them, and entries added behind them would
  // fail the comparisons below.
  q.MoreLogFiles = {"stale"};
  q.LogFormats = {{"w3c", HostChoice::Client}};
  q.ReadState = {{"stale", Compression::Plain, 1, 1, 1, 1, 0, "", ""}};
  OpenProject(q, path);
  EXPECT_EQ(q.LogFileName, p.LogFileName);
  EXPECT_EQ(q.MoreLogFiles, p.MoreLogFiles);
  EXPECT_EQ(q.ReadState, p.ReadState);
  EXPECT_EQ(q.LogFormats, p.LogFormats);
  EXPECT_EQ(ProjectBytes(q), ProjectBytes(p));

  // A file without a log path keeps the entries; without read states it clears them, for the
  // visits it brings say nothing of what was read.
  OpenProject(q, dir.Write("nolog.vtq", Rec(kViewRecord, ViewPayload("Week"))));
  EXPECT_EQ(q.MoreLogFiles, p.MoreLogFiles);
  EXPECT_TRUE(q.ReadState.empty());
  // Append adds visits only.
  q.ReadState = p.ReadState;
  AppendProject(q, path);
  EXPECT_EQ(q.ReadState, p.ReadState);
}

TEST(LogSetProject, RefreshAfterOpenContinuesWhereTheSaveLeftOff) {
  TempFolder logs;
  TempDir dir;
  const CivilTime now{2026, 12, 3, 0, 0, 0};
  // The second argument is the line to start from: the packed file holds the first 1000 lines and
  // the plain one the next 500, so together they make one run of 1500.
  logs.Write("access.log.1.gz", Gzip(LogLines(1000)));
  logs.Write("access.log", LogLines(500, 1000));
  Project p;
  p.LogFileName = logs / "access.log*";
  RefreshOutcome first = RefreshLog(p, now);
  EXPECT_EQ(first.lines.read, 1500);
  EXPECT_EQ(first.filesRead, 2);
  SaveProject(p, dir.Path("p.vtq"));

  logs.Append("access.log", LogLines(20, 1500));
  Project opened;
  OpenProject(opened, dir.Path("p.vtq"));
  // The plain file has grown by 20 lines and is read from where the saved state ends; the packed
  // one is as it was and counts as unchanged.
  RefreshOutcome second = RefreshLog(opened, now);
  EXPECT_EQ(second.lines.read, 20);
  EXPECT_EQ(second.filesRead, 1);
  EXPECT_EQ(second.filesUnchanged, 1);
  // The tree must equal the one built from all 1520 lines in one go, which fails if a line is lost
  // or counted twice where the two reads meet.
  EXPECT_TRUE(TreeText(opened.VisitTree) == TreeTextOf(LogLines(1520)));
  EXPECT_EQ(second.counts.total, CountRecords(opened.VisitTree));
}

TEST(LogSetProject, RefreshThatReadsNothingThrowsAndOneThatReadsSomethingReports) {
  TempFolder logs;
  Project p;
  p.LogFileName = logs / "missing.log";
  p.MoreLogFiles = {logs / "none*"};
  try {
    RefreshLog(p, {2026, 12, 3, 0, 0, 0});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    // Both problems are reported in one message, a line each. The pattern comes first although it
    // is the later entry: it fails when it matches nothing, while a plain name fails when it is
    // opened.
    EXPECT_EQ(std::string(e.what()), "No file matches " + Quoted(logs / "none*") +
                                         "\nCannot open " + Quoted(logs / "missing.log") +
                                         ": No such file or directory");
  }
  logs.Write("missing.log", LogLines(3));
  // One readable file is enough for a normal return; the pattern that still matches nothing then
  // moves from the exception to the outcome's problems.
  RefreshOutcome r = RefreshLog(p, {2026, 12, 3, 0, 0, 0});
  EXPECT_EQ(r.lines.read, 3);
  EXPECT_EQ(r.problems, std::vector<std::string>{"No file matches " + Quoted(logs / "none*")});
}

}  // namespace
}  // namespace vt
