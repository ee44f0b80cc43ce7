// The combined format: its tokens, numbers and dates, and the fields and faults of its lines.
#include "CombinedFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vt {
namespace {

// Collects tokens until NextTokenView returns an empty view, its sign that the line has ended.
// This works because a token is never empty: an empty quoted field is skipped, not returned. The
// position carries the reading place from one call to the next.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> out;
  size_t position = 0;
  for (std::string_view t; !(t = NextTokenView(line, position)).empty();) out.emplace_back(t);
  return out;
}

TEST(NextToken, CutsTheLineAsTheLogWritesIt) {
  using V = std::vector<std::string>;
  // A skipped empty field moves the tokens after it forward: in the second case the agent comes
  // eighth, where the full combined line has it ninth.
  struct Case {
    const char* name;
    const char* line;
    V want;
  } cases[] = {
      {"combined line",
       R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET /index.html" 200 512 "-" "TestAgent/1.0 (X11)")L",
       {"192.0.2.7", "-", "-", "16/Apr/1997:16:10:51 +0000", "GET /index.html", "200", "512", "-",
        "TestAgent/1.0 (X11)"}},
      {"empty quoted field is no token",
       R"L(h - - [d] "r" 1 2 "" "agent")L",
       {"h", "-", "-", "d", "r", "1", "2", "agent"}},
      {"quoted field starting with a blank reads unquoted",
       R"L(a " b c" d)L",
       {"a", "b", "c\"", "d"}},
      {"blanks and brackets inside quotes", R"L(x "a [b] c" y)L", {"x", "a [b] c", "y"}},
      {"blanks and quotes inside brackets", R"L(x [a "b" c] y)L", {"x", "a \"b\" c", "y"}},
      {"a tab belongs to a token", "a\tb c", {"a\tb", "c"}},
      {"unterminated quote runs to the end", R"L(x "abc)L", {"x", "abc"}},
      {"a leading quote makes the first token quoted", R"L("a b" c)L", {"a b", "c"}},
      {"nothing but separators", R"L(  [ "" )L", {}},
      {"empty line", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.line), c.want);
  }
}

TEST(NextToken, PositionStopsAfterTheEndingCharacter) {
  size_t position = 0;
  EXPECT_EQ(NextTokenView("ab \"cd\" ef", position), "ab");
  // "ab" ends at the blank, index 2, so reading goes on at 3, the opening quote. The closing quote
  // is at 6, which makes the next position 7, the blank after it.
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(NextTokenView("ab \"cd\" ef", position), "cd");
  EXPECT_EQ(position, 7u);
}

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "  42x" is 42 and a bare "-" is 0. Values beyond either end of 32 bits become that end
// instead of wrapping.
TEST(ReadNumber, ReadsAsAtolWithin32Bits) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {{"200", 200},
               {"-", 0},
               {"", 0},
               {"  42x", 42},
               {"-17", -17},
               {"+5", 5},
               {"9999999999", 2147483647},
               {"-9999999999", -2147483647 - 1},
               {"2147483648", 2147483647},
               {"-2147483648", -2147483647 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.text), c.want);
  }
}

// Each text here yields a time, even "-" and the empty one, instead of a failure. That a line
// lacks a date is told by LineFault::NoDate, as the next test shows.
TEST(CombinedFormat, ParseLogDateReadsFixedOffsets) {
  struct Case {
    const char* token;
    LogTime want;
  } cases[] = {
      {"10/Oct/2000:13:55:36 +0000", Compose(2000, 10, 10, 13, 55, 36)},
      {"10/Oct/2000:13:55:36 -0700", Compose(2000, 10, 10, 13, 55, 36)},  // zone not applied
      {"16/Apr/1997:16:10:51", Compose(1997, 4, 16, 16, 10, 51)},
      {"-", LogTime(259200)},                                   // all fields read as 0
      {"10/jan/2000:00:00:00", Compose(2000, 0, 10, 0, 0, 0)},  // letter case matters
      {"10/Foo/2000:00:00:00", Compose(2000, 1, 10, 0, 0, 0)},
      {"10/Oct/20", Compose(20, 10, 10, 0, 0, 0)},  // fields cut by the token's end
      {"", Compose(0, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(ParseLogDate(c.token), c.want);
  }
}

TEST(CombinedFormat, ReadsTheFieldsOfALineOrSaysWhyNot) {
  // The line is joined from pieces because a std::string made from a literal stops at the first
  // zero byte; added as a single char, the zero stays inside the line.
  const std::string nul =
      std::string(R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 200 5)L") + '\0' + R"L( "r" "a")L";
  // A fault does not empty the fields: the line with six tokens still gives its status of 200, and
  // its bytes stay 0. A "-" for the bytes reads as 0, but a "-" as referrer is kept as text,
  // distinct from the empty string that a common line gives.
  struct Case {
    const char* name;
    std::string line;
    LineFault fault;
    LogTime time;
    std::string_view host, request, referrer, agent;
    int32_t status, bytes;
  } cases[] = {
      {"combined",
       R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET /a b" 404 - "http://x/" "Agent (X11)")L",
       LineFault::None, Compose(1997, 4, 16, 16, 10, 51), "192.0.2.7", "GET /a b", "http://x/",
       "Agent (X11)", 404, 0},
      {"common", R"L(h - - [16/Apr/1997:16:10:51 -0700] "GET /" 200 512)L", LineFault::None,
       Compose(1997, 4, 16, 16, 10, 51), "h", "GET /", "", "", 200, 512},
      {"a zero byte ends the line", nul, LineFault::None, Compose(1997, 4, 16, 16, 10, 51), "h",
       "GET /", "", "", 200, 5},
      {"six tokens", R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 200)L", LineFault::TooFewFields,
       Compose(1997, 4, 16, 16, 10, 51), "h", "GET /", "", "", 200, 0},
      {"no log date", R"L(h - - [16/04/1997:16:10:51] "GET /" 200 5)L", LineFault::NoDate,
       ParseLogDate("16/04/1997:16:10:51"), "h", "GET /", "", "", 200, 5},
      {"an escaped quote in the agent",
       R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 200 5 "-" "Mozilla/5.0 \"x\" y")L",
       LineFault::None, Compose(1997, 4, 16, 16, 10, 51), "h", "GET /", "-",
       R"L(Mozilla/5.0 \"x\" y)L", 200, 5},
      {"an escaped backslash before the closing quote",
       R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /\\" 200 5 "-" "a")L", LineFault::None,
       Compose(1997, 4, 16, 16, 10, 51), "h", R"L(GET /\\)L", "-", "a", 200, 5},
      {"a quoted host", R"L("q h" - - [16/Apr/1997:16:10:51 +0000] "GET /" 200 5)L",
       LineFault::None, Compose(1997, 4, 16, 16, 10, 51), "q h", "GET /", "", "", 200, 5},
      {"three tokens", "a b c", LineFault::TooFewFields, LogTime(), "a", "", "", "", 0, 0},
      {"empty", "", LineFault::TooFewFields, LogTime(), "", "", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineFields f = CombinedFormat().Read(c.line);
    EXPECT_EQ(f.fault, c.fault);
    EXPECT_EQ(f.IsRequest(), c.fault == LineFault::None);
    EXPECT_EQ(f.time.clock, c.time);
    EXPECT_EQ(f.host, c.host);
    EXPECT_EQ(f.request, c.request);
    EXPECT_EQ(f.referrer, c.referrer);
    EXPECT_EQ(f.agent, c.agent);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.bytes, c.bytes);
    // A load on several threads deals lines out by the host found alone.
    EXPECT_EQ(CombinedFormat().HostOf(c.line), c.host);
  }
}

