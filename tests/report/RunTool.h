// Runs the built report tool with arguments and collects its exit status and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vt::testing {

// Runs the tool through the shell and returns what it printed, with -1 as the status when there is
// no exit code to report.
struct ToolResult {
  int status = -1;
  std::string out, err;
};

inline std::string ShellQuote(const std::string& s) {
  // Inside single quotes a quote cannot be escaped, so it is closed, escaped and reopened: a'b
  // becomes 'a'\''b'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline ToolResult RunTool(const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  // popen captures one stream, so standard error goes to a file. Its name is the same for each
  // call in a process, so calls must not overlap.
  fs::path errFile = fs::temp_directory_path() / ("vantrel-report-err-" + std::to_string(getpid()));
  std::string command = ShellQuote(REPORT_TOOL);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>" + ShellQuote(errFile.string());
  ToolResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[65536];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
  // Waits for the command to end, so the error file is complete before it is read.
  int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  fs::remove(errFile);
  return r;
}

}  // namespace vt::testing
