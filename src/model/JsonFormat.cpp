/*
 * Turns a mapping's words into key paths once, when the format is made, and then looks those paths
 * up in each line's parsed object. Mistakes in the mapping throw at that point; a bad line never
 * throws for its content but carries a fault in its fields. Parsed values live in a parser that
 * the thread reuses for its next line, so texts are copied to the caller's scratch before they are
 * returned. The format itself does not change after construction; what changes per line is kept
 * per thread or in the scratch.
 */
#include "JsonFormat.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "CombinedFormat.h"
#include "Error.h"
#include "LayoutFormat.h"
#include "TimeFields.h"

namespace vt {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

using Path = std::vector<std::string>;  // keys, outermost first
using Choices = std::vector<Path>;      // paths tried in turn

enum Slot { kHost, kForwarded, kTime, kRequest, kStatus, kBytes, kReferrer, kAgent, kSlots };
// Indexed by Slot, so the two lists must keep the same order.
constexpr std::string_view kSlotNames[kSlots] = {"host",   "forwarded", "time",     "request",
                                                 "status", "bytes",     "referrer", "agent"};

// Empty parts are kept: "a;;b" gives three parts, and an empty text gives one empty part. The
// callers decide what an empty part means.
std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = s.find(by, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// An empty path fails too, since splitting it gives one empty key; "host=" is therefore an error
// and not a field without paths.
Path PathOf(std::string_view text, std::string_view mapping) {
  Path path;
  for (std::string_view key : Split(text, '.')) {
    if (key.empty())
      throw Error("an empty key in \"" + std::string(text) + "\" of the JSON mapping \"" +
                  std::string(mapping) + "\"");
    path.emplace_back(key);
  }
  return path;
}

struct Mapping {
  Choices slots[kSlots];  // request: one path per part, the rest: paths to try
};

Mapping ParseMapping(std::string_view words) {
  Mapping m;
  for (std::string_view item : Split(words, ';')) {
    // Lets the words end in `;` or hold two in a row.
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string_view name = item.substr(0, eq);
    int slot = -1;
    for (int s = 0; s < kSlots; ++s)
      if (kSlotNames[s] == name) slot = s;
    // Without a `=`, `name` is the whole item and may still equal a field's name, so both
    // conditions are needed.
    if (eq == std::string_view::npos || slot < 0)
      throw Error("\"" + std::string(item) +
                  "\" is not FIELD=PATH (FIELD: host, time, request, status, bytes, referrer, "
                  "agent, forwarded) in the JSON mapping \"" +
                  std::string(words) + "\"");
    std::string_view paths = item.substr(eq + 1);
    // A field named twice keeps only its last paths.
    m.slots[slot].clear();
    for (std::string_view p : Split(paths, slot == kRequest ? ',' : '|'))
      m.slots[slot].push_back(PathOf(p, words));
  }
  if (m.slots[kHost].empty() || m.slots[kTime].empty())
    throw Error("the JSON mapping \"" + std::string(words) + "\" names no host or no time");
  return m;
}

// At most nine digits, so that the number fits an unsigned long of any platform and std::stoul in
// Find cannot throw.
bool IsIndex(const std::string& key) {
  if (key.empty() || key.size() > 9) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value at the path, or false when a key on it is absent.
bool Find(element e, const Path& path, element& found) {
  // `e` is a copy that steps down one level per key. An object is tried first, so a key of digits
  // is looked up by name in an object and by position in an array.
  for (const std::string& key : path) {
    if (e.type() == element_type::OBJECT) {
      if (e.get_object().at_key(key).get(e) != simdjson::SUCCESS) return false;
    } else if (e.type() == element_type::ARRAY && IsIndex(key)) {
      if (e.get_array().at(std::stoul(key)).get(e) != simdjson::SUCCESS) return false;
    } else {
      return false;
    }
  }
  // A header list: its first value.
  if (e.type() == element_type::ARRAY && e.get_array().at(0).get(e) != simdjson::SUCCESS)
    return false;
  // A null counts as absent, so that FindFirst goes on to the next path. An empty array has
  // already failed above, having no first value.
  if (e.type() == element_type::NULL_VALUE) return false;
  found = e;
  return true;
}

bool FindFirst(element root, const Choices& choices, element& found) {
  for (const Path& p : choices)
    if (Find(root, p, found)) return true;
  return false;
}

// A string value, copied to the scratch (the parser's strings last until the next line).
std::string_view Text(element e, LineScratch& scratch) {
  // A value that is not a string gives an empty text, even when it is a number.
  std::string_view s;
  if (e.get_string().get(s) != simdjson::SUCCESS) return {};
  // A zero byte ends a text.
  s = s.substr(0, s.find('\0'));
  return scratch.Join({s});
}

// Takes numbers written as strings as well. A fraction is cut off (12.9 gives 12), and a value of
// another type gives 0.
int32_t Number(element e) {
  double d = 0;
  std::string_view s;
  if (e.get_string().get(s) == simdjson::SUCCESS) return ReadNumber(s);
  if (e.get_double().get(d) != simdjson::SUCCESS || !std::isfinite(d)) return 0;
  constexpr double kMost = std::numeric_limits<int32_t>::max();
  // Converting a double beyond int32_t's range is undefined, so large values are pinned to the
  // limits before the cast: 3000000000 gives 2147483647.
  if (d >= kMost) return std::numeric_limits<int32_t>::max();
  if (d <= -kMost) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

// The value's JSON type picks the reader: a string goes to the text formats, a number is taken as
// epoch time.
LineFault Time(element e, LineTime& time) {
  std::string_view s;
  if (e.get_string().get(s) == simdjson::SUCCESS) return ReadAnyTime(s, time);
  double d = 0;
  if (e.get_double().get(d) == simdjson::SUCCESS) return EpochTime(d, time);
  return LineFault::NoDate;
}

// The calling thread's parser, and the room a line is copied to with the padding simdjson reads.
struct ThreadParser {
  simdjson::dom::parser parser;
  std::vector<char> room;

  // Elements of an earlier line are invalid after this call, as the parser reuses its document.
  // The room only grows, so most calls allocate nothing here once it fits the longest line.
  bool Parse(std::string_view line, element& root) {
    if (room.size() < line.size() + simdjson::SIMDJSON_PADDING)
      room.resize(line.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(room.data(), line.data(), line.size());
    std::memset(room.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
    // `false` tells simdjson not to make a padded copy of its own, which the room makes needless.
    // A line such as `42` is valid JSON but has no keys to look up, so it is refused.
    return parser.parse(room.data(), line.size(), false).get(root) == simdjson::SUCCESS &&
           root.type() == element_type::OBJECT;
  }
};

class JsonLines final : public LineFormat {
 public:
  JsonLines(std::string name, Mapping mapping, HostChoice host)
      : name_(std::move(name)), m_(std::move(mapping)), host_(host) {}

  std::string_view Name() const override { return name_; }

  LineFields Read(std::string_view line, LineScratch& scratch) const override {
    // One parser per thread, so that threads can share this const format without locking.
    thread_local ThreadParser parser;
    LineFields f;
    element root, e;
    if (!parser.Parse(line, root)) {
      f.fault = LineFault::NotJson;
      return f;
    }
    if (FindFirst(root, m_.slots[kHost], e)) f.host = Text(e, scratch);
    // The forwarded address replaces the host only when there is one; otherwise the host found
    // above stays.
    if (host_ == HostChoice::Forwarded && FindFirst(root, m_.slots[kForwarded], e)) {
      std::string_view first = FirstForwarded(Text(e, scratch));
      if (!first.empty()) f.host = first;
    }
    f.request = Request(root, scratch);
    if (FindFirst(root, m_.slots[kStatus], e)) f.status = Number(e);
    if (FindFirst(root, m_.slots[kBytes], e)) f.bytes = Number(e);
    f.referrer = FindFirst(root, m_.slots[kReferrer], e) ? Text(e, scratch) : "-";
    f.agent = FindFirst(root, m_.slots[kAgent], e) ? Text(e, scratch) : "-";
    // The time is judged before the host: a line lacking both reports NoDate. The other fields are
    // filled in either case.
    if (!FindFirst(root, m_.slots[kTime], e))
      f.fault = LineFault::NoDate;
    else
      f.fault = Time(e, f.time);
    if (f.fault == LineFault::None && f.host.empty()) f.fault = LineFault::NoHost;
    return f;
  }

 private:
  // Here the paths are parts to join, not alternatives. Parts that are absent, empty or not
  // strings are skipped and the rest close up: "GET", no URI and "HTTP/1.1" give "GET HTTP/1.1".
  // At most three parts are used.
  std::string_view Request(element root, LineScratch& scratch) const {
    std::string_view parts[3];
    size_t n = 0;
    element e;
    for (const Path& p : m_.slots[kRequest]) {
      if (n == 3) break;
      std::string_view s;
      if (Find(root, p, e) && e.get_string().get(s) == simdjson::SUCCESS && !s.empty())
        parts[n++] = s.substr(0, s.find('\0'));
    }
    if (n <= 1) return scratch.Join({parts[0]});
    if (n == 2) return scratch.Join({parts[0], " ", parts[1]});
    return scratch.Join({parts[0], " ", parts[1], " ", parts[2]});
  }

  std::string name_;
  Mapping m_;
  HostChoice host_;
};

}  // namespace

LineFormatPtr MakeJsonFormat(std::string name, std::string_view mapping, HostChoice host) {
  return std::make_shared<JsonLines>(std::move(name), ParseMapping(mapping), host);
}

}  // namespace vt