TEST(CombinedFormat, KeepsTheOffsetBesideTheWallClock) {
  LineFields f = CombinedFormat().Read(R"L(h - - [16/Apr/1997:16:10:51 -0730] "GET /" 200 5)L");
  EXPECT_EQ(f.time.clock, Compose(1997, 4, 16, 16, 10, 51));  // the clock the line shows
  EXPECT_EQ(f.time.basis, TimeBasis::Offset);
  // The sign covers hours and minutes together: -0730 is -(25200 + 1800) = -27000 seconds.
  EXPECT_EQ(f.time.offsetSeconds, -(7 * 3600 + 30 * 60));
  f = CombinedFormat().Read(R"L(h - - [16/Apr/1997:16:10:51] "GET /" 200 5)L");
  // A line without a zone has a basis of its own and is not taken as one with an offset.
  EXPECT_EQ(f.time.basis, TimeBasis::Unsaid);
}

// The quick reading of common lines against the token rules, field for field.
void ExpectReadAsPlain(std::string_view line) {
  // Both readings get the same line, and the fields are compared one by one so that a failure
  // names the field that differs.
  const LineFields quick = CombinedFormat().Read(line), plain = ReadCombinedPlain(line);
  EXPECT_EQ(quick.fault, plain.fault);
  EXPECT_EQ(quick.time.clock, plain.time.clock);
  EXPECT_EQ(quick.time.basis, plain.time.basis);
  EXPECT_EQ(quick.time.offsetSeconds, plain.time.offsetSeconds);
  EXPECT_EQ(quick.host, plain.host);
  EXPECT_EQ(quick.request, plain.request);
  EXPECT_EQ(quick.referrer, plain.referrer);
  EXPECT_EQ(quick.agent, plain.agent);
  EXPECT_EQ(quick.status, plain.status);
  EXPECT_EQ(quick.bytes, plain.bytes);
  EXPECT_EQ(CombinedFormat().HostOf(line), plain.host);
}

TEST(CombinedFormat, ReadsCommonLinesAsTheTokenRulesDo) {
  const std::string lines[] = {
      R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET /index.html HTTP/1.1" 200 512 "-" "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36")L",
      R"L(2001:db8::1 - frank [31/Dec/2026:23:59:59 -0930] "POST /a?b=c HTTP/2.0" 404 - "http://example.com/x" "curl/8.0")L",
      R"L(h - - [01/Jan/2000:00:00:00 +1400] "GET / HTTP/1.0" 304 123456789 "-" "-" trailing "fields")L",
  };
  // Each byte of each line replaced by, or preceded by, a byte the token rules care about, or
  // taken away: every such line reads the same both ways, whichever way the format takes it.
  const char bytes[] = {' ', '"', '[', ']', '\\', '\0', '-', '+', '\t', 'x', '7', ':'};
  for (const std::string& line : lines) {
    ExpectReadAsPlain(line);
    // The place runs one past the last byte: nothing can be replaced or removed there, but a byte
    // can still be appended.
    for (size_t at = 0; at <= line.size(); ++at) {
      SCOPED_TRACE(line.substr(0, at));
      if (at < line.size()) ExpectReadAsPlain(line.substr(0, at) + line.substr(at + 1));
      // The line is also cut off here, which over the loop gives every length from empty to whole,
      // with ends inside quotes, brackets and numbers.
      ExpectReadAsPlain(line.substr(0, at));
      for (char b : bytes) {
        std::string changed = line;
        if (at < line.size()) {
          changed[at] = b;
          ExpectReadAsPlain(changed);
        }
        // This starts from line and not from changed, so that the text read differs by a single
        // inserted byte.
        ExpectReadAsPlain(line.substr(0, at) + b + line.substr(at));
      }
    }
  }
}

}  // namespace
}  // namespace vt
