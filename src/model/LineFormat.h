// LineFormat: the one door through which a line of a log becomes the fields a visit needs. Each
// layout of line a log may be written in is one implementation of it, in a file of its own, named
// by a line of the table in LineFormats.cpp. The loader, the visit index, the sharded load and
// AVisits(line) take the fields alone: none of them knows where in a line a field stands.
#pragma once

#include <cstdint>
#include <string_view>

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
};
// A few words for a message: "too long", "too few fields", ...
const char* FaultText(LineFault fault);

// The fields of one line, as views into the line: a load on several threads keeps them, beside
// the lines, until the shard of their host takes them in. With a fault they hold what could be
// read anyway: AVisits(line) makes a visit of any text.
struct LineFields {
  std::string_view host, request, referrer, agent;
  LineTime time;
  int32_t status = 0, bytes = 0;
  LineFault fault = LineFault::None;

  bool IsRequest() const { return fault == LineFault::None; }
};

class LineFormat {
 public:
  virtual ~LineFormat() = default;
  // The name a user gives it by ("combined").
  virtual std::string_view Name() const = 0;
  // Reads a line (without its line end). Several threads of a load read at once: a format keeps
  // no state of its own between lines.
  virtual LineFields Read(std::string_view line) const = 0;
};

// The format of a log that names none: the first of the table, the one every older project's
// logs are read in.
const LineFormat& DefaultLineFormat();
// The format of that name, or nullptr.
const LineFormat* FindLineFormat(std::string_view name);

}  // namespace vt
