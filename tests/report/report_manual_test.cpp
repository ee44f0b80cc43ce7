// The manual page keeps up with the tool: every command the usage text lists has its entry.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "RunTool.h"

namespace vt::testing {
namespace {

TEST(ReportManual, DescribesEveryCommandOfTheUsageText) {
  const ToolResult help = RunTool({"--help"});
  ASSERT_EQ(help.status, 0);
  std::ifstream in(REPORT_MANUAL);
  ASSERT_TRUE(in) << REPORT_MANUAL;
  std::stringstream manual;
  manual << in.rdbuf();

  const std::regex command(R"(^  --([a-z-]+))", std::regex::multiline);
  int commands = 0;
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), command), end; it != end; ++it) {
    ++commands;
    const std::string name = (*it)[1];
    // Roff writes each hyphen of an option as "\-"; entries open with .B or .BI.
    std::string roff = "\\-\\-";
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool listed = manual.str().find(".B " + roff + "\n") != std::string::npos ||
                        manual.str().find(".BI " + roff + " ") != std::string::npos;
    EXPECT_TRUE(listed) << "--" << name << " has no entry in " << REPORT_MANUAL;
  }
  EXPECT_GE(commands, 9);
}

}  // namespace
}  // namespace vt::testing
