// The layouts of servers' format strings: Apache's LogFormat and nginx's log_format.
#include <cctype>
#include <string>

#include "Error.h"
#include "LayoutFormat.h"

namespace vt {
namespace {

// The casts matter: tolower takes no negative value other than EOF, and a char above 127 may be
// negative.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Builds a layout field by field; a second field of a kind that is read once (two hosts, two
// byte counts) is read over.
class LayoutBuilder {
 public:
  void Text(std::string_view text) { pending_ += text; }
  void Text(char c) { pending_ += c; }
  // The text gathered since the last field goes in front of this one, so a field's place comes
  // from the order of the Text and Field calls.
  void Field(FieldKind kind, std::string timeLayout = {}) {
    // The kind is lowered before the checks below, so they see the repeat as a field to skip: in
    // "%h %a" the second host is kept as a Skip after a space.
    if (kind != FieldKind::Skip && Seen(kind)) kind = FieldKind::Skip;
    // A query written right after the path: the two read as one field.
    if (pending_.empty() && !layout_.fields.empty() &&
        layout_.fields.back().kind == FieldKind::Uri &&
        (kind == FieldKind::Query || kind == FieldKind::Args)) {
      // Nothing is added, so "%U%q" gives a single Uri field, while "$uri?$args" gives two because
      // the "?" is pending between them.
      return;
    }
    // A field to read over that follows another with nothing between is part of it.
    if (pending_.empty() && !layout_.fields.empty() && kind == FieldKind::Skip) return;
    layout_.fields.push_back({std::move(pending_), kind, std::move(timeLayout)});
    // A string that was moved from holds an unspecified value, and the next field's text must
    // start empty.
    pending_.clear();
  }
  // Text left after the last field closes the layout. The layout is moved out, so this is the last
  // call on a builder.
  Layout Done() {
    layout_.after = std::move(pending_);
    return std::move(layout_);
  }

 private:
  // Kinds that tell the same thing count as one: after $time_local, an $msec is a second time and
  // is read over.
  bool Seen(FieldKind kind) const {
    auto group = [](FieldKind k) {
      if (k == FieldKind::HostPort) return FieldKind::Host;
      if (k == FieldKind::IsoTime || k == FieldKind::EpochTime || k == FieldKind::StrfTime)
        return FieldKind::ClfTime;
      return k;
    };
    for (const LayoutField& f : layout_.fields)
      if (group(f.kind) == group(kind)) return true;
    return false;
  }

  Layout layout_;
  std::string pending_;
};

// A backslash escape of a format string as a config file writes it: \" \\ \t \n.
size_t Unescape(std::string_view s, size_t i, LayoutBuilder& b) {
  // A lone backslash at the end stands for itself; the index still moves on, so the caller's loop
  // ends.
  if (i + 1 >= s.size()) {
    b.Text('\\');
    return i + 1;
  }
  char c = s[i + 1];
  // Any other escaped character stands for itself, so "\%" or "\$" is plain text and begins no
  // directive or variable.
  b.Text(c == 't' ? '\t' : c == 'n' ? '\n' : c);
  return i + 2;
}

FieldKind ApacheHeader(std::string_view name) {
  if (SameWord(name, "Referer") || SameWord(name, "Referrer")) return FieldKind::Referrer;
  if (SameWord(name, "User-Agent")) return FieldKind::Agent;
  if (SameWord(name, "X-Forwarded-For")) return FieldKind::Forwarded;
  // An unknown header still takes up room in the line, so it becomes a field to read over and is
  // not dropped.
  return FieldKind::Skip;
}

// The prefix only tells which moment is logged, so "begin:sec" is handled just as "sec".
void ApacheTime(std::string_view arg, LayoutBuilder& b) {
  for (std::string_view prefix : {"begin:", "end:"})
    if (arg.substr(0, prefix.size()) == prefix) arg.remove_prefix(prefix.size());
  if (arg == "sec" || arg == "msec") return b.Field(FieldKind::EpochTime);
  if (arg.empty()) {
    // Apache writes the brackets of a plain %t itself, so they are not in the format string and
    // are added as text here.
    b.Text('[');
    b.Field(FieldKind::ClfTime);
    return b.Text(']');
  }
  if (arg == "usec" || arg == "msec_frac" || arg == "usec_frac") return b.Field(FieldKind::Skip);
  // Anything else is a strftime pattern, copied because arg only points into the caller's format
  // string.
  b.Field(FieldKind::StrfTime, std::string(arg));
}

void ApacheDirective(char letter, std::string_view arg, LayoutBuilder& b) {
  switch (letter) {
    case 'h':
    case 'a':
      // With an argument, as in %{c}a, the address is read over and leaves the host to a plain %h
      // or %a.
      return b.Field(arg.empty() ? FieldKind::Host : FieldKind::Skip);
    case 't':
      return ApacheTime(arg, b);
    case 'r':
      return b.Field(FieldKind::Request);
    case 'm':
      return b.Field(FieldKind::Method);
    case 'U':
      return b.Field(FieldKind::Uri);
    case 'q':
      return b.Field(FieldKind::Query);
    case 'H':
      return b.Field(FieldKind::Protocol);
    case 's':
      return b.Field(FieldKind::Status);
    case 'b':
    case 'B':
    case 'O':
      // The three share one kind, so the first in the format gives the byte count and a later one
      // is read over.
      return b.Field(FieldKind::Bytes);
    case 'i':
      return b.Field(ApacheHeader(arg));
    default:
      return b.Field(FieldKind::Skip);
  }
}

}  // namespace

Layout ApacheLayout(std::string_view s) {
  LayoutBuilder b;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\\') {
      i = Unescape(s, i, b);
      continue;
    }
    if (s[i] != '%') {
      b.Text(s[i++]);
      continue;
    }
    ++i;
    if (i < s.size() && s[i] == '%') {
      b.Text('%');
      ++i;
      continue;
    }
    // Conditions and redirect choices: %>s, %<s, %!200,304{...}i, %400{...}i.
    while (i < s.size() && (s[i] == '<' || s[i] == '>' || s[i] == '!' || s[i] == ',' ||
                            std::isdigit(static_cast<unsigned char>(s[i]))))
      ++i;
    // Stays empty without braces, so "%{}t" and "%t" mean the same.
    std::string_view arg;
    if (i < s.size() && s[i] == '{') {
      size_t close = s.find('}', i);
      if (close == std::string_view::npos)
        throw Error("a %{ without its } in the Apache format \"" + std::string(s) + "\"");
      arg = s.substr(i + 1, close - i - 1);
      i = close + 1;
    }
    if (i >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i])))
      throw Error("a % without a letter after it in the Apache format \"" + std::string(s) + "\"");
    // For "%!200,304{Referer}i" the condition has been passed over, arg is "Referer" and the
    // letter is "i"; what follows it is text again.
    ApacheDirective(s[i++], arg, b);
  }
  return b.Done();
}

