// Texts from files and arguments reach the terminal harmlessly: control characters in view
// names, file names and messages are written as \xNN, never as the bytes a terminal acts on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

namespace fs = std::filesystem;

bool HasControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80)
      return true;
  }
  return false;
}

TEST(ReportEscapes, ControlCharactersInNamesAndMessagesArePrintedEscaped) {
  fs::path dir = fs::temp_directory_path() / ("vantrel-escape-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string evil =
      "T\x1b]0;owned\x07\x7f\xc2\x9b"
      "2J\r";
  const std::string shown = "T\\x1b]0;owned\\x07\\x7f\\xc2\\x9b2J\\x0d";
  const std::string project = (dir / ("p" + evil + ".vtq")).string();
  ToolResult saved = RunTool({"--now", "2026-12-22T12:00:00", "--view", evil + ";days;days;1;0",
                              "--series", "--save", project});
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_FALSE(HasControl(saved.out)) << saved.out;
  EXPECT_NE(saved.out.find("view " + shown + ": 2 periods\n"), std::string::npos) << saved.out;
  EXPECT_NE(saved.out.find("saved " + (dir / ("p" + shown + ".vtq")).string() + "\n"),
            std::string::npos)
      << saved.out;

  // The name comes back from the project file, and a message quotes a file name.
  ToolResult opened = RunTool({"--open", project, "--series", "--open", project + "\x1b[0m"});
  EXPECT_EQ(opened.status, 1);
  EXPECT_FALSE(HasControl(opened.out)) << opened.out;
  EXPECT_NE(opened.out.find("view " + shown + ":"), std::string::npos) << opened.out;
  EXPECT_FALSE(HasControl(opened.err)) << opened.err;
  EXPECT_NE(opened.err.find(".vtq\\x1b[0m\""), std::string::npos) << opened.err;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vt::testing
