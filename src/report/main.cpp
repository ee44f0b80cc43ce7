// vantrel-report: a headless front to the program's commands, for scripts, large logs on servers
// and tests. Its arguments are commands, run in the order given.
#include <unistd.h>

#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Error.h"
#include "FixedPool.h"
#include "ReportTool.h"

namespace {

vt::CivilTime LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Freeing millions of records at exit would only delay the end of the process, which hands all
  // its memory back at once; so the tool is not destroyed, except where a leak checker watches.
  auto* tool = new vt::ReportTool(std::cout, LocalNow(), std::cerr);
  tool->ShowProgressMeter(::isatty(STDERR_FILENO) == 1);
#ifdef VT_LEAK_CHECKED
  std::unique_ptr<vt::ReportTool> owner(tool);
#endif
  try {
    int status = tool->Run(args);
    std::cout.flush();
    return status;
  } catch (const vt::UsageError& e) {
    std::cerr << "vantrel-report: " << vt::TerminalText(e.what()) << "\n"
              << vt::ReportTool::Usage();
    return 2;
  } catch (const vt::Error& e) {
    std::cout.flush();
    // Messages quote file names and texts from files, which may hold control characters. A
    // script's log reads every problem of a long list, a line each.
    if (e.Details().empty()) {
      std::cerr << "vantrel-report: " << vt::TerminalText(e.what()) << "\n";
      return 1;
    }
    std::istringstream lines(e.Details());
    for (std::string line; std::getline(lines, line);)
      std::cerr << "vantrel-report: " << vt::TerminalText(line) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vantrel-report: " << vt::TerminalText(e.what()) << "\n";
    return 1;
  }
}
