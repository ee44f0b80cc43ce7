// vantrel-fleet on this computer (GNU parallel's `:` login): four servers' projects, each of a log
// set that gained its second, later file since the project was made (8 logs, split by server
// and by time), are refreshed, copied back and merged; the merged project's series equals one
// Refresh of all the logs, and a second run changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "2026-12-22T12:00:00";
constexpr const char* kView = "Days;hours;hours;71;0";

bool HaveParallel() {
  return std::system("command -v parallel >/dev/null 2>&1") == 0;
}

// A site's lines in time order over two days: visitors of few addresses and agents, whose hits
// the servers' balancer deals out round robin, so that one visit spans servers.
std::vector<std::string> SiteLines() {
  std::mt19937 random(36);
  std::vector<std::string> lines;
  int64_t second = 0;
  for (int i = 0; i < 3000; ++i) {
    second += random() % 120;
    char time[64];
    const int day = 20 + static_cast<int>(second / 86400);
    const int64_t s = second % 86400;
    std::snprintf(time, sizeof time, "%02d/Dec/2026:%02d:%02d:%02d", day,
                  static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    lines.push_back("10.0." + std::to_string(random() % 3) + "." + std::to_string(random() % 20) +
                    " - - [" + time + " +0000] \"GET /p" + std::to_string(random() % 9) +
                    " HTTP/1.1\" 200 99 \"-\" \"Agent" + std::to_string(random() % 2) + "\"");
  }
  return lines;
}

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
  return out;
}

TEST(Fleet, AFanOutOverThisComputerMergesAsOneRefreshOfAllLogs) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel is not installed (tools/deps installs it)";
  std::string pattern = (fs::temp_directory_path() / "vantrel-fleet-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::vector<std::string> lines = SiteLines();
  constexpr int kServers = 4;
  auto logOf = [&](int server, int part) {
    return (dir / ("server" + std::to_string(server) + "-" + std::to_string(part) + ".log"))
        .string();
  };
  auto write = [&](int part) {
    std::vector<std::ofstream> logs;
    for (int s = 0; s < kServers; ++s) logs.emplace_back(logOf(s, part));
    const size_t half = lines.size() / 2;
    for (size_t i = part == 1 ? 0 : half; i < (part == 1 ? half : lines.size()); ++i)
      logs[i % kServers] << lines[i] << "\n";
  };
  write(1);
  for (int s = 0; s < kServers; ++s) {
    ToolResult r =
        RunTool({"--log", (dir / ("server" + std::to_string(s) + "-*.log")).string(), "--refresh",
                 "--save", (dir / ("server" + std::to_string(s) + ".vtq")).string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  write(2);  // the later half, in new files of each server's log set
  const std::string out = (dir / "site.vtq").string();
  ASSERT_EQ(RunTool({"--view", kView, "--save", out}).status, 0);
  std::ofstream(dir / "hosts") << "# this computer\n:\n";

  const std::string fleet = "VANTREL_REPORT=" + ShellQuote(REPORT_TOOL) + " " +
                            ShellQuote(FLEET_SCRIPT) + " --project " +
                            ShellQuote((dir / "server*.vtq").string()) + " " +
                            ShellQuote((dir / "hosts").string()) + " " + ShellQuote(out);
  EXPECT_NE(RunShell(fleet).find("merged 4 projects: "), std::string::npos);
  ToolResult merged = RunTool({"--now", kNow, "--open", out, "--series"});
  ToolResult one = RunTool(
      {"--now", kNow, "--log", (dir / "*.log").string(), "--refresh", "--view", kView, "--series"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string series = one.out.substr(one.out.find("view "));
  EXPECT_EQ(merged.out.substr(merged.out.find("view ")), series);
  EXPECT_TRUE(fs::exists(dir / "site.fleet" / "joblog"));

  // Nothing new on the servers: the merged visits stay as they were.
  RunShell(fleet);
  merged = RunTool({"--now", kNow, "--open", out, "--series"});
  EXPECT_EQ(merged.out.substr(merged.out.find("view ")), series);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vt::testing
