/*
 * Reads lines whose fields stand in a fixed order with literal text between them. The constructor
 * checks the layout and works out, for each field, what ends it; reading then walks the line once,
 * matching the literal text, cutting out each field and collecting the pieces in a Parts. Finish
 * turns those into the line's fields. Most results are views into the line itself, so they last no
 * longer than its text; a request joined from parts lies in the caller's scratch. Reading changes
 * nothing in the format.
 */
#include "LayoutFormat.h"

#include <cstring>

#include "CombinedFormat.h"
#include "Error.h"
#include "TimeFields.h"

namespace vt {

std::string_view WithoutPort(std::string_view h) {
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    return close == std::string_view::npos ? h.substr(1) : h.substr(1, close - 1);
  }
  size_t colon = h.rfind(':');
  // An address with more than one colon and no brackets is an IPv6 address without a port.
  if (colon == std::string_view::npos || h.find(':') != colon) return h;
  return h.substr(0, colon);
}

std::string_view FirstForwarded(std::string_view list) {
  size_t comma = list.find(',');
  std::string_view first = list.substr(0, comma);
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  return first == "-" ? std::string_view() : first;
}

namespace {

bool IsTime(FieldKind k) {
  return k == FieldKind::ClfTime || k == FieldKind::IsoTime || k == FieldKind::EpochTime ||
         k == FieldKind::StrfTime;
}
bool IsHost(FieldKind k) {
  return k == FieldKind::Host || k == FieldKind::HostPort;
}
bool Missing(std::string_view v) {
  return v.empty() || v == "-";
}

// The next double quote at or after `from` that no odd number of backslashes escapes.
size_t UnescapedQuote(std::string_view line, size_t from) {
  for (;;) {
    size_t q = line.find('"', from);
    if (q == std::string_view::npos) return q;
    // An even run of backslashes escapes only itself: in `\"` the quote is part of the text, in
    // `\\"` it closes the field. The count stops at `from`, so it never looks at text before the
    // field.
    size_t slashes = 0;
    while (q - slashes > from && line[q - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return q;
    from = q + 1;
  }
}

// The end of a field that starts at `from`, and what ends it.
struct Stop {
  char end = 0;  // 0: the line's end
  bool quoted = false;
  int words = 1;  // a time of several words runs over the ends between them
};

class LayoutLines final : public LineFormat {
 public:
  LayoutLines(std::string name, Layout layout, HostChoice host)
      : name_(std::move(name)), layout_(std::move(layout)), host_(host) {
    // Throws on a layout that cannot be read, so no format with a bad layout comes to exist.
    Check();
  }

  std::string_view Name() const override { return name_; }

  LineFields Read(std::string_view line, LineScratch& scratch) const override {
    // A zero byte ends the line, as it ends a text in the JSON format.
    line = line.substr(0, line.find('\0'));
    Parts parts;
    LineFields f;
    size_t p = 0;
    size_t reached = 0;  // fields read
    for (size_t i = 0; i < layout_.fields.size(); ++i) {
      const LayoutField& field = layout_.fields[i];
      const std::string& before = field.before;
      // `p` never passes the line's end, so the subtraction cannot wrap.
      if (line.size() - p < before.size() ||
          std::memcmp(line.data() + p, before.data(), before.size()) != 0) {
        // Text is left that does not fit the layout. At the line's end there is no fault here: the
        // check against `required_` below decides whether enough was read.
        if (p < line.size()) f.fault = LineFault::Unfit;
        break;
      }
      p += before.size();
      size_t end = FieldEnd(line, p, stops_[i]);
      Take(field, line.substr(p, end - p), parts);
      reached = i + 1;
      // The ending character is not consumed: it is the first of the next field's `before`, which
      // the next round matches.
      p = end;
      if (p >= line.size()) break;
    }
    Finish(parts, scratch, f);
    // The first fault found stands: unfit text, then too few fields, then the time, then the host.
    if (f.fault == LineFault::None && reached < required_) f.fault = LineFault::TooFewFields;
    if (f.fault == LineFault::None) f.fault = parts.timeFault;
    if (f.fault == LineFault::None && Missing(f.host)) f.fault = LineFault::NoHost;
    return f;
  }

 private:
  struct Parts {
    std::string_view host, forwarded, request, method, uri, query, protocol, status, bytes,
        referrer, agent;
    bool queryHasMark = true;
    LineTime time;
    // Stays so until a time field has been read.
    LineFault timeFault = LineFault::NoDate;
  };

  // Fills `stops_` with one entry per field, in the layout's order, which Read relies on when it
  // indexes both with `i`.
  void Check() {
    bool host = false, time = false;
    required_ = 0;
    for (size_t i = 0; i < layout_.fields.size(); ++i) {
      const LayoutField& f = layout_.fields[i];
      if (i > 0 && f.before.empty() && f.kind != FieldKind::Skip)
        throw Error("two fields with nothing between them in \"" + name_ + "\"");
      host = host || IsHost(f.kind);
      time = time || IsTime(f.kind);
      // Ends up one past the last host, time or status field. With host, time, request, status,
      // bytes in that order it is 4: a line may end after the status, but not before it.
      if (IsHost(f.kind) || IsTime(f.kind) || f.kind == FieldKind::Status) required_ = i + 1;
      if (f.kind == FieldKind::Request) hasRequest_ = true;
      Stop stop;
      const std::string& next =
          i + 1 < layout_.fields.size() ? layout_.fields[i + 1].before : layout_.after;
      if (!next.empty()) stop.end = next[0];
      // Only a field with a quote on both sides may hold escaped quotes; others end at the first
      // ending character.
      stop.quoted = !f.before.empty() && f.before.back() == '"' && stop.end == '"';
      if (f.kind == FieldKind::StrfTime && stop.end != 0) {
        // The time's own layout may contain the character that ends it. "%Y-%m-%d %H:%M:%S"
        // followed by a space has one space inside, so `words` is 2 and the field ends at the
        // second space.
        for (char c : f.timeLayout) stop.words += c == stop.end ? 1 : 0;
      }
      stops_.push_back(stop);
    }
    if (!host) throw Error("no field of the client's address in \"" + name_ + "\"");
    if (!time) throw Error("no field of the time in \"" + name_ + "\"");
  }

  static size_t FieldEnd(std::string_view line, size_t from, const Stop& stop) {
    if (stop.end == 0) return line.size();
    size_t end = from;
    if (stop.quoted) {
      end = UnescapedQuote(line, from);
    } else {
      // Each round starts just past the character found before; the first starts at `from` itself,
      // so a field may be empty.
      for (int w = 0; w < stop.words; ++w) {
        end = line.find(stop.end, w == 0 ? from : end + 1);
        if (end == std::string_view::npos) break;
      }
    }
    // A field whose end is absent takes the rest of the line, so a line cut short still yields its
    // last field.
    return end == std::string_view::npos ? line.size() : end;
  }

  // Stores views only, without copying. When a layout has several fields of one kind, the last one
  // read wins.
  void Take(const LayoutField& field, std::string_view v, Parts& parts) const {
    switch (field.kind) {
      case FieldKind::Skip:
        break;
      case FieldKind::Host:
        parts.host = v;
        break;
      case FieldKind::HostPort:
        parts.host = WithoutPort(v);
        break;
      case FieldKind::Forwarded:
        parts.forwarded = FirstForwarded(v);
        break;
      case FieldKind::ClfTime:
        parts.timeFault = ReadClfTime(v, parts.time);
        break;
      case FieldKind::IsoTime:
        parts.timeFault = ReadIsoTime(v, parts.time);
        break;
      case FieldKind::EpochTime:
        parts.timeFault = ReadEpochTime(v, parts.time);
        break;
      case FieldKind::StrfTime:
        parts.timeFault = ReadStrftimeTime(field.timeLayout, v, parts.time);
        break;
      case FieldKind::Request:
        parts.request = v;
        break;
      case FieldKind::Method:
        parts.method = v;
        break;
      case FieldKind::Uri:
        parts.uri = v;
        break;
      case FieldKind::Query:
        parts.query = v;
        break;
      case FieldKind::Args:
        parts.query = v;
        // The value comes without its `?`, so Joined must add one.
        parts.queryHasMark = false;
        break;
      case FieldKind::Protocol:
        parts.protocol = v;
        break;
      case FieldKind::Status:
        parts.status = v;
        break;
      case FieldKind::Bytes:
        parts.bytes = v;
        break;
      case FieldKind::Referrer:
        parts.referrer = v;
        break;
      case FieldKind::Agent:
        parts.agent = v;
        break;
    }
  }

  void Finish(const Parts& parts, LineScratch& scratch, LineFields& f) const {
    f.host = parts.host;
    if (host_ == HostChoice::Forwarded && !parts.forwarded.empty()) f.host = parts.forwarded;
    // A whole request field in the layout takes precedence over method, URI and the other parts,
    // even when it is empty in this line.
    f.request = hasRequest_ ? parts.request : Joined(parts, scratch);
    f.referrer = parts.referrer;
    f.agent = parts.agent;
    f.status = ReadNumber(parts.status);
    f.bytes = ReadNumber(parts.bytes);
    f.time = parts.time;
  }

  // A request of its parts: "METHOD URI?QUERY PROTOCOL", leaving out those missing.
  static std::string_view Joined(const Parts& p, LineScratch& scratch) {
    std::string_view method = Missing(p.method) ? std::string_view() : p.method;
    std::string_view uri = Missing(p.uri) ? std::string_view() : p.uri;
    std::string_view query = Missing(p.query) ? std::string_view() : p.query;
    std::string_view protocol = Missing(p.protocol) ? std::string_view() : p.protocol;
    // The separators depend on what is present: GET, /a, x=1 as Args and HTTP/1.1 give "GET /a?x=1
    // HTTP/1.1", and without method and query the same parts give "/a HTTP/1.1".
    std::string_view mark = !query.empty() && !p.queryHasMark ? "?" : "";
    std::string_view space1 = !method.empty() && !uri.empty() ? " " : "";
    std::string_view space2 = !protocol.empty() && !(method.empty() && uri.empty()) ? " " : "";
    return scratch.Join({method, space1, uri, mark, query, space2, protocol});
  }

  std::string name_;
  Layout layout_;
  HostChoice host_;
  std::vector<Stop> stops_;
  size_t required_ = 0;
  bool hasRequest_ = false;
};

}  // namespace

// Throws vt::Error, naming the format, when the layout lacks a host or time field or has two
// fields that nothing separates.
LineFormatPtr MakeLayoutFormat(std::string name, Layout layout, HostChoice host) {
  return std::make_shared<LayoutLines>(std::move(name), std::move(layout), host);
}

}  // namespace vt
