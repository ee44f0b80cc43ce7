// The table of line formats: a new format is a file of its own and a line here.
#include <algorithm>
#include <optional>

#include "CombinedFormat.h"
#include "Error.h"
#include "JsonFormat.h"
#include "LayoutFormat.h"
#include "LineFormat.h"
#include "W3cFormat.h"

namespace vt {
namespace {

// Turns the words a user gives for a log format into a shared reader object, and holds the shared
// parts of line reading and skip counting. Words are matched against the preset table first, then
// against the prefixes that carry a string of the user's own; anything else throws. Presets that
// read the client's address are built once and shared, so the default, lookup by name and
// MakeLineFormat hand out the same objects.
constexpr std::string_view kVhostCombined =
    "%v:%p %h %l %u %t \"%r\" %>s %O \"%{Referer}i\" \"%{User-Agent}i\"";

// `make` is a plain function pointer, so the table's lambdas can capture nothing. The combined
// entry wraps an existing object with a deleter that does nothing, because the pointer does not
// own it.
struct Preset {
  std::string_view name;
  LineFormatPtr (*make)(HostChoice host);
};

// In the order detection prefers on a tie; the first is the default.
const Preset kPresets[] = {
    {"combined",
     [](HostChoice) { return LineFormatPtr(&CombinedFormat(), [](const LineFormat*) {}); }},
    {"vhost_combined",
     [](HostChoice h) {
       return MakeLayoutFormat("vhost_combined", ApacheLayout(kVhostCombined), h);
     }},
    {"w3c", [](HostChoice h) { return MakeW3cFormat(h); }},
    {"caddy", [](HostChoice h) { return MakeJsonFormat("caddy", kCaddyMapping, h); }},
    {"traefik", [](HostChoice h) { return MakeJsonFormat("traefik", kTraefikMapping, h); }},
    {"alb", [](HostChoice h) { return MakeLayoutFormat("alb", AlbLayout(), h); }},
};
constexpr size_t kPresetCount = sizeof kPresets / sizeof kPresets[0];

// Each preset reading the client's address, made once.
const LineFormatPtr& ClientPreset(size_t i) {
  // The first call builds the whole table, and C++ lets one thread do so while others wait.
  // Indexes match kPresets.
  static const auto made = [] {
    std::vector<LineFormatPtr> all;
    for (const Preset& p : kPresets) all.push_back(p.make(HostChoice::Client));
    return all;
  }();
  return made[i];
}

// Written by hand for the error message, so a new preset must be added here too.
const char* const kFormatList =
    "auto, combined, vhost_combined, w3c, caddy, traefik, alb, apache:STRING, nginx:STRING or "
    "json:MAPPING";

}  // namespace

// Clearing the scratch ends the life of any made texts in fields this thread got from its previous
// call.
LineFields LineFormat::Read(std::string_view line) const {
  thread_local LineScratch scratch;
  scratch.Clear();
  return Read(line, scratch);
}

std::string_view LineFormat::HostOf(std::string_view) const {
  return {};
}

LineFormatPtr LineFormat::AfterDirective(std::string_view) const {
  return nullptr;
}

LineFields LineReading::Directive(std::string_view line) {
  // A null result keeps both the current format and the remembered directive.
  if (LineFormatPtr next = format_->AfterDirective(line)) {
    format_ = std::move(next);
    directive_.assign(line);
  }
  LineFields fields;
  fields.fault = LineFault::Directive;
  return fields;
}

const LineFormat& DefaultLineFormat() {
  return *ClientPreset(0);
}

const LineFormat* FindLineFormat(std::string_view name) {
  for (size_t i = 0; i < kPresetCount; ++i)
    if (kPresets[i].name == name) return ClientPreset(i).get();
  return nullptr;
}

std::vector<std::string_view> PresetNames() {
  std::vector<std::string_view> names;
  for (const Preset& p : kPresets) names.push_back(p.name);
  return names;
}

LineFormatPtr MakeLineFormat(std::string_view words, HostChoice host) {
  for (size_t i = 0; i < kPresetCount; ++i) {
    if (kPresets[i].name != words) continue;
    // The forwarded choice builds a new format on each call.
    return host == HostChoice::Client ? ClientPreset(i) : kPresets[i].make(host);
  }
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    // substr clips at the end, so words shorter than the prefix just fail to match. "apache:"
    // alone yields an empty string, not nullopt.
    if (words.substr(0, prefix.size()) != prefix) return std::nullopt;
    return words.substr(prefix.size());
  };
  if (auto s = after("apache:"))
    return MakeLayoutFormat(std::string(words), ApacheLayout(*s), host);
  if (auto s = after("nginx:")) return MakeLayoutFormat(std::string(words), NginxLayout(*s), host);
  if (auto s = after("json:")) return MakeJsonFormat(std::string(words), *s, host);
  if (words == kAutoFormat)
    throw Error("\"auto\" chooses a format for each file: it is not a format of its own");
  throw Error("\"" + std::string(words) + "\" is not a log format (one of " + kFormatList + ")");
}

std::string FormatProblem(std::string_view words) {
  if (words == kAutoFormat) return {};
  try {
    // Building the format is the test; the result is dropped.
    MakeLineFormat(words);
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

const char* FaultText(LineFault fault) {
  switch (fault) {
    case LineFault::None:
    case LineFault::Directive:
      break;
    case LineFault::TooLong:
      return "too long";
    case LineFault::TooFewFields:
      return "too few fields";
    case LineFault::NoDate:
      return "no date";
    case LineFault::BadDate:
      return "a date the calendar does not have";
    case LineFault::NoHost:
      return "no host";
    case LineFault::NotJson:
      return "not JSON";
    case LineFault::NoColumns:
      return "no #Fields: line before it";
    case LineFault::Unfit:
      return "not in the format's layout";
  }
  return "";
}

void SkipTally::Append(const SkipTally& later) {
  for (size_t f = 0; f < kLineFaults; ++f) {
    if (count[f] == 0 && later.count[f] > 0) firstLine[f] = lines + later.firstLine[f];
    count[f] += later.count[f];
  }
  lines += later.lines;
}

void SkipTally::Merge(const SkipTally& other) {
  for (size_t f = 0; f < kLineFaults; ++f) {
    // A zero count has firstLine 0, which would otherwise win as the smallest.
    if (other.count[f] == 0) continue;
    if (count[f] == 0 || other.firstLine[f] < firstLine[f]) firstLine[f] = other.firstLine[f];
    count[f] += other.count[f];
  }
}

int64_t SkipTally::Skipped() const {
  int64_t n = 0;
  for (int64_t c : count) n += c;
  return n;
}

LineFault SkipTally::Commonest() const {
  // Slot 0 is None, which NoteAt never counts. On a tie the earlier fault in the enum stays.
  size_t best = 0;
  for (size_t f = 1; f < kLineFaults; ++f)
    if (count[f] > count[best]) best = f;
  return count[best] > 0 ? static_cast<LineFault>(best) : LineFault::None;
}

}  // namespace vt
