// The report tool's categories, breakdowns and exclusions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// A scratch directory named by the process id, so test processes running side by side do not meet.
// Within one process the name is the same each time: only one Dir may live at once, as the first
// to be destroyed removes the files of both.
struct Dir {
  fs::path path = fs::temp_directory_path() / ("vantrel-breakdown-" + std::to_string(getpid()));
  Dir() { fs::create_directories(path); }
  ~Dir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the tool is given its path.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
  std::string Path(const std::string& name) const { return (path / name).string(); }
};

// Status 200 and 100 bytes are fixed, so the tests differ only in what the categories look at. A
// referrer of "-" is the log format's mark for none.
std::string Line(const char* host, const char* time, const char* request, const char* agent,
                 const char* referrer = "-") {
  return std::string(host) + " - - [" + time + " +0000] \"" + request + "\" 200 100 \"" + referrer +
         "\" \"" + agent + "\"\n";
}

// Five hosts with one hit each, so visits, visitors and hits are all 5: two on the 21st and three
// on the 22nd. The expected counts below are all worked out from these lines.
std::string Log() {
  return Line("10.0.0.1", "21/Dec/2026:09:00:00", "GET /a.html HTTP/1.1", "Firefox",
              "http://www.search.example/?q=x") +
         Line("10.0.0.2", "21/Dec/2026:10:00:00", "GET /b.zip HTTP/1.1", "Lynx") +
         Line("10.0.0.3", "22/Dec/2026:09:00:00", "GET /robots.txt HTTP/1.1", "Firefox") +
         Line("66.249.0.1", "22/Dec/2026:09:00:00", "GET /a.html HTTP/1.1", "Googlebot/2.1") +
         Line("192.168.1.9", "22/Dec/2026:10:00:00", "GET /a.html HTTP/1.1", "Firefox",
              "https://blog.mysite.org/post");
}

// Noon of the later log day, so that "today" is the 22nd and a view of days with 1;0 shows the
// 21st and the 22nd.
const std::string kNow = "2026-12-22T12:00:00";

