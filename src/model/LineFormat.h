// LineFormat: the one door through which a line of a log becomes the fields a visit needs. Each
// layout of line a log may be written in is one implementation of it, in a file of its own, named
// by a line of the table in LineFormats.cpp. The loader, the visit index, the sharded load and
// AVisits(line) take the fields alone: none of them knows where in a line a field stands.
//
// A format is made from the words a user gives (MakeLineFormat): a preset's name, or a format
// string of a server's own ("apache:...", "nginx:...", "json:..."). A format may take directive
// lines (lines that begin with "#"), which change how the lines after them read (the columns of a
// W3C log): a file is read through a LineReading, which keeps the format in effect.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LineScratch.h"
#include "LogTime.h"

namespace vt {

// What a line says of the clock its time was written on. The time itself is always the wall
// clock the line shows, and is used unchanged; the rest is kept beside it so that a time can
// later be put on another clock.
enum class TimeBasis : uint8_t {
  Unsaid,  // nothing is known of the zone (or the format does not read it)
  Offset,  // the wall clock of a zone `offsetSeconds` east of UTC
  Utc,     // UTC itself (a UTC stamp, an epoch time)
};

struct LineTime {
  LogTime clock;  // the wall-clock time as the line writes it
  TimeBasis basis = TimeBasis::Unsaid;
  int32_t offsetSeconds = 0;  // with TimeBasis::Offset
};

// Why a line gives no visit (None: it does).
enum class LineFault : uint8_t {
  None,
  TooLong,       // more raw bytes than a line may have: it is not read at all
  TooFewFields,  // fewer fields than a request has
  NoDate,        // the time is not a date of the format's layout
  BadDate,       // a date the calendar does not have (31 April, hour 25)
  NoHost,        // the host field is missing or empty
  NotJson,       // a JSON format's line that is not a JSON object
  NoColumns,     // a W3C line before any #Fields: directive
  Unfit,         // the line does not follow the format's layout
  Directive,     // a directive line: neither a request nor skipped, not counted at all
};
inline constexpr size_t kLineFaults = 10;
// A few words for a message: "too long", "too few fields", ...
const char* FaultText(LineFault fault);

// The fields of one line, as views into the line or into the scratch it was read with: a load on
// several threads keeps them, beside the lines and the scratch, until the shard of their host
// takes them in. With a fault they hold what could be read anyway: AVisits(line) makes a visit
// of any text.
struct LineFields {
  std::string_view host, request, referrer, agent;
  LineTime time;
  int32_t status = 0, bytes = 0;
  LineFault fault = LineFault::None;

  bool IsRequest() const { return fault == LineFault::None; }
};

// Which address of a line is the visitor's, where a format has both.
enum class HostChoice : uint8_t {
  Client,     // the address that connected
  Forwarded,  // the first address of X-Forwarded-For (the client's when the line has none)
};

class LineFormat;
using LineFormatPtr = std::shared_ptr<const LineFormat>;

class LineFormat {
 public:
  virtual ~LineFormat() = default;
  // The words a user gives it by ("combined", "apache:%h %l %u %t ...").
  virtual std::string_view Name() const = 0;
  // Reads a line (without its line end). Texts the format makes (joined or unescaped) go to
  // `scratch`. Several threads of a load read at once: a format keeps no state between lines.
  virtual LineFields Read(std::string_view line, LineScratch& scratch) const = 0;
  // The same with a scratch of the calling thread's that the next such call reuses.
  LineFields Read(std::string_view line) const;

  // Whether HostOf finds a line's host without reading the rest of the line: a load on several
  // threads then deals the lines out by host and reads each whole on its host's thread.
  virtual bool FindsHostAlone() const { return false; }
  // The host Read(line) gives, for a format that FindsHostAlone (else the empty text).
  virtual std::string_view HostOf(std::string_view line) const;

  // Whether lines beginning with "#" are directives to this format.
  bool TakesDirectives() const { return takesDirectives_; }
  // The format that the lines after the directive `line` are read in (this one when it changes
  // nothing). Only for a format that takes directives.
  virtual LineFormatPtr AfterDirective(std::string_view line) const;

 protected:
  LineFormat() = default;
  explicit LineFormat(bool takesDirectives) : takesDirectives_(takesDirectives) {}

 private:
  bool takesDirectives_ = false;
};

// The reading of one file's lines in their order: it holds the format in effect, which the
// file's directive lines may change. Copies read on from where the copy was made.
class LineReading {
 public:
  explicit LineReading(LineFormatPtr format) : format_(std::move(format)) {}

  LineFields Read(std::string_view line, LineScratch& scratch) {
    if (format_->TakesDirectives() && !line.empty() && line[0] == '#') return Directive(line);
    return format_->Read(line, scratch);
  }
  // Takes a directive line (the format changes, nothing is read from it).
  LineFields Directive(std::string_view line);
  const LineFormatPtr& Format() const { return format_; }
  // The last directive line that changed the format (empty when none did): a reading that
  // goes on later from the same place starts by taking it again.
  const std::string& LastDirective() const { return directive_; }

 private:
  LineFormatPtr format_;
  std::string directive_;
};

// How many of a file's lines were skipped for each reason, and the number of the first of each
// (lines count from 1, directives too; empty lines, which the line rules ignore, do not count:
// the LF of a pair CR LF that a block boundary splits ends one, which no editor shows).
struct SkipTally {
  int64_t lines = 0;  // lines passed so far
  std::array<int64_t, kLineFaults> count{};
  std::array<int64_t, kLineFaults> firstLine{};  // 0 while none

  // Counts the next line, which had `fault`.
  void Note(LineFault fault) {
    ++lines;
    NoteAt(lines, fault);
  }
  // Counts the fault of line `line` (of lines counted elsewhere), in any order of lines.
  void NoteAt(int64_t line, LineFault fault) {
    if (fault == LineFault::None || fault == LineFault::Directive) return;
    const size_t f = static_cast<size_t>(fault);
    if (count[f]++ == 0 || line < firstLine[f]) firstLine[f] = line;
  }
  // Adds the faults of `other`, noted of some of these same lines.
  void Merge(const SkipTally& other);
  // The lines of `later` follow these.
  void Append(const SkipTally& later);
  int64_t Skipped() const;
  // The reason most lines were skipped for (None when none was).
  LineFault Commonest() const;
};

// The format of a log that names none: the first of the table, the one every older project's
// logs are read in.
const LineFormat& DefaultLineFormat();
// The preset of that name, or nullptr.
const LineFormat* FindLineFormat(std::string_view name);
// The names of the presets in their order (the order detection prefers on a tie).
std::vector<std::string_view> PresetNames();
// The format that `words` name: a preset's name, or "apache:STRING", "nginx:STRING",
// "json:MAPPING", with `host` chosen where the format has both addresses. Throws vt::Error with a
// message naming what is wrong in the words. "auto" is no format: see DetectLineFormat.
LineFormatPtr MakeLineFormat(std::string_view words, HostChoice host = HostChoice::Client);

// The words that mean "choose each file's format from its first lines".
inline constexpr std::string_view kAutoFormat = "auto";
// Whether `words` name a format (or auto); an empty string when they do, else why not.
std::string FormatProblem(std::string_view words);

}  // namespace vt
