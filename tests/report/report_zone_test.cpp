// The report tool's --time-zone: set before the first --refresh, each change's rule on a project
// with visits (moved, read again, refused changing nothing), --now on the project's clock, the
// lines without a zone counted, and the zone named in its output and reports.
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

// 23:30 UTC on 1 July: 2 July 08:30 in Tokyo, 1 July 23:30 as written. The third line names no
// zone.
const char kLog[] =
    "10.0.0.1 - - [01/Jul/2024:23:30:00 +0000] \"GET / HTTP/1.1\" 200 100 \"-\" \"A\"\n"
    "10.0.0.2 - - [02/Jul/2024:01:30:00 +0200] \"GET / HTTP/1.1\" 200 100 \"-\" \"B\"\n"
    "10.0.0.3 - - [02/Jul/2024:12:00:00] \"GET / HTTP/1.1\" 200 100 \"-\" \"C\"\n";

class ReportZone : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantrel-report-zone-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    log_ = (dir_ / "access.log").string();
    std::ofstream(log_, std::ios::binary) << kLog;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  ToolResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--now", "2024-07-02T09:00:00", "--log", log_});
    return RunTool(args);
  }
  fs::path dir_;
  std::string log_;
};

TEST_F(ReportZone, AZoneSetBeforeTheFirstRefreshPutsEveryLineOnItsClock) {
  const ToolResult r = Run({"--time-zone", "Asia/Tokyo", "--refresh", "--view",
                            "h;hours;dates;2024-07-02;2024-07-02", "--series"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("view ")),
            "times: Asia/Tokyo\n"
            "times: Asia/Tokyo\n"
            "lines: 3 read, 3 added, 0 skipped\n"
            "lines without a zone: 1, taken as Asia/Tokyo time\n"
            "Visits Total: 3\n"
            "Visits Today: 3\n"  // --now is 09:00 of 2 July in Tokyo
            "times: Asia/Tokyo\n");
  EXPECT_NE(r.out.find("2024-07-02 08:00:00\t2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2024-07-02 12:00:00\t1\n"), std::string::npos) << r.out;
  // A CSV export says on which clock its periods are.
  ASSERT_EQ(Run({"--time-zone", "Asia/Tokyo", "--refresh", "--view", "d;days;days;0;0", "--csv",
                 Path("out.csv")})
                .status,
            0);
  const std::string csv = Bytes("out.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "view,period (Asia/Tokyo),row,count\r\n");
  // As written, the same --now and lines: the first line is of 1 July, and no line is counted
  // as without a zone.
  const ToolResult w = Run({"--refresh"});
  EXPECT_EQ(w.out, "lines: 3 read, 3 added, 0 skipped\nVisits Total: 3\nVisits Today: 2\n");
}

TEST_F(ReportZone, EachChangeOnAProjectWithVisitsFollowsItsRule) {
  const std::string saved = Path("p.vtq");
  ASSERT_EQ(Run({"--time-zone", "Asia/Tokyo", "--refresh", "--save", saved}).status, 0);
  struct Case {
    const char* zone;
    std::string said;
  };
  const Case cases[] = {
      {"Europe/Berlin", "times: Europe/Berlin, the visits moved from Asia/Tokyo's clock\n"},
      {"as-written",
       "times: as written, the logs read again\nlines: 3 read, 3 added, 0 skipped\n"
       "Visits Total: 3\nVisits Today: 2\n"},
      {"Asia/Tokyo", "times: Asia/Tokyo\n"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool({"--now", "2024-07-02T09:00:00", "--open", saved, "--time-zone",
                                  c.zone, "--save", Path("changed.vtq")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
              "times: Asia/Tokyo\n" + c.said + "saved " + Path("changed.vtq") + "\n")
        << c.zone;
  }
  // With the log gone, as written cannot be reached: the tool says which file is missing and
  // ends before the save.
  fs::remove(log_);
  const ToolResult gone =
      RunTool({"--open", saved, "--time-zone", "as-written", "--save", Path("gone.vtq")});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("no longer there"), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find(log_), std::string::npos) << gone.err;
  EXPECT_FALSE(fs::exists(Path("gone.vtq")));
  const ToolResult unknown = RunTool({"--open", saved, "--time-zone", "Mars/Olympus"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("'Mars/Olympus' is not a time zone"), std::string::npos);
}

TEST_F(ReportZone, ReportsNameTheZone) {
  const ToolResult r = Run({"--time-zone", "Asia/Tokyo", "--refresh", "--view",
                            "d;days;dates;2024-07-01;2024-07-02", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"timeZone\": \"Asia/Tokyo\""), std::string::npos) << r.out;
  const ToolResult w =
      Run({"--refresh", "--view", "d;days;dates;2024-07-01;2024-07-02", "--json", "-"});
  EXPECT_NE(w.out.find("\"timeZone\": \"the log's own clock, unconverted\""), std::string::npos);
}

}  // namespace
}  // namespace vt::testing
