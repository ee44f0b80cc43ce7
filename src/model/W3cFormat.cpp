/*
 * Reads log lines whose columns are named by a #Fields: directive instead of being fixed.
 * MakeW3cFormat gives a reader without columns, which answers NoColumns to each line.
 * AfterDirective does not change the reader it is called on but returns a new one for the columns
 * it found, which has to read the lines that follow. Read sorts a line's words into one slot per
 * Column, then builds the fields from the slots.
 */
#include "W3cFormat.h"

#include <string>
#include <vector>

#include "CombinedFormat.h"
#include "LayoutFormat.h"
#include "TimeFields.h"

namespace vt {
namespace {

// The values index the slots in Read, whose array of 13 must grow with a new enumerator.
enum class Column : uint8_t {
  Other,
  Date,
  Time,
  Host,
  Forwarded,
  Method,
  Stem,
  Query,
  Version,
  Status,
  Bytes,
  Referrer,
  Agent,
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

Column ColumnOf(std::string_view name) {
  struct Name {
    std::string_view name;
    Column column;
  };
  static constexpr Name kNames[] = {
      {"date", Column::Date},
      {"time", Column::Time},
      {"c-ip", Column::Host},
      {"cs(X-Forwarded-For)", Column::Forwarded},
      {"x-forwarded-for", Column::Forwarded},
      {"cs-method", Column::Method},
      {"cs-uri-stem", Column::Stem},
      {"cs-uri-query", Column::Query},
      {"cs-version", Column::Version},
      {"cs-protocol-version", Column::Version},
      {"sc-status", Column::Status},
      {"sc-bytes", Column::Bytes},
      {"cs(Referer)", Column::Referrer},
      {"cs(Referrer)", Column::Referrer},
      {"cs(User-Agent)", Column::Agent},
  };
  for (const Name& n : kNames)
    if (SameWord(n.name, name)) return n.column;
  // An unknown name still takes a column, so that the ones after it keep their places.
  return Column::Other;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The agent with "+" read as a space and %XX as its byte.
std::string_view Decoded(std::string_view agent, LineScratch& scratch) {
  if (agent.find_first_of("+%") == std::string_view::npos) return agent;
  // Decoding never lengthens the text, so the agent's own size is room enough.
  char* out = scratch.Room(agent.size());
  size_t n = 0;
  for (size_t i = 0; i < agent.size(); ++i) {
    // A % without two hex digits after it stays as it is: "50%+off" becomes "50% off", while
    // "%28X11" becomes "(X11".
    char c = agent[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < agent.size() && HexValue(agent[i + 1]) >= 0 &&
               HexValue(agent[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(agent[i + 1]) * 16 + HexValue(agent[i + 2]));
      i += 2;
    }
    // A decoded %00 is written as a space, so no NUL gets into the agent from it.
    out[n++] = c == '\0' ? ' ' : c;
  }
  return std::string_view(out, n);
}

// Makes the "-" of an absent value empty, which is what the tests in Read look for.
std::string_view Value(std::string_view v) {
  return v == "-" ? std::string_view() : v;
}

class W3c final : public LineFormat {
 public:
  W3c(HostChoice host, std::vector<Column> columns, std::string name)
      : LineFormat(true), host_(host), columns_(std::move(columns)), name_(std::move(name)) {}

  std::string_view Name() const override { return name_; }

  LineFields Read(std::string_view line, LineScratch& scratch) const override {
    LineFields f;
    if (columns_.empty()) {
      f.fault = LineFault::NoColumns;
      return f;
    }
    // Without a NUL, find gives npos and the line stays whole.
    line = line.substr(0, line.find('\0'));
    std::string_view v[13];
    size_t p = 0, count = 0;
    for (Column column : columns_) {
      while (p < line.size() && IsBlank(line[p])) ++p;
      // A line that ends early leaves the later slots empty and count short.
      if (p >= line.size()) break;
      size_t end = p;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      // When two columns have the same meaning, the later one stands. Unknown columns share the
      // slot of Other, which is not read.
      v[static_cast<size_t>(column)] = line.substr(p, end - p);
      p = end;
      ++count;
    }
    auto at = [&](Column c) { return v[static_cast<size_t>(c)]; };
    f.host = Value(at(Column::Host));
    std::string_view forwarded = FirstForwarded(at(Column::Forwarded));
    // The c-ip value stays the host when the line has no forwarded address.
    if (host_ == HostChoice::Forwarded && !forwarded.empty()) f.host = forwarded;
    std::string_view method = Value(at(Column::Method)), stem = Value(at(Column::Stem)),
                     query = Value(at(Column::Query)), version = Value(at(Column::Version));
    // A separator goes in only with its part: GET, /a, x=1 and HTTP/1.1 give "GET /a?x=1
    // HTTP/1.1", and without query and version "GET /a".
    f.request = scratch.Join({method, method.empty() ? "" : " ", stem, query.empty() ? "" : "?",
                              query, version.empty() ? "" : " ", version});
    f.status = ReadNumber(at(Column::Status));
    f.bytes = ReadNumber(at(Column::Bytes));
    f.referrer = at(Column::Referrer);
    f.agent = Decoded(at(Column::Agent), scratch);
    // One fault is told, in this order: too few columns, a bad date or time, no host. The other
    // fields are already filled by then.
    if (count < columns_.size() && count < required_) {
      f.fault = LineFault::TooFewFields;
    } else if ((f.fault = ReadDateAndTime(at(Column::Date), at(Column::Time), f.time)) ==
               LineFault::None) {
      if (f.host.empty()) f.fault = LineFault::NoHost;
    }
    return f;
  }

  LineFormatPtr AfterDirective(std::string_view line) const override {
    constexpr std::string_view kFields = "#Fields:";
    if (line.substr(0, kFields.size()) != kFields) return nullptr;
    std::vector<Column> columns;
    std::string_view rest = line.substr(kFields.size());
    for (size_t p = 0; p < rest.size();) {
      while (p < rest.size() && IsBlank(rest[p])) ++p;
      size_t end = p;
      while (end < rest.size() && !IsBlank(rest[end])) ++end;
      if (end > p) columns.push_back(ColumnOf(rest.substr(p, end - p)));
      p = end;
    }
    // Host choice and name carry over, but the columns do not: a later directive replaces the
    // whole list.
    return std::make_shared<W3c>(host_, std::move(columns), name_);
  }

 private:
  HostChoice host_;
  std::vector<Column> columns_;
  std::string name_;
  // Columns a line must have: up to the last of date, time and host.
  size_t required_ = RequiredColumns();

  size_t RequiredColumns() const {
    size_t need = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      Column c = columns_[i];
      // For date time s-ip cs-method c-ip sc-status this ends at 5, so a line cut off after c-ip
      // is still read.
      if (c == Column::Date || c == Column::Time || c == Column::Host) need = i + 1;
    }
    return need;
  }
};

}  // namespace

LineFormatPtr MakeW3cFormat(HostChoice host) {
  return std::make_shared<W3c>(host, std::vector<Column>{}, "w3c");
}

}  // namespace vt
