// The report tool over log sets: patterns, --add-log, compressed members, and damage that still
// prints the counts before it fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "../log/LogFixtures.h"
#include "RunTool.h"

namespace vt::testing {
namespace {

// Feeds the report tool several log files at once and checks that the result matches one plain
// file with the same lines. Report wraps the log arguments of a run with a refresh and two views,
// so that whole outputs can be compared. A second test cuts a compressed member short and expects
// the counts and a failure together.
constexpr const char* kNow = "2026-12-04T00:00:00";

// The log arguments go before --refresh because the tool has to know its files when it reads them.
std::vector<std::string> Report(std::vector<std::string> logArgs) {
  std::vector<std::string> args{"--now", kNow};
  args.insert(args.end(), logArgs.begin(), logArgs.end());
  for (const char* a : {"--refresh", "--view", "Days;days;days;3;0", "--view",
                        "Hours;hours;hours;30;0", "--series"}) {
    args.push_back(a);
  }
  return args;
}

TEST(ReportLogSet, ARotatedSetGivesTheSeriesOfOnePlainFile) {
  TempFolder dir;
  dir.Write("all.log", LogLines(4000));
  // The four members split the 4000 lines of all.log without gap or overlap: 1000 + 1500 + 1000 +
  // 500, the oldest in .3.gz. The name all.log does not match access.log*, so the set does not
  // read it too.
  dir.Write("access.log.3.gz", Gzip(LogLines(1000)));
  dir.Write("access.log.2.gz", Gzip(LogLines(1500, 1000)));
  dir.Write("access.log.1", LogLines(1000, 2500));
  dir.Write("access.log", LogLines(500, 3500));
  ToolResult one = RunTool(Report({"--log", dir / "all.log"}));
  ToolResult set = RunTool(Report({"--log", dir / "access.log*"}));
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(one.out.substr(0, 6), "lines:");  // one file: no files line
  // Apart from the files line the outputs must be equal, line counts and both views included.
  EXPECT_EQ(set.out, "files: 4 read, 0 unchanged\n" + one.out);

  // Further entries: --add-log adds one, --log clears them.
  ToolResult split = RunTool(Report({"--log", dir / "access.log.[12]*", "--add-log",
                                     dir / "access.log.3.gz", "--add-log", dir / "access.log"}));
  EXPECT_EQ(split.out, set.out);
  ToolResult cleared =
      RunTool({"--add-log", dir / "access.log.1", "--log", dir / "access.log", "--refresh"});
  // Only the 500 lines of access.log are read. Had --log kept the earlier entry, the count would
  // be 1500.
  EXPECT_EQ(cleared.out.substr(0, cleared.out.find('\n')), "lines: 500 read, 500 added, 0 skipped");
}

TEST(ReportLogSet, DamagePrintsTheCountsThenFails) {
  TempFolder dir;
  dir.Write("access.log", LogLines(10, 5000));
  std::string gz = Gzip(LogLines(5000));
  // Half of the compressed bytes: the stream ends before its data does.
  dir.Write("access.log.1.gz", gz.substr(0, gz.size() / 2));
  ToolResult r = RunTool({"--now", kNow, "--log", dir / "access.log*", "--refresh"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "files: 2 read, 0 unchanged");
  EXPECT_NE(r.out.find("Visits Total: "), std::string::npos);
  EXPECT_EQ(
      r.err.find("vantrel-report: " + Quoted(dir / "access.log.1.gz") + " is damaged at byte "), 0u)
      << r.err;

  // With no matching file there is nothing to count, so standard output stays empty, unlike the
  // damaged case above.
  ToolResult none = RunTool({"--log", dir / "nothing*", "--refresh"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "vantrel-report: No file matches " + Quoted(dir / "nothing*") + "\n");
}

// Runs in `folder` for as long as it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// A relative log path names a file from the folder of the project's file, wherever the project
// is refreshed from: a project of site1 never reads site2's log of the same name.
TEST(ReportLogSet, RelativeLogPathsStartFromTheProjectsFolder) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "site1/sub");
  std::filesystem::create_directories(dir / "site2");
  dir.Write("site1/access.log", LogLines(100));
  dir.Write("site2/access.log", LogLines(300, 5000));
  {
    InFolder site1(dir / "site1");
    ToolResult saved = RunTool({"--log", "access.log", "--refresh", "--save", "p.vtq"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("lines: 100 read, 100 added"), std::string::npos) << saved.out;
  }
  dir.Append("site1/access.log", LogLines(10, 100));
  InFolder site2(dir / "site2");
  ToolResult again = RunTool({"--open", "../site1/p.vtq", "--refresh"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("lines: 10 read, 10 added"), std::string::npos) << again.out;

  // Save As into another folder rewrites the entry so that it still names site1's log; a path
  // given on the command line names a file from the current folder.
  ToolResult moved = RunTool({"--open", "../site1/p.vtq", "--save", "../site1/sub/q.vtq"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  ToolResult fromSub = RunTool({"--open", "../site1/sub/q.vtq", "--refresh"});
  EXPECT_NE(fromSub.out.find("lines: 10 read, 10 added"), std::string::npos) << fromSub.out;
  ToolResult here = RunTool({"--open", "../site1/sub/q.vtq", "--log", "access.log", "--refresh"});
  EXPECT_NE(here.out.find("lines: 300 read, 300 added"), std::string::npos) << here.out;
}

// A file name with [, * or ? is a pattern after --log and one file after --log-file; the project
// keeps which, through --save and --open.
TEST(ReportLogSet, LogFileTakesANameAsItIsAndTheProjectKeepsIt) {
  TempFolder dir;
  dir.Write("a1.log", LogLines(3));
  dir.Write("a[1].log", LogLines(7, 100));
  ToolResult pattern = RunTool({"--log", dir / "a[1].log", "--refresh"});
  EXPECT_NE(pattern.out.find("lines: 3 read"), std::string::npos) << pattern.out;
  ToolResult literal =
      RunTool({"--log-file", dir / "a[1].log", "--refresh", "--save", dir / "p.vtq"});
  EXPECT_NE(literal.out.find("lines: 7 read"), std::string::npos) << literal.out << literal.err;
  dir.Append("a[1].log", LogLines(2, 200));
  ToolResult opened = RunTool({"--open", dir / "p.vtq", "--refresh"});
  EXPECT_NE(opened.out.find("lines: 2 read"), std::string::npos) << opened.out << opened.err;
  ToolResult added =
      RunTool({"--log", dir / "none*", "--add-log-file", dir / "a[1].log", "--refresh"});
  EXPECT_NE(added.out.find("lines: 9 read"), std::string::npos) << added.out;
}

// A zstd window larger than the memory the process may have is refused by name, before the
// decoder asks for it. (Not under the sanitizers: they need the address space themselves.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ReportLogSet, AZstdWindowBeyondTheMemoryIsRefusedAsSuch) {
  TempFolder dir;
  const std::string log = dir.Write("long.zst", ZstdLong(LogLines(10), 31));
  const std::string command = "ulimit -v 1000000; exec " + ShellQuote(REPORT_TOOL) + " --log " +
                              ShellQuote(log) + " --refresh 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_NE(pclose(pipe), 0);
  EXPECT_NE(out.find(Quoted(log) + " cannot be read: its zstd window of 2048 MiB is more memory "
                                   "than there is"),
            std::string::npos)
      << out;
}
#endif

}  // namespace
}  // namespace vt::testing
