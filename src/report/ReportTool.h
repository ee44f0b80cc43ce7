// The commands of the report tool, run in argument order against one project.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Error.h"
#include "Project.h"

namespace vt {

// An unknown option or a missing value: the caller prints the usage and exits with 2.
class UsageError : public Error {
 public:
  using Error::Error;
};

// A decimal integer as the view editor accepts it: optional sign, digits, 32-bit range; the
// error names the field (`what`).
int32_t ParseInt(const std::string& text, const std::string& what);
// Parses "YYYY-MM-DDTHH:MM:SS", a real calendar moment of the years 1 to 9999.
CivilTime ParseMoment(const std::string& text);
// Parses "NAME;GROUP;PERIOD;FROM;TO" into a view as the view editor's New and OK would store it.
AViews ParseViewSpec(const std::string& text);
// A bucket start as "YYYY-MM-DD HH:MM:SS" on the program's calendar.
std::string FormatMoment(LogTime t);

class ReportTool {
 public:
  ReportTool(std::ostream& out, const CivilTime& now) : out_(out), now_(now) {}
  // Runs every command; returns the exit status. Throws Error (exit 1) or UsageError (exit 2).
  int Run(const std::vector<std::string>& args);
  static std::string Usage();

 private:
  void PrintSeries();
  void AddViewSpec(std::string text);
  void AddCategorySpec(const std::string& text);

  std::ostream& out_;
  CivilTime now_;
  Project project_;
};

}  // namespace vt
