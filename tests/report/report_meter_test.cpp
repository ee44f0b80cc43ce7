// The progress meter of --refresh: on a terminal, one line redrawn in place and cleared at the
// end; anywhere else, nothing.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

// Runs the tool with its standard error on a new terminal and its output thrown away; returns
// what the terminal got.
std::string RunOnATerminal(const std::vector<std::string>& args) {
  int terminal = -1;
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv{const_cast<char*>(REPORT_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(REPORT_TOOL, argv.data());
    ::_exit(127);
  }
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed its side
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got;
}

class ReportMeter : public ::testing::Test {
 protected:
  ReportMeter() : dir_(fs::temp_directory_path() / ("vantrel-meter-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    std::ofstream out(log());
    for (int i = 0; i < 40000; ++i) {  // a few read blocks
      out << "10.0." << i % 200 << ".1 - - [22/Dec/2026:09:00:00 +0000] \"GET /" << i
          << " HTTP/1.1\" 200 5 \"-\" \"Agent\"\n";
    }
  }
  ~ReportMeter() override { fs::remove_all(dir_); }
  std::string log() const { return (dir_ / "access.log").string(); }

  fs::path dir_;
};

TEST_F(ReportMeter, ATerminalSeesOneLineRedrawnThenCleared) {
  std::string terminal =
      RunOnATerminal({"--now", "2026-12-22T12:00:00", "--log", log(), "--refresh"});
  EXPECT_NE(terminal.find("\rreading the log: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("100.0%"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\n'), std::string::npos) << "the meter never leaves its line";
  ASSERT_GE(terminal.size(), 4u);
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1b[K") << "the line is cleared at the end";
}

TEST_F(ReportMeter, StandardErrorThatIsNoTerminalGetsNothing) {
  ToolResult r = RunTool({"--now", "2026-12-22T12:00:00", "--log", log(), "--refresh"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("lines: 40000 read", 0), 0u) << r.out;
}

}  // namespace
}  // namespace vt::testing
