/*
 * Runs a command line as a chain of steps on one project held in memory. Run matches each argument
 * to a branch and carries it out at once, so loads, views, filters and output see just what
 * earlier arguments set up. Text arguments are first turned into checked values by the parsers at
 * the top, which throw Error on bad input, and only then stored in the project. Results go to out_
 * and side notes to err_, with names from files or arguments escaped through TerminalText. A lock
 * on the opened project file outlives the command that took it, and Append, Save and Merge ask
 * Holds before they take or skip a lock.
 */
#include "ReportTool.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include <filesystem>

#include "AbsoluteSpan.h"
#include "Breakdown.h"
#include "CategoryArgs.h"
#include "CoreUse.h"
#include "Navigation.h"
#include "Pattern.h"
#include "ProgressMeter.h"
#include "ProjectFile.h"
#include "ProjectMerge.h"
#include "ProjectZone.h"
#include "ReplacingFile.h"
#include "Report.h"
#include "ReportHtml.h"
#include "ReportJson.h"
#include "Series.h"
#include "SeriesText.h"
#include "Summary.h"

namespace vt {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not, since it divides by 100 but not by
// 400.
bool IsRealLeapYear(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Reads count digits starting at from. It only ever clears ok and never sets it, so a caller can
// chain several calls and test ok once at the end; the value returned after a failure means
// nothing. With the four digits at most that ParseMoment asks for, v cannot overflow.
int32_t Digits(const std::string& s, size_t from, size_t count, bool& ok) {
  int32_t v = 0;
  for (size_t i = from; i < from + count; ++i) {
    // The bound is tested before the character is read, so a text that is too short clears ok
    // instead of being read past its end.
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
      ok = false;
    else
      v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Turns the empty result of ParseSpanDate into an error that names the field, FROM or TO, given in
// what.
LogTime ParseDate(const std::string& text, const std::string& what) {
  std::optional<LogTime> date = ParseSpanDate(text);
  if (!date) {
    throw Error("'" + text + "' is not a date of the form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS for " +
                what);
  }
  return *date;
}

// Serves both GROUP and PERIOD of a view. The word "dates" is missing here on purpose of the
// callers' order: ParseViewArg handles it as a PERIOD before it gets here, and as a GROUP it is
// refused.
int32_t UnitCode(const std::string& word) {
  if (word == "hours") return Hours;
  if (word == "days") return Days;
  if (word == "weeks") return Weeks;
  if (word == "months") return Months;
  if (word == "cmonths") return CalendarMonths;
  if (word == "years") return Years;
  throw Error("'" + word + "' is not a unit (hours, days, weeks, months, cmonths or years)");
}

// The options a --view takes after its five fields, each once and in any order.
struct ViewOptionFields {
  // An empty optional means the option was not given. That lets TakeViewOption notice a repeat and
  // lets AddViewArg choose the default (visits, no fold, no category).
  std::optional<Measure> count;
  std::optional<Fold> fold;
  bool compare = false;
  std::optional<std::string> cat;  // the whole cat= field
};

// Whether the field is one of the options' forms (a NAME may hold other text with ';').
bool IsViewOption(std::string_view field) {
  return field.starts_with("count=") || field.starts_with("fold=") || field == "compare" ||
         field.starts_with("cat=");
}

// Stores one field that IsViewOption has accepted. The last branch takes whatever is left as cat=,
// so a new option form needs a branch here as well as in IsViewOption, or it would be stored as a
// category.
void TakeViewOption(const std::string& field, ViewOptionFields& options) {
  auto once = [&](bool already) {
    if (already) throw Error("'" + field + "': each view option may be given once");
  };
  if (field.starts_with("count=")) {
    // The repeat is checked before the value, so a second count= is reported as a repeat even when
    // its word is wrong too.
    once(options.count.has_value());
    Measure m;
    if (!MeasureOfWord(field.substr(6), m))
      throw Error("'" + field.substr(6) +
                  "' is not a measure (visits, visitors, hits, pages or bytes)");
    options.count = m;
  } else if (field.starts_with("fold=")) {
    once(options.fold.has_value());
    const std::string word = field.substr(5);
    if (word != "hours" && word != "weekdays")
      throw Error("'" + word + "' is not a fold (hours or weekdays)");
    options.fold = word == "hours" ? Fold::HoursOfDay : Fold::Weekdays;
  } else if (field == "compare") {
    once(options.compare);
    options.compare = true;
  } else {
    // The field is kept unparsed, prefix included; AddViewArg hands it to TakeCategoryChoice
    // later.
    once(options.cat.has_value());
    options.cat = field;
  }
}

// Peels the option fields off the right end of a --view argument while the last field is one.
ViewOptionFields TakeViewOptions(std::string& text) {
  // For "N;days;weeks;-1;0;compare;count=hits" the loop takes count=hits, then compare, and stops
  // at "0", leaving "N;days;weeks;-1;0" in text. Since it stops at the first field that is no
  // option, a NAME holding ";compare" further left is not touched. Working from the right also
  // means that of two repeated options the left one is named in the error.
  ViewOptionFields options;
  for (;;) {
    const size_t semi = text.rfind(';');
    if (semi == std::string::npos) break;
    const std::string field = text.substr(semi + 1);
    if (!IsViewOption(field)) break;
    TakeViewOption(field, options);
    // Cuts the field together with its semicolon, so the next rfind finds the separator before it.
    text.resize(semi);
  }
  return options;
}

// Like a project: the old file is replaced only once the new one is whole on the disk.
void WriteWhole(const std::string& file, const std::string& text) {
  ReplacingFile out(file);
  out.Write(text);
  out.Commit();
}

}  // namespace

std::string TerminalText(std::string_view text) {
  return ControlsEscaped(text);
}

int32_t ParseInt(const std::string& text, const std::string& what) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes a minus sign but not a plus, so a leading plus is stepped over here.
  if (first != last && *first == '+') ++first;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  // Three ways to fail: no digits or a value outside 32 bits (ec), text left after the number such
  // as "12x" (end != last), and an empty text or a lone "+" (first == last).
  if (ec != std::errc() || end != last || first == last) {
    throw Error("'" + text + "' is not a valid integer value for " + what);
  }
  return value;
}

CivilTime ParseMoment(const std::string& text) {
  // The year may have 1 to 4 digits; the rest is fixed: -MM-DDTHH:MM:SS.
  size_t dash = text.find('-');
  // Everything from the first dash on is 15 characters long, so "2024-02-29T23:59:59" has its dash
  // at 4 and a length of 4 + 15 = 19. This check must come first: it keeps the fixed offsets below
  // inside the text.
  bool ok = dash != std::string::npos && dash >= 1 && dash <= 4 && text.size() == dash + 15;
  CivilTime c;
  if (ok) {
    c.year = Digits(text, 0, dash, ok);
    c.month = Digits(text, dash + 1, 2, ok);
    c.day = Digits(text, dash + 4, 2, ok);
    c.hour = Digits(text, dash + 7, 2, ok);
    c.minute = Digits(text, dash + 10, 2, ok);
    c.second = Digits(text, dash + 13, 2, ok);
    ok = ok && text[dash + 3] == '-' && text[dash + 6] == 'T' && text[dash + 9] == ':' &&
         text[dash + 12] == ':';
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Hour, minute and second need no lower bound, because Digits cannot return a negative number. A
  // leap second, 60, is refused.
  ok = ok && c.year >= 1 && c.month >= 1 && c.month <= 12 && c.day >= 1 && c.hour <= 23 &&
       c.minute <= 59 && c.second <= 59;
  // The month is used as an index only when ok still holds, that is once it is known to be 1 to
  // 12. February gets its extra day here: 29 passes for 2024 and fails for 2023.
  ok = ok && c.day <= kDays[c.month - 1] + (c.month == 2 && IsRealLeapYear(c.year) ? 1 : 0);
  if (!ok) throw Error("'" + text + "' is not a moment of the form YYYY-MM-DDTHH:MM:SS");
  return c;
}

int ParseThreads(const std::string& text) {
  // ParseInt has already refused anything that is not a whole number, so only the range is left to
  // check.
  int32_t n = ParseInt(text, "--threads");
  if (n < 1 || n > kMaxLoadThreads)
    throw Error("--threads must be from 1 to " + std::to_string(kMaxLoadThreads) + ", not " + text);
  return n;
}

// Splits from the right, because NAME may itself hold semicolons: "a;b;days;weeks;-1;0" gives the
// parts days, weeks, -1 and 0 and the name "a;b". Options must have been cut off before, as
// AddViewArg does, or they would be taken for the last fields.
AViews ParseViewArg(const std::string& text) {
  std::vector<std::string> parts;
  size_t end = text.size();
  for (int i = 0; i < 4; ++i) {
    // When the last semicolon found is the first character, end is 0 and end - 1 would wrap round
    // to the largest size_t, making rfind search the whole text again. The test for 0 ends the
    // search instead, so ";a;b;c" is refused for having too few fields.
    size_t semi = end == 0 ? std::string::npos : text.rfind(';', end - 1);
    if (semi == std::string::npos) {
      throw Error("'" + text + "' is not a view of the form NAME;GROUP;PERIOD;FROM;TO");
    }
    parts.insert(parts.begin(), text.substr(semi + 1, end - semi - 1));
    end = semi;
  }
  // Checked in the order written, so the first wrong field is the one reported.
  int32_t grouping = UnitCode(parts[0]);
  // PERIOD decides how FROM and TO are read: as dates after "dates", otherwise as whole numbers
  // counted in the period's unit.
  if (parts[1] == "dates") {
    LogTime from = ParseDate(parts[2], "FROM");
    LogTime to = ParseDate(parts[3], "TO");
    return AbsoluteView(text.substr(0, end), grouping, from, to);
  }
  int32_t period = UnitCode(parts[1]);
  int32_t from = ParseInt(parts[2], "FROM");
  int32_t to = ParseInt(parts[3], "TO");
  return RelativeView(text.substr(0, end), grouping, period, from, to);
}

// Static, so that main can print it after a UsageError without asking the tool. Run does not read
// this text: an option added to one has to be added to the other by hand.
std::string ReportTool::Usage() {
  return "usage: vantrel-report [COMMAND]...\n"
         "Runs the commands in the order given:\n"
         "  --now YYYY-MM-DDTHH:MM:SS  the moment used as now, on the project's clock\n"
         "                             (default: the computer's clock, on the project's)\n"
         "  --time-zone ZONE|as-written\n"
         "                             the project's Times: a zone of the system's database\n"
         "                             (Europe/Berlin, UTC, ...) whose wall clock every line\n"
         "                             is put on as it is read, or as the logs write them\n"
         "                             (the default). On a project with visits, from zone to\n"
         "                             zone the visits are moved; to or from as-written the\n"
         "                             logs are read again, refused if any is gone\n"
         "  --log FILE                 sets the log (a path or a shell pattern such as\n"
         "                             'access.log*') and clears any further logs\n"
         "  --add-log PATTERN          adds a further path or pattern to the log set\n"
         "  --log-file PATH            sets the log to one file, its name taken as it is\n"
         "                             (a[1].log is that file, not a pattern), clears the rest\n"
         "  --add-log-file PATH        adds one file, its name taken as it is\n"
         "  --format FORMAT            the format of the logs named after it: auto (the\n"
         "                             default), combined, vhost_combined, w3c, caddy,\n"
         "                             traefik, alb, apache:STRING, nginx:STRING or\n"
         "                             json:MAPPING\n"
         "  --host client|forwarded    which address of the logs named after it is the\n"
         "                             visitor's: the client's or X-Forwarded-For's first\n"
         "  --skipped                  each later --refresh lists, per file, the lines it\n"
         "                             skipped: FILE, REASON, COUNT, FIRST LINE NUMBER\n"
         "  --refresh                  reads what is new in the logs and prints the counters\n"
         "  --threads N                loads on N threads (default: the cores free when\n"
         "                             the load starts, at least half of them)\n"
         "  --view NAME;GROUP;PERIOD;FROM;TO[;OPTION]...\n"
         "                             adds a view (GROUP, PERIOD: hours, days, weeks,\n"
         "                             months (28 days), cmonths (calendar months), years)\n"
         "                             PERIOD dates: FROM and TO are dates YYYY-MM-DD or\n"
         "                             YYYY-MM-DDTHH:MM:SS, both included\n"
         "                             OPTION, each once: cat=CAT:all, cat=CAT:top:N or\n"
         "                             cat=CAT:bottom:N breaks it down by category CAT;\n"
         "                             count=visits|visitors|hits|pages|bytes;\n"
         "                             fold=hours|weekdays; compare (the previous span too)\n"
         "  --cat NAME;BASE;OTHERS;ELEMENT;...\n"
         "                             adds a category (BASE: domain, referer, agent, file,\n"
         "                             browser, browser:major, os, os:major, device,\n"
         "                             country, network, status, status:class;\n"
         "                             OTHERS: separate, group, ignore; ELEMENT: TEXT,\n"
         "                             TEXT=WHERE or TEXT=WHERE=BYTES)\n"
         "  --exclude-robots           leaves robots out of every later count\n"
         "  --exclude-host PATTERN     leaves the hosts matching PATTERN out\n"
         "  --own-domain NAME          referrers from NAME and its subdomains count as none\n"
         "  --series                   prints the series of every view\n"
         "  --summary                  prints the summary of every view's span: its totals\n"
         "                             and top 10 pages, referrers, hosts, browsers,\n"
         "                             systems, countries, networks, status codes and\n"
         "                             missing pages, as CAPTION<TAB>COUNT<TAB>SHARE\n"
         "  --csv FILE                 writes the series of every view to FILE as CSV\n"
         "  --html FILE                writes a report of every view to FILE as one HTML page\n"
         "  --json FILE                writes the same report as JSON to FILE (- for standard\n"
         "                             output); its schema is vantrel-report.schema.json\n"
         "  --open FILE                opens a project file in place of the current project\n"
         "  --append FILE              adds the visits of a project file to the project\n"
         "  --addresses kept|masked|hashed\n"
         "                             how later refreshes keep the visitors' addresses: as they\n"
         "                             are, masked to their network, or hashed with the secret\n"
         "  --address-secret FILE      the secret of hashed addresses (never saved in a project)\n"
         "  --merge PATTERN            adds the visits of the projects PATTERN names (a path or\n"
         "                             a shell pattern), merged on all cores\n"
         "  --save FILE                saves the project to FILE (Save As)\n"
         "  --lock-wait SECONDS        how long a later --open, --append or --save waits for\n"
         "                             another process's lock of its file (default 60)\n"
         "  --help                     prints this text\n";
}

int ReportTool::LoadThreads() const {
  // Without --threads the free cores are counted anew at each call, so two loads in one run may
  // use different numbers of threads.
  return threads_ ? *threads_ : DefaultThreads(ReadCoreUse());
}

CivilTime ReportTool::Now() const {
  // Worked out at each use and not stored, since --time-zone and --open can change the project's
  // zone between two commands. A moment given by --now is used as it stands and is not converted
  // when the zone changes.
  return now_ ? *now_ : NowInZone(clock_, project_.TimeZone);
}

// What Refresh and SetTimeZone have in common; each adds its own progress callback. The secret is
// copied at this point, so --address-secret has an effect only on loads that come after it.
RefreshOptions ReportTool::LoadOptions() const {
  RefreshOptions options;
  options.threads = LoadThreads();
  options.addresses.secret = addressSecret_;
  return options;
}

void ReportTool::PrintTimes() {
  if (!project_.TimeZone.empty()) out_ << "times: " << TerminalText(project_.TimeZone) << '\n';
}

void ReportTool::Refresh() {
  RefreshOutcome r;
  {
    // The inner block is there for the meter's destructor, which clears the line before
    // PrintRefresh writes, and also when RefreshLog throws. The callback holds a reference to the
    // meter, so options must not outlive it; declared later in the same block, it is destroyed
    // first.
    ProgressMeter meter(err_, meter_, "reading the log:");
    RefreshOptions options = LoadOptions();
    options.progress = [&meter](uint64_t done, uint64_t total, int) { meter.Show(done, total); };
    r = RefreshLog(project_, Now(), options);
  }
  PrintRefresh(r);
  // The counts are true for what was read; the failure still ends the run.
  if (!r.problems.empty()) throw ProblemsError(r.problems);
}

// Also used by SetTimeZone when the logs were read again, so both commands report a reading in the
// same lines.
void ReportTool::PrintRefresh(const RefreshOutcome& r) {
  PrintTimes();
  // With a single file the lines below say it all, so the files line appears only from two matched
  // files up.
  if (r.filesMatched > 1) {
    out_ << "files: " << r.filesRead << " read, " << r.filesUnchanged << " unchanged\n";
  }
  if (printSkipped_) PrintSkipped(r.files);
  out_ << "lines: " << r.lines.read << " read, " << r.lines.added << " added, " << r.lines.skipped
       << " skipped\n";
  if (r.lines.unzoned > 0) {
    out_ << "lines without a zone: " << r.lines.unzoned << ", taken as "
         << TerminalText(project_.TimeZone) << " time\n";
  }
  out_ << "Visits Total: " << r.counts.total << "\n"
       << "Visits Today: " << r.counts.today << "\n";
}

void ReportTool::SetTimeZone(const std::string& word) {
  // An empty zone is how the project stores "times as written", and the tests for an empty zone
  // here and in PrintTimes rely on it.
  const std::string zone = word == "as-written" ? "" : word;
  if (!zone.empty() && !KnownZone(zone)) {
    throw Error("'" + word +
                "' is not a time zone of the system's database (such as Europe/Berlin or UTC) "
                "nor as-written");
  }
  // Copied before ChangeTimeZone runs, because afterwards the project no longer holds the old zone
  // that the message about moved visits names. Now() would not do for the next value either: it
  // goes by the project's zone, which is still the old one.
  const std::string from = project_.TimeZone;
  // Visits read again are counted at now on the new zone's clock.
  const CivilTime now = now_ ? *now_ : NowInZone(clock_, zone);
  ZoneChangeOutcome changed;
  {
    // The block ends the meter before the result is printed, as in Refresh.
    ProgressMeter meter(err_, meter_, "reading the logs again:");
    RefreshOptions options = LoadOptions();
    options.progress = [&meter](uint64_t done, uint64_t total, int) { meter.Show(done, total); };
    changed = ChangeTimeZone(project_, zone, now, options);
  }
  out_ << "times: " << TerminalText(TimesText(zone));
  if (changed.change == ZoneChange::Convert)
    out_ << ", the visits moved from " << TerminalText(from) << "'s clock";
  if (changed.change == ZoneChange::ReadAgain) out_ << ", the logs read again";
  out_ << '\n';
  if (changed.readAgain) PrintRefresh(*changed.readAgain);
}

void ReportTool::PrintSkipped(const std::vector<FileSkips>& files) {
  for (const FileSkips& file : files) {
    // The number f is both the index into the tally's arrays and the value of the LineFault it
    // counts, so the two must stay in the same order. Reasons with a count of zero are left out,
    // and a file without skipped lines prints nothing.
    for (size_t f = 0; f < kLineFaults; ++f) {
      if (file.tally.count[f] == 0) continue;
      // The columns are parted by tabs. TerminalText writes a tab inside a path as an escape, so a
      // path cannot add a column.
      out_ << "skipped: " << TerminalText(file.path) << '\t' << FaultText(static_cast<LineFault>(f))
           << '\t' << file.tally.count[f] << '\t' << file.tally.firstLine[f] << '\n';
    }
  }
}

void ReportTool::SetFormatArg(const std::string& words) {
  // An empty answer means the format is fine. The check comes before the assignment, and only
  // entryFormat_ changes: logs named earlier keep the format that was copied for them.
  const std::string problem = FormatProblem(words);
  if (!problem.empty()) throw UsageError(problem);
  entryFormat_.format = words;
}

void ReportTool::SetHostArg(const std::string& word) {
  if (word == "client")
    entryFormat_.host = HostChoice::Client;
  else if (word == "forwarded")
    entryFormat_.host = HostChoice::Forwarded;
  else
    throw UsageError("'" + word + "' is not a host choice (client or forwarded)");
}

Series ReportTool::EnteredSeries(int i) {
  AViews& view = project_.Views[i];
  // Works on the project's own view, not a copy, so the restored span stays in place for the
  // EnteredPrevious call that follows.
  RestoreEnteredSpan(view);
  Series series = ViewSeries(project_, view, Compose(Now()));
  if (series.Layout().Truncated()) {
    err_ << "vantrel-report: view " << TerminalText(view.Name) << ": first " << series.Buckets()
         << " of " << series.Layout().Wanted() << " periods\n";
  }
  return series;
}

// Does not restore the entered span itself. PrintSeries and WriteCsv therefore call EnteredSeries
// for the same view first, and that order has to stay.
std::optional<Series> ReportTool::EnteredPrevious(int i) {
  return PreviousViewSeries(project_, project_.Views[i], Compose(Now()));
}

void ReportTool::PrintSeries() {
  PrintTimes();
  for (int i = 0; i < project_.ViewCount; ++i) {
    const Series series = EnteredSeries(i);
    const std::optional<Series> previous = EnteredPrevious(i);
    const AViews& view = project_.Views[i];
    const bool breakdown = BreaksDown(project_, view);
    out_ << "view " << TerminalText(view.Name) << ": " << series.Buckets() << " periods";
    if (breakdown) out_ << ", " << series.Rows() << " rows";
    // A null pointer tells SeriesTable that there is no previous span. The pointer leads into the
    // local optional and is needed only during the call.
    out_ << ViewOptionsText(view) << '\n'
         << SeriesTable(series, breakdown, previous ? &*previous : nullptr);
  }
}

void ReportTool::PrintSummaries() {
  PrintTimes();
  for (int i = 0; i < project_.ViewCount; ++i) {
    AViews& view = project_.Views[i];
    // The summary does not go through EnteredSeries, so the span is restored here, before
    // SummarizeSpan reads the view.
    RestoreEnteredSpan(view);
    const SpanSummary s =
        SummarizeSpan(view, project_.VisitTree, Compose(Now()), project_.Exclude, project_.Pages);
    const std::string head = "summary " + TerminalText(view.Name) + ": ";
    // Totals have no share, and the "-" in its place keeps three columns in every row.
    out_ << head << "totals\n"
         << "Visits\t" << s.visits << "\t-\nVisitors\t" << s.visitors << "\t-\nHits\t" << s.hits
         << "\t-\nPages\t" << s.pages << "\t-\nBytes\t" << s.bytes << "\t-\nRobots left out\t"
         << s.robotsLeftOut << "\t-\n";
    for (const SummaryTable& t : s.tables) {
      out_ << head << t.word << '\n';
      // The note goes to err_, so that a script reading the tables from out_ meets nothing but
      // table rows and headings.
      if (!t.note.empty()) err_ << "vantrel-report: " << head << t.word << ": " << t.note << '\n';
      for (const SummaryRow& r : t.rows) {
        char share[32];
        // The share is a fraction of 1: 0.256 is printed as 25.6%.
        std::snprintf(share, sizeof share, "%.1f%%", r.share * 100);
        out_ << TerminalText(r.caption) << '\t' << r.count << '\t' << share << '\n';
      }
    }
  }
}

void ReportTool::WriteCsv(const std::string& file) {
  // Whether any view compares must be known before the header is made. The same flag then goes to
  // the lines of every view, so one comparing view sets the shape of the whole file; a view that
  // does not compare passes a null previous series.
  bool compares = false;
  for (int i = 0; i < project_.ViewCount; ++i) compares = compares || project_.Views[i].Compare;
  std::string text = CsvHeader(compares, project_.TimeZone);
  for (int i = 0; i < project_.ViewCount; ++i) {
    const Series series = EnteredSeries(i);
    const std::optional<Series> previous = EnteredPrevious(i);
    text += CsvLines(project_.Views[i].Name, series, compares, previous ? &*previous : nullptr);
  }
  // The text is complete before the file is touched, so an error in a later view leaves an
  // existing file as it was.
  WriteWhole(file, text);
}

std::string ReportTool::EntryFromHere(const std::string& entry) const {
  // Depends on the project file name at the moment of the call, so --open belongs before the --log
  // options that are meant for that project.
  return RebasedEntry(entry, "", project_.ProjectFileName);
}

void ReportTool::WriteReport(const std::string& file, const std::string& text) {
  // No "wrote" line follows in this case, since it would end up inside the report's own text.
  if (file == "-") {
    out_ << text;
    return;
  }
  WriteWhole(file, text);
  out_ << "wrote " << TerminalText(file) << "\n";
}

bool ReportTool::Holds(const std::string& file) const {
  // Compares absolute paths with the dots worked out, so the spelling does not matter: in the
  // folder /data, "p", "./p" and "x/../p" all become /data/p. It is a comparison of text, with
  // links not followed. Without a lock the answer is false for every file.
  return lock_ && lock_->Project() == std::filesystem::absolute(file).lexically_normal().string();
}

void ReportTool::Open(const std::string& file) {
  // The former lock is given up first, so that opening the same file again does not ask for a lock
  // this tool still holds.
  lock_.reset();
  // Kept in a local until the project is loaded. If OpenProject throws, this lock is released on
  // the way out and lock_ stays empty.
  auto lock = std::make_unique<ProjectLock>(file, lockWait_);
  OpenProject(project_, file, LoadThreads());
  lock_ = std::move(lock);
  VisitTally t = TallyVisits(project_.VisitTree);
  out_ << "opened " << TerminalText(file) << ": " << project_.ViewCount << " views, "
       << project_.CatCount << " categories, " << t.visits << " visits, " << t.hits << " hits\n";
  PrintTimes();
}

void ReportTool::Append(const std::string& file) {
  AppendOutcome appended;
  {
    std::unique_ptr<ProjectLock> reading;
    // The file's lock is taken only when the tool does not hold it already, and the block releases
    // it as soon as the visits are in, before anything is printed.
    if (!Holds(file)) reading = std::make_unique<ProjectLock>(file, lockWait_);
    appended = AppendProject(project_, file, LoadThreads());
  }
  // Counts the whole project after the append, not just what the file brought in. Merge reports
  // its totals in the same way.
  VisitTally t = TallyVisits(project_.VisitTree);
  out_ << "appended " << TerminalText(file) << ": " << t.visits << " visits, " << t.hits
       << " hits\n";
  if (!appended.zoneNote.empty())
    err_ << "vantrel-report: " << TerminalText(appended.zoneNote) << '\n';
}

// The lock held since --open covers a save to the same file and ends with it; a save elsewhere
// takes that file's lock while it writes.
void ReportTool::Save(const std::string& file) {
  if (Holds(file)) {
    SaveProjectAs(project_, file, LoadThreads());
    // Released only after the save has succeeded; if SaveProjectAs throws, the lock is still held
    // and the save can be tried again under it.
    lock_.reset();
  } else {
    // The lock of the opened file, if there is one, stays in lock_ during and after this save.
    ProjectLock saving(file, lockWait_);
    SaveProjectAs(project_, file, LoadThreads());
  }
  out_ << "saved " << TerminalText(file) << "\n";
}

// The project file the tool holds open is left out: its visits are all in the project already.
void ReportTool::Merge(const std::string& pattern) {
  // ProjectsOf gives back a list that nobody else uses, so its strings can be moved out while the
  // held file is passed over.
  std::vector<std::string> files;
  for (std::string& file : ProjectsOf(pattern))
    if (!Holds(file)) files.push_back(std::move(file));
  MergeOptions options;
  options.threads = LoadThreads();
  // No lock is taken here for the files; MergeProjects gets the waiting time instead.
  options.lockWait = lockWait_;
  MergeOutcome merged = MergeProjects(project_, files, options);
  VisitTally t = TallyVisits(project_.VisitTree);
  out_ << "merged " << merged.files << " projects: " << t.visits << " visits, " << t.hits
       << " hits\n";
  for (const std::string& note : merged.zoneNotes)
    err_ << "vantrel-report: " << TerminalText(note) << '\n';
}

void ReportTool::AddViewArg(std::string text) {
  // Must come before ParseViewArg, which expects the text to end with TO. The text is passed by
  // value because the options are cut off it here.
  ViewOptionFields options = TakeViewOptions(text);
  std::optional<CategoryChoice> choice;
  if (options.cat) {
    // TakeViewOptions removed the semicolon in front of the field; it is put back for
    // TakeCategoryChoice.
    std::string field = ";" + *options.cat;
    choice = TakeCategoryChoice(field);
  }
  AViews view = ParseViewArg(text);
  view.Count = options.count.value_or(Measure::Visits);
  view.FoldBy = options.fold.value_or(Fold::None);
  view.Compare = options.compare;
  // Checked once both the grouping and the fold are known, as neither can be judged alone.
  // Everything that can be refused is tested before AddView, so a bad argument adds no view.
  if (const std::string problem = FoldProblem(view.Grouping, view.FoldBy); !problem.empty())
    throw Error("view '" + view.Name + "': " + problem);
  if (choice) {
    // The view stores the category's index and not its name, so --cat has to come before the
    // --view that uses it.
    int32_t cat = FindCategory(project_, choice->name);
    if (cat < 0) throw Error("there is no category named '" + choice->name + "'");
    view.UseCat = true;
    view.Category = cat;
    view.WhichEles = choice->which;
    view.HowMany = choice->howMany;
  }
  AddView(project_, view);
}

void ReportTool::AddCategoryArg(const std::string& text) {
  ACats cat;
  ParseCategoryArg(text, cat);
  // Views look a category up by name, so a second one with the same name is refused. FindCategory
  // answers with a negative number when there is none.
  if (FindCategory(project_, cat.Name) >= 0) {
    throw Error("a category named '" + cat.Name + "' is already defined");
  }
  AddCategory(project_, cat);
}

// Each command takes effect as soon as it is reached. When a later argument fails, what earlier
// ones printed or wrote to files remains.
int ReportTool::Run(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, and the loop's own ++i then steps past it: for "--csv out.csv" at 0
    // and 1, the next option is read at 2. It must be called exactly once per option. The next
    // argument is taken whatever it looks like, even if it starts with dashes.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--help") {
      out_ << Usage();
    } else if (a == "--now") {
      now_ = ParseMoment(value());
    } else if (a == "--time-zone") {
      SetTimeZone(value());
    } else if (a == "--log" || a == "--log-file") {
      project_.LogFileName = EntryFromHere(value());
      project_.MoreLogFiles.clear();
      project_.LiteralLogPaths.clear();
      // The literal set holds the rebased entry, the same text as in LogFileName, so that the two
      // can be matched later; the text as typed may differ from it.
      if (a == "--log-file") project_.LiteralLogPaths.insert(project_.LogFileName);
      // Leaves a single format, at index 0, for the main log, matching the cleared list of further
      // logs.
      project_.LogFormats = {entryFormat_};
    } else if (a == "--add-log" || a == "--add-log-file") {
      project_.MoreLogFiles.push_back(EntryFromHere(value()));
      // Called after push_back, so the size is the new entry's index in the formats: the first
      // further log gets 1, next to the main log at 0.
      SetEntryFormat(project_, project_.MoreLogFiles.size(), entryFormat_);
      if (a == "--add-log-file") project_.LiteralLogPaths.insert(project_.MoreLogFiles.back());
    } else if (a == "--format") {
      SetFormatArg(value());
    } else if (a == "--host") {
      SetHostArg(value());
    } else if (a == "--skipped") {
      printSkipped_ = true;
    } else if (a == "--refresh") {
      Refresh();
    } else if (a == "--threads") {
      threads_ = ParseThreads(value());
    } else if (a == "--view") {
      AddViewArg(value());
    } else if (a == "--cat") {
      AddCategoryArg(value());
    } else if (a == "--exclude-robots") {
      project_.Exclude.LeaveOutRobots = true;
      project_.Exclude.RobotsByRules = true;
    } else if (a == "--exclude-host") {
      const std::string& host = value();
      // The pattern is checked before it is stored, so a faulty one never reaches the project's
      // exclusions.
      if (std::string fault = HostPatternFault(host); !fault.empty()) throw Error(fault);
      project_.Exclude.ExcludedHosts.push_back(host);
    } else if (a == "--own-domain") {
      project_.Exclude.OwnDomains.push_back(value());
    } else if (a == "--series") {
      PrintSeries();
    } else if (a == "--summary") {
      PrintSummaries();
    } else if (a == "--csv") {
      // WriteCsv has no case for "-", which is an ordinary file name here, unlike with --html and
      // --json.
      const std::string& file = value();
      WriteCsv(file);
      out_ << "wrote " << TerminalText(file) << "\n";
    } else if (a == "--html") {
      const std::string& file = value();
      WriteReport(file, ReportHtml(BuildReport(project_, Now())));
    } else if (a == "--json") {
      const std::string& file = value();
      WriteReport(file, ReportJson(BuildReport(project_, Now())));
    } else if (a == "--open") {
      Open(value());
    } else if (a == "--append") {
      Append(value());
    } else if (a == "--save") {
      Save(value());
    } else if (a == "--addresses") {
      const std::string& text = value();
      std::optional<AddressMode> mode = ParseAddressMode(text);
      if (!mode) throw Error("'" + text + "' is not an address handling (kept, masked or hashed)");
      // Visits read one way would not join those read the other.
      if (*mode != project_.Addresses && !project_.VisitTree.empty()) {
        throw Error("the project holds visits with addresses " +
                    std::string(AddressModeName(project_.Addresses)) +
                    "; --addresses changes only a project without visits");
      }
      project_.Addresses = *mode;
    } else if (a == "--address-secret") {
      addressSecret_ = ReadAddressSecret(value());
    } else if (a == "--merge") {
      Merge(value());
    } else if (a == "--lock-wait") {
      const std::string& text = value();
      int32_t seconds = ParseInt(text, "--lock-wait");
      if (seconds < 0 || seconds > 86400)
        throw Error("--lock-wait must be from 0 to 86400 seconds, not " + text);
      // Stored in milliseconds, so 60 becomes 60000. It holds for the commands after this one; 0
      // asks for no waiting.
      lockWait_ = std::chrono::seconds(seconds);
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  // Failure is never reported through this value. It leaves as an exception, which main turns into
  // exit status 1 or 2.
  return 0;
}

}  // namespace vt
