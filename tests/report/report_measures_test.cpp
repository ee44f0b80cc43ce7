// The report tool's view options: count=, fold= and compare after the five fields, in any order,
// and what they add to --series and --csv.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// The folder is named after the process, so every Dir in one test program has the same path. Only
// one may live at a time, since the destructor removes the folder with all its files.
struct Dir {
  fs::path path = fs::temp_directory_path() / ("vantrel-measures-" + std::to_string(getpid()));
  Dir() { fs::create_directories(path); }
  ~Dir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the tool is given its path.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The 22nd has three hits. Two are pages, as /a.css is not counted as one; the bytes are 100 + 20,
// as the "-" adds nothing; the visits are two, as almost two hours part the second hit from the
// third.
const char* kLog =
    "10.0.0.1 - - [22/Dec/2026:09:00:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"A\"\n"
    "10.0.0.1 - - [22/Dec/2026:09:00:05 +0000] \"GET /a.css HTTP/1.1\" 200 20 \"-\" \"A\"\n"
    "10.0.0.1 - - [22/Dec/2026:11:00:00 +0000] \"GET /b HTTP/1.1\" 200 - \"-\" \"A\"\n"
    "10.0.0.2 - - [21/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 7 \"-\" \"B\"\n"
    "10.0.0.3 - - [14/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 3 \"-\" \"C\"\n";

TEST(ReportMeasures, OptionsPrintAfterTheViewAndComparisonAddsAColumn) {
  Dir dir;
  const std::string log = dir.Write("a.log", kLog);
  // A name may hold a semicolon, so Pages;x is one name. compare is given before count=pages, yet
  // the view line prints the count first.
  ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
                          "Pages;x;days;days;6;0;compare;count=pages", "--view",
                          "Visitors;days;days;6;0;count=visitors", "--view",
                          "Bytes;days;days;0;0;count=bytes", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pages =
      "view Pages;x: 7 periods, count=pages, compare\n"
      "2026-12-16 00:00:00\t0\t0\n"
      "2026-12-17 00:00:00\t0\t0\n"
      "2026-12-18 00:00:00\t0\t0\n"
      "2026-12-19 00:00:00\t0\t0\n"
      "2026-12-20 00:00:00\t0\t0\n"
      "2026-12-21 00:00:00\t1\t1\n"  // the 14th, a week before, had one page
      "2026-12-22 00:00:00\t2\t0\n";
  EXPECT_NE(r.out.find(pages), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("view Visitors: 7 periods, count=visitors\n"), std::string::npos);
  EXPECT_NE(r.out.find("view Bytes: 1 periods, count=bytes\n2026-12-22 00:00:00\t120\n"),
            std::string::npos)
      << r.out;

  ToolResult csv = RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
                            "H;hours;days;0;0;fold=hours;count=hits;compare", "--view",
                            "V;days;days;0;0", "--csv", (dir.path / "out.csv").string()});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::string text = dir.Read("out.csv");
  // One comparing view gives the whole table the previous column; V does not compare and leaves
  // its cell empty. H covers one day and is compared with the day before, whose only hit came at
  // 10:00.
  EXPECT_EQ(text.substr(0, 32), "view,period,row,count,previous\r\n");
  EXPECT_NE(text.find("H,09:00,Hits,2,0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("H,10:00,Hits,0,1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("V,2026-12-22 00:00:00,Visits,2,\r\n"), std::string::npos) << text;
}

TEST(ReportMeasures, CalendarUnitsAndRefusedOptions) {
  // Without a log every count is 0. Two months back to the current one makes three periods, the
  // first starting on 1 October.
  ToolResult months =
      RunTool({"--now", "2026-12-22T12:00:00", "--view", "M;cmonths;cmonths;2;0", "--series"});
  ASSERT_EQ(months.status, 0) << months.err;
  EXPECT_NE(months.out.find("view M: 3 periods\n2026-10-01 00:00:00\t0\n"), std::string::npos)
      << months.out;

  // A whole day cannot be placed in one hour, nor a whole week on one weekday. The others are an
  // unknown measure, an option given twice and a fold that is not accepted.
  for (const char* bad : {"X;days;days;6;0;fold=hours", "X;weeks;weeks;6;0;fold=weekdays",
                          "X;days;days;6;0;count=sheep", "X;days;days;6;0;compare;compare",
                          "X;days;days;6;0;fold=months"}) {
    SCOPED_TRACE(bad);
    ToolResult r = RunTool({"--view", bad});
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(r.err.rfind("vantrel-report: ", 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace vt::testing