namespace {

// Names must match exactly, case included; one not in the table becomes a field to read over.
FieldKind NginxVariable(std::string_view name) {
  struct Name {
    std::string_view name;
    FieldKind kind;
  };
  static constexpr Name kNames[] = {
      {"remote_addr", FieldKind::Host},        {"realip_remote_addr", FieldKind::Host},
      {"binary_remote_addr", FieldKind::Skip}, {"time_local", FieldKind::ClfTime},
      {"time_iso8601", FieldKind::IsoTime},    {"msec", FieldKind::EpochTime},
      {"request", FieldKind::Request},         {"request_method", FieldKind::Method},
      {"request_uri", FieldKind::Uri},         {"uri", FieldKind::Uri},
      {"document_uri", FieldKind::Uri},        {"args", FieldKind::Args},
      {"query_string", FieldKind::Args},       {"server_protocol", FieldKind::Protocol},
      {"status", FieldKind::Status},           {"body_bytes_sent", FieldKind::Bytes},
      {"bytes_sent", FieldKind::Bytes},        {"http_referer", FieldKind::Referrer},
      {"http_user_agent", FieldKind::Agent},   {"http_x_forwarded_for", FieldKind::Forwarded},
  };
  for (const Name& n : kNames)
    if (n.name == name) return n.kind;
  return FieldKind::Skip;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

// "$remote_addr - $remote_user [$time_local]" gives Host, Skip after " - " and ClfTime after " [",
// with "]" as the closing text.
Layout NginxLayout(std::string_view s) {
  LayoutBuilder b;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\\') {
      i = Unescape(s, i, b);
      continue;
    }
    if (s[i] != '$') {
      b.Text(s[i++]);
      continue;
    }
    ++i;
    std::string_view name;
    if (i < s.size() && s[i] == '{') {
      size_t close = s.find('}', i);
      if (close == std::string_view::npos)
        throw Error("a ${ without its } in the nginx format \"" + std::string(s) + "\"");
      // Braces end the name where letters follow: "${status}ms" is the status and the text "ms",
      // while "$statusms" is one unknown name.
      name = s.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t start = i;
      while (i < s.size() && IsNameChar(s[i])) ++i;
      name = s.substr(start, i - start);
    }
    // Catches both a "$" before a character no name can hold and an empty "${}".
    if (name.empty())
      throw Error("a $ without a variable name in the nginx format \"" + std::string(s) + "\"");
    b.Field(NginxVariable(name));
  }
  return b.Done();
}

}  // namespace vt

namespace vt {

// The load balancer's line: type, time, balancer, client:port, target:port, three durations,
// its status, the target's status, bytes received and sent, "request", "agent", and more.
Layout AlbLayout() {
  LayoutBuilder b;
  b.Field(FieldKind::Skip);
  b.Text(' ');
  b.Field(FieldKind::IsoTime);
  b.Text(' ');
  b.Field(FieldKind::Skip);
  b.Text(' ');
  b.Field(FieldKind::HostPort);
  // The target and the three durations. The space before each keeps them four fields, since a Skip
  // with no text before it would merge into the previous one.
  for (int i = 0; i < 4; ++i) {
    b.Text(' ');
    b.Field(FieldKind::Skip);
  }
  b.Text(' ');
  b.Field(FieldKind::Status);
  // The target's status and the bytes received, which leaves the bytes sent as the count below.
  for (int i = 0; i < 2; ++i) {
    b.Text(' ');
    b.Field(FieldKind::Skip);
  }
  b.Text(' ');
  b.Field(FieldKind::Bytes);
  b.Text(" \"");
  b.Field(FieldKind::Request);
  b.Text("\" \"");
  b.Field(FieldKind::Agent);
  b.Text("\"");
  return b.Done();
}

}  // namespace vt
