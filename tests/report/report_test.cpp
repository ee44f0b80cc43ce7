/*
 * Runs the report tool with whole command lines and checks its exit status, standard output and
 * standard error, and the CSV files it writes. Most tests write a small log into a TempDir, pass
 * --log, --refresh and --view in the order the commands must run, and compare the text printed by
 * --series. A fixed --now keeps views that count back from the present the same on every run;
 * views between dates do not need it. Two tests use a log generator and a sample log from outside
 * the test and are skipped when these are absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// The path depends only on the process id, so two objects in one test program would share a
// folder, and the first to go would delete the files of the other. Keep one alive at a time.
class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("vantrel-report-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. An earlier file of that name is replaced.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Four requests in three visits, as the first two are 20 minutes apart and from one address, and a
// last line that must be skipped. The 23:59:59 and 00:00:00 times lie at the edges of a day, where
// an error of a second would move the visit to another one.
const char* kLines[] = {
    R"L(10.0.0.1 - - [22/Dec/2026:09:00:00 +0000] "GET / HTTP/1.1" 200 100 "-" "A")L",
    R"L(10.0.0.1 - - [22/Dec/2026:09:20:00 +0000] "GET /x HTTP/1.1" 200 100 "-" "A")L",
    R"L(10.0.0.2 - - [21/Dec/2026:23:59:59 +0000] "GET / HTTP/1.1" 200 100 "-" "B")L",
    R"L(10.0.0.3 - - [16/Dec/2026:00:00:00 +0000] "GET / HTTP/1.1" 200 100 "-" "C")L",
    "not a request",
};

std::string Log(const std::string& eol) {
  std::string log;
  for (const char* line : kLines) log += std::string(line) + eol;
  return log;
}

TEST(ReportTool, RefreshAndSeriesPrintTheirLines) {
  TempDir dir;
  std::string log = dir.Write("access.log", Log("\n"));
  ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
                          "Week;days;days;6;0", "--view", "Today;hours;days;0;0", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Six days back to today makes seven periods, and the visit at midnight on the 16th falls into
  // the first of them.
  std::string want =
      "lines: 5 read, 4 added, 1 skipped\n"
      "Visits Total: 3\n"
      "Visits Today: 1\n"
      "view Week: 7 periods\n"
      "2026-12-16 00:00:00\t1\n"
      "2026-12-17 00:00:00\t0\n"
      "2026-12-18 00:00:00\t0\n"
      "2026-12-19 00:00:00\t0\n"
      "2026-12-20 00:00:00\t0\n"
      "2026-12-21 00:00:00\t1\n"
      "2026-12-22 00:00:00\t1\n"
      "view Today: 24 periods\n";
  // Only the start is compared, as the 24 rows of Today follow. Two of them are checked below: the
  // visit is counted in the hour it began, and hours after now are printed with 0.
  EXPECT_EQ(r.out.substr(0, want.size()), want);
  EXPECT_NE(r.out.find("2026-12-22 09:00:00\t1\n"), std::string::npos);
  EXPECT_NE(r.out.find("2026-12-22 23:00:00\t0\n"), std::string::npos);
}

TEST(ReportTool, EveryLineEndGivesTheSameReport) {
  TempDir dir;
  std::vector<std::string> outputs;
  // The same file name is used each time, so that nothing in the output can differ except through
  // the line ends. With "\r" the file holds no newline at all.
  for (const char* eol : {"\r\n", "\r", "\n"}) {
    std::string log = dir.Write("access.log", Log(eol));
    ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
                            "Week;days;days;6;0", "--series"});
    ASSERT_EQ(r.status, 0) << r.err;
    outputs.push_back(r.out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(ReportTool, GeneratedLogInEveryLineEnd) {
  if (!fs::exists(VANTREL_GENLOG))
    GTEST_SKIP() << "the shared log generator is not beside this clone";
  TempDir dir;
  std::vector<std::string> outputs;
  for (const char* eol : {"crlf", "cr", "lf"}) {
    std::string log = dir.Path(std::string("gen-") + eol + ".log");
    // The same seed, end date and number of lines are asked for each time, so the three logs
    // should differ in their line ends alone.
    std::string command = std::string(VANTREL_GENLOG) +
                          " --lines 20000 --seed 3 --end 2026-12-22 --eol " + eol + " --out " + log;
    ASSERT_EQ(std::system(command.c_str()), 0);
    ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
                            "Week;days;days;6;0", "--series"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("lines: 20000 read, 20000 added, 0 skipped\n"), std::string::npos)
        << r.out;
    outputs.push_back(r.out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

TEST(ReportTool, MomentsOfTheCalendar) {
  struct Case {
    const char* now;
    bool ok;
  } cases[] = {
      {"2026-12-22T12:00:00", true},   {"2000-02-29T00:00:00", true},
      {"0001-01-01T00:00:00", true},   {"9999-12-31T23:59:59", true},
      {"1-01-01T00:00:00", true},      {"2026-02-30T00:00:00", false},
      {"1900-02-29T00:00:00", false},  {"0000-01-01T00:00:00", false},
      {"2026-13-01T00:00:00", false},  {"2026-12-22T24:00:00", false},
      {"2026-12-22 12:00:00", false},  {"2026-12-22T12:00", false},
      {"+2026-12-22T12:00:00", false}, {"１２３４-12-22T12:00:00", false},
      {"12345-12-22T12:00:00", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    ToolResult r = RunTool({"--now", c.now});
    EXPECT_EQ(r.status, c.ok ? 0 : 1) << r.err;
    if (!c.ok) {
      EXPECT_EQ(r.err.rfind("vantrel-report: ", 0), 0u) << r.err;
    }
  }
}

// 29 February 2000 does not exist on the program's calendar: it composes like 1 March.
TEST(ReportTool, LeapDayOf2000ComposesLikeTheFirstOfMarch) {
  ToolResult a = RunTool({"--now", "2000-02-29T10:00:00", "--view", "D;days;days;0;0", "--series"});
  ToolResult b = RunTool({"--now", "2000-03-01T10:00:00", "--view", "D;days;days;0;0", "--series"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // Equal outputs alone could both be wrong; this fixes the day as 1 March.
  EXPECT_NE(a.out.find("2000-03-01 00:00:00\t0"), std::string::npos) << a.out;
}

TEST(ReportTool, ViewArguments) {
  // The name may hold semicolons, so here it is a;b, and the four fields after it describe the
  // periods.
  ToolResult named =
      RunTool({"--now", "2026-12-22T12:00:00", "--view", "a;b;days;days;1;0", "--series"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out.substr(0, 20), "view a;b: 2 periods\n");

  // In order: a field too few, a unit with a capital letter, an unknown unit, a word for a number,
  // a number too large and an empty one.
  for (const char* bad : {"X;days;days;6", "X;Days;days;6;0", "X;days;decades;6;0",
                          "X;days;days;six;0", "X;days;days;6;99999999999", "X;days;days;;0"}) {
    SCOPED_TRACE(bad);
    ToolResult r = RunTool({"--view", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vantrel-report: ", 0), 0u);
  }

  // Fifteen views are the limit, and equal names are allowed among them. The sixteenth is added to
  // the same arguments, so it alone causes the failure.
  std::vector<std::string> args;
  for (int i = 0; i < 15; ++i) args.insert(args.end(), {"--view", "v;days;days;1;0"});
  EXPECT_EQ(RunTool(args).status, 0);
  args.insert(args.end(), {"--view", "v16;days;days;1;0"});
  ToolResult full = RunTool(args);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("15 views"), std::string::npos) << full.err;
}

TEST(ReportTool, ErrorsAndUsage) {
  ToolResult noLog = RunTool({"--refresh"});
  EXPECT_EQ(noLog.status, 1);
  EXPECT_EQ(noLog.err, "vantrel-report: no log file is set\n");

  ToolResult missing = RunTool({"--log", "/nonexistent/file.log", "--refresh"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("\"/nonexistent/file.log\""), std::string::npos);

  ToolResult directory = RunTool({"--log", "/tmp", "--refresh"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "vantrel-report: \"/tmp\" is not a regular file\n");

  // An unknown command or one without its value is wrong usage: status 2 and the usage text on
  // standard error. Commands that were understood but failed, as above, give 1. --help prints the
  // same kind of text on standard output with status 0.
  for (auto args : {std::vector<std::string>{"--bogus"}, {"--log"}, {"--now"}, {"--view"}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: vantrel-report"), std::string::npos);
  }
  ToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--refresh"), std::string::npos);
}

}  // namespace
}  // namespace vt::testing

namespace vt::testing {
namespace {

// Spans around the old and the new bucket limit: every period is printed up to the limit, and a
// longer span is cut there with a note on standard error, standard output keeping its format.
TEST(ReportTool, SeriesAroundTheBucketLimit) {
  struct Case {
    int hours;
    int printed;
    const char* note;
  } cases[] = {
      {999, 999, ""},
      {1000, 1000, ""},
      {1001, 1001, ""},
      {100001, 100000, "vantrel-report: view v: first 100000 of 100001 periods\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    // The span includes both ends, so going back hours - 1 gives exactly that many periods.
    const std::string viewArg = "v;hours;hours;" + std::to_string(c.hours - 1) + ";0";
    ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--view", viewArg, "--series"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.note);
    const std::string head = "view v: " + std::to_string(c.printed) + " periods\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    // One line for each period and one for the heading.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.printed + 1);
    // The newest period is the hour of now, unless the span was cut before it.
    const bool reachesNow = c.printed == c.hours;
    EXPECT_EQ(r.out.ends_with("2026-12-22 12:00:00\t0\n"), reachesNow);
  }
}

TEST(ReportTool, CsvQuotesViewNamesAndCountsEveryPeriod) {
  TempDir dir;
  std::string log = dir.Write("access.log", Log("\n"));
  std::string csv = dir.Path("out.csv");
  ToolResult r =
      RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--view",
               "Days, \"recent\";days;days;1;0", "--view", "Plain;days;days;0;0", "--csv", csv});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("wrote " + csv + "\n"), std::string::npos);
  std::ifstream in(csv, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A name with a comma or a quote is put in quotes and its own quotes are doubled; Plain needs
  // neither. Lines end in CRLF.
  EXPECT_EQ(text,
            "view,period,row,count\r\n"
            "\"Days, \"\"recent\"\"\",2026-12-21 00:00:00,Visits,1\r\n"
            "\"Days, \"\"recent\"\"\",2026-12-22 00:00:00,Visits,1\r\n"
            "Plain,2026-12-22 00:00:00,Visits,1\r\n");
  ToolResult bad = RunTool({"--view", "v;days;days;0;0", "--csv", dir.Path("no/such/dir.csv")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("no/such/dir.csv"), std::string::npos);
}

}  // namespace
}  // namespace vt::testing

namespace vt::testing {
namespace {

// Views between two dates: forward and backward, with a time of day, kept through Save and
// Open, and refused with the field named when a date is not one.
TEST(ReportTool, ViewsBetweenDates) {
  TempDir dir;
  std::string log = dir.Write("access.log", Log("\n"));
  std::string project = dir.Path("dates.vtq");
  // The present is set years after the log, so these counts can come only from the dates in the
  // views. Both ends count: 23:00 to 09:00 on the next day is 11 hours.
  ToolResult r = RunTool(
      {"--now", "2030-01-01T00:00:00", "--log", log, "--refresh", "--view",
       "Fwd;days;dates;2026-12-20;2026-12-22", "--view", "Back;days;dates;2026-12-22;2026-12-20",
       "--view", "Hours;hours;dates;2026-12-21T23:00:00;2026-12-22T09:00:00", "--save", project});
  ASSERT_EQ(r.status, 0) << r.err;
  ToolResult reopened = RunTool({"--now", "2030-01-01T00:00:00", "--open", project, "--series"});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  const std::string want =
      "view Fwd: 3 periods\n"
      "2026-12-20 00:00:00\t0\n"
      "2026-12-21 00:00:00\t1\n"
      "2026-12-22 00:00:00\t1\n"
      "view Back: 3 periods\n"
      "2026-12-22 00:00:00\t1\n"
      "2026-12-21 00:00:00\t1\n"
      "2026-12-20 00:00:00\t0\n"
      "view Hours: 11 periods\n"
      "2026-12-21 23:00:00\t1\n";
  // The output begins with the line --open prints, so the comparison starts at the first view.
  const size_t at = reopened.out.find("view Fwd");
  ASSERT_NE(at, std::string::npos) << reopened.out;
  EXPECT_EQ(reopened.out.substr(at, want.size()), want);
  EXPECT_NE(reopened.out.find("2026-12-22 09:00:00\t1\n"), std::string::npos);

  // A day that does not exist, another way to write dates, dates used as the length of a period,
  // and an hour past 23.
  for (const char* bad : {"X;days;dates;2026-12-20;2026-12-32", "X;days;dates;20/Dec/2026;",
                          "X;dates;days;6;0", "X;days;dates;2026-12-20T25:00:00;2026-12-21"}) {
    SCOPED_TRACE(bad);
    ToolResult refused = RunTool({"--view", bad});
    EXPECT_EQ(refused.status, 1);
    // The message opens with a quote mark because it names the refused field first.
    EXPECT_EQ(refused.err.rfind("vantrel-report: '", 0), 0u) << refused.err;
  }
}

// The shared 2015 log, four days of it.
TEST(ReportTool, FourDaysOfTheSharedLog) {
  const std::string log = std::string(VANTREL_SHARED_DATA) + "/apache_logs";
  if (!fs::exists(log)) GTEST_SKIP() << "the shared sample log is not beside this clone";
  // No --now is needed, as both ends of the view are dates.
  ToolResult r = RunTool(
      {"--log", log, "--refresh", "--view", "May;days;dates;2015-05-17;2015-05-20", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("view May: 4 periods\n"
                       "2015-05-17 00:00:00\t546\n"
                       "2015-05-18 00:00:00\t1029\n"
                       "2015-05-19 00:00:00\t852\n"
                       "2015-05-20 00:00:00\t797\n"),
            std::string::npos)
      << r.out;
}

// A CSV cut short (here by a file-size limit, as a full disk would) leaves the old file in place.
TEST(ReportTool, CsvReplacesTheOldFileOnlyWhenWhole) {
  TempDir dir;
  std::string csv = dir.Write("out.csv", "old contents\n");
  // 201 rows of at least 36 bytes make over 7000, well past the limit of two blocks, whether a
  // block is 512 or 1024 bytes. exec puts the tool in the shell's place, so the status is the
  // tool's own.
  std::string command = "ulimit -f 2; exec " + ShellQuote(REPORT_TOOL) +
                        " --now 2026-12-22T12:00:00 --view 'Hours;hours;hours;200;0' --csv " +
                        ShellQuote(csv) + " >/dev/null 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream in(csv, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old contents\n");
  // The one entry is out.csv itself: the failed write leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")),
                          std::filesystem::directory_iterator()),
            1);
}

// Texts from the log that a spreadsheet would run as formulas go into cells as text.
TEST(ReportTool, CsvCellsNeverStartAFormula) {
  TempDir dir;
  std::string log = dir.Write("access.log",
                              "10.0.0.1 - - [22/Dec/2026:10:00:00 +0000] \"GET / HTTP/1.1\" 200 5 "
                              "\"-\" \"=HYPERLINK(1)\"\n");
  std::string csv = dir.Path("out.csv");
  // The view splits its visits by agent, so the agent's text becomes the row cell. It starts with
  // = and the view name with @, and both get an apostrophe in front.
  ToolResult r =
      RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--refresh", "--cat",
               "Agents;agent;separate", "--view", "@v;days;days;0;0;cat=Agents:all", "--csv", csv});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(csv, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "view,period,row,count\r\n'@v,2026-12-22 00:00:00,'=HYPERLINK(1),1\r\n");
}

TEST(ReportTool, AnAddressBlockThatCanNeverMatchIsRefused) {
  // An IPv4 address has 32 bits, so a prefix of 33 can match nothing.
  ToolResult host = RunTool({"--exclude-host", "10.0.0.0/33"});
  EXPECT_EQ(host.status, 1);
  EXPECT_NE(host.err.find("'10.0.0.0/33' is not an address block"), std::string::npos) << host.err;
  // The same check guards the groups of a category: an address with a zone such as %eth0 is
  // refused there.
  ToolResult cat = RunTool({"--cat", "Nets;domain;group;lan=fe80::1%eth0/64"});
  EXPECT_EQ(cat.status, 1);
  EXPECT_NE(cat.err.find("without a zone"), std::string::npos) << cat.err;
}

}  // namespace
}  // namespace vt::testing
