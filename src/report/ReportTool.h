// The commands of the report tool, run in argument order against one project.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Error.h"
#include "Project.h"
#include "ProjectLock.h"
#include "Series.h"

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
// The thread count of --threads: 1 to kMaxLoadThreads.
int ParseThreads(const std::string& text);
// Parses "NAME;GROUP;PERIOD;FROM;TO" into a view as the view editor's New and OK would store it.
AViews ParseViewArg(const std::string& text);
// The text with its control characters (C0, DEL and the C1 range in UTF-8) written as \xNN, for
// names and other texts from files on their way to a terminal, where they could steer it.
std::string TerminalText(std::string_view text);

class ReportTool {
 public:
  // Results go to `out`; notes that leave the results' format alone (a series cut short) to `err`.
  // `clock` is this computer's local time; "now" is its moment on the project's clock, unless
  // --now names one.
  ReportTool(std::ostream& out, const CivilTime& clock, std::ostream& err)
      : out_(out), err_(err), clock_(clock) {}
  // Runs every command; returns the exit status. Throws Error (exit 1) or UsageError (exit 2).
  int Run(const std::vector<std::string>& args);
  static std::string Usage();
  // Whether --refresh shows a progress meter on `err` (meant for a terminal only).
  void ShowProgressMeter(bool on) { meter_ = on; }

 private:
  void Refresh();
  // The lines of a Refresh's outcome: files, skipped lines, lines, those without a zone, counts.
  void PrintRefresh(const RefreshOutcome& r);
  RefreshOptions LoadOptions() const;
  // --time-zone: changes the project's Times as ChangeTimeZone does.
  void SetTimeZone(const std::string& word);
  // "times: ZONE" when the project's times are on a zone's clock; nothing as written.
  void PrintTimes();
  // The moment counted as now (see the constructor).
  CivilTime Now() const;
  // The series of view i over its entered span; says on err_ when the span was cut short.
  Series EnteredSeries(int i);
  // The previous span's series of view i, when it compares.
  std::optional<Series> EnteredPrevious(int i);
  void PrintSeries();
  void PrintSummaries();
  void AddViewArg(std::string text);
  void SetFormatArg(const std::string& words);
  void SetHostArg(const std::string& word);
  void PrintSkipped(const std::vector<FileSkips>& files);
  void AddCategoryArg(const std::string& text);
  void WriteCsv(const std::string& file);
  // A log path or pattern given on the command line names a file from the current folder; the
  // project keeps it relative to its own file's folder, where it is resolved.
  std::string EntryFromHere(const std::string& entry) const;
  // The report's text to the file, or to the results for "-".
  void WriteReport(const std::string& file, const std::string& text);
  void Open(const std::string& file);
  void Append(const std::string& file);
  void Save(const std::string& file);
  void Merge(const std::string& pattern);
  // Whether the lock the tool holds since its --open is the lock of `file`.
  bool Holds(const std::string& file) const;

  std::ostream& out_;
  std::ostream& err_;
  CivilTime clock_;
  std::optional<CivilTime> now_;  // of --now, on the project's clock
  // The threads of a load: --threads's, or none for the cores free when each load starts.
  std::optional<int> threads_;
  int LoadThreads() const;
  // The format given to the entries that --log and --add-log name from here on.
  LogEntryFormat entryFormat_;
  bool printSkipped_ = false;  // --skipped: each Refresh lists its skipped lines by file
  Project project_;
  bool meter_ = false;
  // The lock of the project file opened last, held until it is saved (see ProjectLock).
  std::unique_ptr<ProjectLock> lock_;
  std::chrono::milliseconds lockWait_ = kToolLockWait;
  std::string addressSecret_;  // of --address-secret; never kept in the project
};

}  // namespace vt
