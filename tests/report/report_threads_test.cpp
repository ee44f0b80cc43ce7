/*
 * Drives the report tool end to end through RunTool and judges it by its exit status, printed text
 * and saved file. One test feeds the same generated log to runs with different --threads values
 * and keeps the first run's results as the reference for the later ones. The other passes unusable
 * values and expects the exact refusal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so the comparison sees the exact bytes; a file that cannot be opened gives an
// empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The thread count changes neither what the tool prints nor the project it saves.
TEST(ReportThreads, AnyThreadCountPrintsAndSavesTheSame) {
  if (!fs::exists(VANTREL_GENLOG))
    GTEST_SKIP() << "the shared log generator is not beside this clone";
  fs::path dir = fs::temp_directory_path() / ("vantrel-threads-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string log = (dir / "access.log").string();
  std::string command =
      std::string(VANTREL_GENLOG) + " --lines 8000 --seed 4 --end 2026-12-22 --days 7 --out " + log;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string first, firstSaved;
  for (const char* threads : {"1", "3", "8"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    std::string saved = (dir / (std::string("p") + threads + ".vtq")).string();
    ToolResult r =
        RunTool({"--now", "2026-12-22T12:00:00", "--log", log, "--threads", threads, "--refresh",
                 "--view", "Week;hours;days;6;0", "--series", "--save", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    // The closing line names the saved file, which differs by run (p1.vtq, p3.vtq, p8.vtq), so the
    // output is cut there before it is compared.
    std::string out = r.out.substr(0, r.out.rfind("saved "));
    if (first.empty()) {
      first = out;
      firstSaved = Slurp(saved);
      EXPECT_NE(first.find("lines: 8000 read, 8000 added, 0 skipped\n"), std::string::npos);
    } else {
      EXPECT_EQ(out, first);
      // A plain bool keeps a mismatch from dumping both files into the test log.
      EXPECT_TRUE(Slurp(saved) == firstSaved) << "the saved projects differ";
    }
  }
  fs::remove_all(dir);
}

TEST(ReportThreads, ThreadCountsOutsideTheRangeAreRefused) {
  struct Case {
    const char* value;
    const char* message;
  } cases[] = {
      {"0", "vantrel-report: --threads must be from 1 to 256, not 0\n"},
      {"257", "vantrel-report: --threads must be from 1 to 256, not 257\n"},
      {"-2", "vantrel-report: --threads must be from 1 to 256, not -2\n"},
      {"four", "vantrel-report: 'four' is not a valid integer value for --threads\n"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool({"--threads", c.value});
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_EQ(r.err, c.message);
  }
  // A missing value ends with status 2, a bad one with 1.
  EXPECT_EQ(RunTool({"--threads"}).status, 2);
}

}  // namespace
}  // namespace vt::testing