TEST(ReportBreakdown, RowsPrintCaptionsThenCountsPerPeriod) {
  Dir dir;
  std::string log = dir.Write("access.log", Log());
  ToolResult r = RunTool(
      {"--now", kNow, "--log", log, "--refresh", "--cat",
       "Agents;agent;group;Browsers=firefox;Robots=bot", "--cat", "Files;file;separate;Pages=.html",
       "--view", "ByAgent;days;days;1;0;cat=Agents:all", "--view",
       "TopFiles;days;days;1;0;cat=Files:top:2", "--view", "Plain;days;days;1;0", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Agents groups what no rule matches, so Lynx becomes Others. Files keeps it separate, so /b.zip
  // has its own row beside Pages. The choice top:2 leaves out /robots.txt, which is why the 22nd
  // adds up to 2 there but to 3 in the plain view.
  std::string want =
      "lines: 5 read, 5 added, 0 skipped\n"
      "Visits Total: 5\n"
      "Visits Today: 3\n"
      "view ByAgent: 2 periods, 3 rows\n"
      "rows\tBrowsers\tRobots\tOthers\n"
      "2026-12-21 00:00:00\t1\t0\t1\n"
      "2026-12-22 00:00:00\t2\t1\t0\n"
      "view TopFiles: 2 periods, 2 rows\n"
      "rows\tPages\t/b.zip\n"
      "2026-12-21 00:00:00\t1\t1\n"
      "2026-12-22 00:00:00\t2\t0\n"
      "view Plain: 2 periods\n"
      "2026-12-21 00:00:00\t2\n"
      "2026-12-22 00:00:00\t3\n";
  // The whole output is compared, so an extra line fails the test as well as a wrong count.
  EXPECT_EQ(r.out, want);
}

TEST(ReportBreakdown, ExclusionsCountFromThenOnAndTravelWithTheProject) {
  Dir dir;
  std::string log = dir.Write("access.log", Log());
  std::string project = dir.Path("p.vtq");
  // The exclusions stand before --refresh because they apply to what is read after them.
  ToolResult r =
      RunTool({"--now", kNow, "--log", log, "--exclude-robots", "--exclude-host", "10.0.0.2",
               "--own-domain", "mysite.org", "--refresh", "--cat", "Sites;referer;separate",
               "--view", "S;days;days;1;0;cat=Sites:all", "--series", "--save", project});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string counted =
      "Visits Total: 2\n"
      "Visits Today: 1\n"
      "view S: 2 periods, 2 rows\n"
      "rows\t(none)\twww.search.example\n"
      "2026-12-21 00:00:00\t0\t1\n"
      "2026-12-22 00:00:00\t1\t0\n";
  EXPECT_NE(r.out.find(counted), std::string::npos) << r.out;

  // Neither a category nor a view is given here, and no log is read, so the same rows must come
  // from the saved project.
  ToolResult opened = RunTool({"--now", kNow, "--open", project, "--series"});
  ASSERT_EQ(opened.status, 0) << opened.err;
  EXPECT_NE(opened.out.find("view S: 2 periods, 2 rows\nrows\t(none)\twww.search.example\n"
                            "2026-12-21 00:00:00\t0\t1\n2026-12-22 00:00:00\t1\t0\n"),
            std::string::npos)
      << opened.out;
}

TEST(ReportBreakdown, CaptionsPrintControlCharactersEscaped) {
  Dir dir;
  std::string log = dir.Write(
      "access.log", Line("10.0.0.1", "22/Dec/2026:09:00:00", "GET /a HTTP/1.1", "Evil\x1b[2J\x07"));
  // The category has no rules and keeps others separate, so the raw agent text becomes a caption.
  // The view's 0;0 leaves a single period, today.
  ToolResult r = RunTool({"--now", kNow, "--log", log, "--refresh", "--cat", "A;agent;separate",
                          "--view", "V;days;days;0;0;cat=A:all", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rows\tEvil\\x1b[2J\\x07\n"), std::string::npos) << r.out;
}

TEST(ReportBreakdown, WrongCategoriesAndChoicesAreRefused) {
  // One category more than allowed: C0 to C14 are accepted and C15 is refused.
  std::vector<std::string> sixteen = {"--now", kNow};
  for (int i = 0; i < 16; ++i) {
    sixteen.push_back("--cat");
    sixteen.push_back("C" + std::to_string(i) + ";domain;group");
  }
  // Each list of arguments is wrong in one point, and the message must name that point. A missing
  // count (top) and one that is no number (top:x) are told apart.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {sixteen, "at most 15 categories"},
      {{"--cat", "A;host;group"}, "'host' is not a base"},
      {{"--cat", "A;domain;all"}, "'all' is not a treatment of others"},
      {{"--cat", "A;domain"}, "is not a category of the form"},
      {{"--cat", "A;file;group;Big=.zip=lots"}, "'lots' is not a valid integer value for BYTES"},
      {{"--cat", "A;domain;group", "--cat", "A;agent;group"}, "'A' is already defined"},
      {{"--view", "V;days;days;1;0;cat=Nope:all"}, "no category named 'Nope'"},
      {{"--cat", "A;domain;group", "--view", "V;days;days;1;0;cat=A:top"},
       "is not a category choice"},
      {{"--cat", "A;domain;group", "--view", "V;days;days;1;0;cat=A:top:x"},
       "'x' is not a valid integer value for N"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The bases of the user-agent rules, the location database and the status codes, by their words.
TEST(ReportBreakdown, BrowserCountryAndStatusBasesByTheirWords) {
  Dir dir;
  const char* firefox =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0";
  // One host for each kind of answer the country base gives here: two addresses found in different
  // countries, and a host name, which is not looked up and counts as (name).
  std::string log = dir.Write(
      "access.log", Line("8.8.8.8", "22/Dec/2026:09:00:00", "GET / HTTP/1.1", firefox) +
                        Line("1.1.1.1", "22/Dec/2026:09:10:00", "GET / HTTP/1.1", "curl/8.5.0") +
                        Line("www.example.com", "22/Dec/2026:09:20:00", "GET / HTTP/1.1", firefox));
  ToolResult r =
      RunTool({"--now", kNow, "--log", log, "--refresh", "--cat", "B;browser:major;separate",
               "--cat", "C;country;separate", "--cat", "S;status:class;separate", "--view",
               "Browsers;days;days;1;0;cat=B:top:10", "--view", "Countries;days;days;1;0;cat=C:all",
               "--view", "Codes;days;days;1;0;cat=S:all;count=hits", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  // browser:major cuts the version at its first part, so curl/8.5.0 is curl 8. The 21st has no
  // visits but still gets its row of zeros.
  EXPECT_NE(r.out.find("rows\tFirefox 121\tcurl 8\n2026-12-21 00:00:00\t0\t0\n"
                       "2026-12-22 00:00:00\t2\t1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("rows\t(name)\tAU\tUS\n"), std::string::npos) << r.out;
  // With count=hits the three requests are counted, and status:class puts their 200 under 2xx.
  EXPECT_NE(r.out.find("rows\t2xx\n2026-12-21 00:00:00\t0\n2026-12-22 00:00:00\t3\n"),
            std::string::npos)
      << r.out;
  r = RunTool({"--now", kNow, "--log", log, "--cat", "X;colour;separate"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("'colour' is not a base"), std::string::npos) << r.err;
}

TEST(ReportBreakdown, SummaryPrintsTotalsAndTopTablesWithShares) {
  Dir dir;
  std::string log = dir.Write("access.log", Log());
  ToolResult r = RunTool(
      {"--now", kNow, "--log", log, "--refresh", "--view", "Two;days;days;1;0", "--summary"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("summary Two: totals\nVisits\t5\t-\nVisitors\t5\t-\nHits\t5\t-\n"),
            std::string::npos)
      << r.out;
  // Shares are of all five visits, not of the table's rows: /a.html has 3 of 5, or 60.0%. Only two
  // visits have a referrer, so that table adds up to 40%. Without an own domain set,
  // blog.mysite.org is listed like the others.
  EXPECT_NE(
      r.out.find("summary Two: pages\n/a.html\t3\t60.0%\n/b.zip\t1\t20.0%\n/robots.txt\t1\t20.0%\n"
                 "summary Two: referrers\nblog.mysite.org\t1\t20.0%\n"
                 "www.search.example\t1\t20.0%\n"),
      std::string::npos)
      << r.out;
  // All requests were answered with 200, so the table of missing pages is empty, but its heading
  // is still printed.
  EXPECT_NE(r.out.find("summary Two: status\n200\t5\t100.0%\nsummary Two: missing\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vt::testing
