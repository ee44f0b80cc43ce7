// The formats of the table, each read through the line-format door: a table of lines per format
// written for these tests, the times they write, format strings equal to the presets, and the
// choice of a file's format from its first lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CombinedFormat.h"
#include "Error.h"
#include "FormatDetection.h"
#include "LineFormat.h"
#include "TimeFields.h"

namespace vt {
namespace {

// Log lines go in as text and come out as fields, which are compared with values written by hand.
// Want is one such line with what it should give; a field left out expects empty text, zero or no
// fault. ExpectLines builds a reader from the words of a format and sends a table of these lines
// through it in order. Other tests call the time readers directly, hold format strings against
// CombinedFormat, give the heads of files to DetectLineFormat, or add up faults in a SkipTally.
struct Want {
  const char* name;
  std::string line;
  LineFault fault = LineFault::None;
  std::string host = {}, request = {}, referrer = {}, agent = {};
  int32_t status = 0, bytes = 0;
  LogTime time = LogTime();
};

// Reads every line of the table in turn through one reading, so that directives take effect.
void ExpectLines(const std::string& words, const std::vector<Want>& table,
                 HostChoice host = HostChoice::Client) {
  LineReading reading(MakeLineFormat(words, host));
  LineScratch scratch;
  for (const Want& w : table) {
    SCOPED_TRACE(words + ": " + w.name);
    LineFields f = reading.Read(w.line, scratch);
    EXPECT_EQ(FaultText(f.fault), std::string(FaultText(w.fault)));
    // A fault ends the comparison, so rows that expect one fill in no fields; if only one side has
    // a fault, the check above has already failed.
    if (f.fault != LineFault::None || w.fault != LineFault::None) continue;
    EXPECT_EQ(f.host, w.host);
    EXPECT_EQ(f.request, w.request);
    EXPECT_EQ(f.referrer, w.referrer);
    EXPECT_EQ(f.agent, w.agent);
    EXPECT_EQ(f.status, w.status);
    EXPECT_EQ(f.bytes, w.bytes);
    EXPECT_EQ(f.time.clock, w.time);
  }
}

// The moment these tables write in their various layouts; as UTC seconds since 1970 it is
// 1793714709, the number in the JSON and epoch rows.
const LogTime kT = Compose(2026, 11, 3, 14, 5, 9);

TEST(LineFormats, VhostCombinedReadsTheLineAfterItsHostAndPort) {
  // The +0100 of the first row doesn't shift the expected time: the clock stays 14:05:09. A "-"
  // for the size reads as 0, and an escaped quote stays in the agent with its backslash. A
  // combined line lacks the leading host and port, which makes it Unfit.
  ExpectLines(
      "vhost_combined",
      {{"every field",
        R"L(shop.test:443 198.51.100.4 - bo [03/Nov/2026:14:05:09 +0100] "GET /a?b=1 HTTP/1.1" 200 5120 "http://r.test/" "Agent/1.0 (X)")L",
        LineFault::None, "198.51.100.4", "GET /a?b=1 HTTP/1.1", "http://r.test/", "Agent/1.0 (X)",
        200, 5120, kT},
       {"an IPv6 host, missing fields and an escaped quote",
        R"L(shop.test:80 2001:db8::7 - - [03/Nov/2026:14:05:09 -0000] "GET / HTTP/1.1" 304 - "-" "say \"hi\"")L",
        LineFault::None, "2001:db8::7", "GET / HTTP/1.1", "-", R"L(say \"hi\")L", 304, 0, kT},
       {"a combined line", R"L(198.51.100.4 - - [03/Nov/2026:14:05:09 +0000] "GET /" 200 1)L",
        LineFault::Unfit},
       {"31 April", R"L(s:1 h - - [31/Apr/2026:14:05:09 +0000] "GET /" 200 1 "-" "a")L",
        LineFault::BadDate},
       {"no date", R"L(s:1 h - - [yesterday] "GET /" 200 1 "-" "a")L", LineFault::NoDate},
       {"cut short", R"L(s:1 h - -)L", LineFault::TooFewFields}});
}

TEST(LineFormats, ApacheAndNginxStringsReadTheirFields) {
  // The request is put together from %m, %U%q and %H, giving "POST /f?x=2 HTTP/2.0".
  // HostChoice::Forwarded takes the first address of the forwarded list and falls back to %a when
  // the list is "-". The string names no Referer, so the referrer stays empty instead of "-".
  ExpectLines(
      R"L(apache:%a "%{X-Forwarded-For}i" %{%Y-%m-%d %H:%M:%S}t %m %U%q %H %>s %B "%{User-agent}i" %D)L",
      {{"a request of its parts, a strftime time",
        R"L(192.0.2.1 "203.0.113.9, 10.0.0.1" 2026-11-03 14:05:09 POST /f?x=2 HTTP/2.0 201 77 "A b" 1234)L",
        LineFault::None, "203.0.113.9", "POST /f?x=2 HTTP/2.0", "", "A b", 201, 77, kT},
       {"no forwarded address: the client's",
        R"L(192.0.2.1 "-" 2026-11-03 14:05:09 GET / HTTP/1.1 200 0 "-" 5)L", LineFault::None,
        "192.0.2.1", "GET / HTTP/1.1", "", "-", 200, 0, kT}},
      HostChoice::Forwarded);
  ExpectLines(
      R"L(nginx:$host $remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent" $request_time $upstream_response_time)L",
      {{"nginx's \\x escapes stay as written",
        R"L(a.test 192.0.2.1 - - [03/Nov/2026:14:05:09 +0000] "GET /\x22q HTTP/1.1" 200 9 "-" "A\x22B" 0.004 0.003)L",
        LineFault::None, "192.0.2.1", R"(GET /\x22q HTTP/1.1)", "-", R"(A\x22B)", 200, 9, kT},
       {"no host", R"L(a.test - - - [03/Nov/2026:14:05:09 +0000] "GET /" 200 9 "-" "A" 1 1)L",
        LineFault::NoHost}});
  // Both $time_iso8601 and $msec give a time. The expected clock is the ISO one; 1.5 would be a
  // second after the start of 1970.
  ExpectLines("nginx:$remote_addr $time_iso8601 $msec \"$request\" $status",
              {{"an ISO time with an offset",
                R"L(192.0.2.1 2026-11-03T14:05:09+05:30 1.5 "GET / HTTP/1.1" 200)L",
                LineFault::None, "192.0.2.1", "GET / HTTP/1.1", "", "", 200, 0, kT}});
}

TEST(LineFormats, WrongFormatStringsSayWhatIsWrong) {
  for (const char* words : {"apache:%h %{Referer", "apache:%t", "nginx:$remote_addr", "json:",
                            "json:host=a;time=", "json:where=a", "nginx:$", "custom", "auto"}) {
    SCOPED_TRACE(words);
    EXPECT_THROW(MakeLineFormat(words), Error);
    // For "auto" this check holds whatever FormatProblem says; the one after the loop demands no
    // problem. The word is a valid choice, but names no single format to build, so MakeLineFormat
    // throws.
    EXPECT_FALSE(FormatProblem(words).empty() && std::string(words) != "auto");
  }
  EXPECT_TRUE(FormatProblem("auto").empty());
  EXPECT_TRUE(FormatProblem("nginx:$remote_addr [$time_local]").empty());
}

TEST(LineFormats, W3cColumnsComeFromFieldsLinesAndMayChange) {
  // The order of rows matters, as each #Fields line sets the columns for those after it. Stem and
  // query are joined by "?", which a "-" query leaves out. In the agent "+" becomes a space and
  // %3B a semicolon. The second #Fields names no agent or referrer, so both are empty and not "-".
  ExpectLines(
      "w3c",
      {{"a line before any #Fields:", "2026-11-03 14:05:09 192.0.2.1 GET / 200",
        LineFault::NoColumns},
       {"#Software", "#Software: Server 10.0", LineFault::Directive},
       {"#Fields",
        "#Fields: date time c-ip cs-method cs-uri-stem cs-uri-query sc-status sc-bytes "
        "cs(User-Agent) cs(Referer)",
        LineFault::Directive},
       {"every column, an agent with + and %",
        "2026-11-03 14:05:09 192.0.2.1 GET /a b=1 200 10 Mozilla/5.0+(X%3B+Y) -", LineFault::None,
        "192.0.2.1", "GET /a?b=1", "-", "Mozilla/5.0 (X; Y)", 200, 10, kT},
       {"a missing query", "2026-11-03 14:05:09 192.0.2.1 GET /a - 404 - - http://r/",
        LineFault::None, "192.0.2.1", "GET /a", "http://r/", "-", 404, 0, kT},
       {"too few columns", "2026-11-03", LineFault::TooFewFields},
       {"a date the calendar does not have", "2026-02-30 14:05:09 192.0.2.1 GET / - 200 1 - -",
        LineFault::BadDate},
       {"new columns mid-file",
        "#Fields: c-ip date time cs-method cs-uri-stem cs-version sc-status", LineFault::Directive},
       {"read by the new columns", "2001:db8::1 2026-11-03 14:05:09 HEAD /x HTTP/1.1 301",
        LineFault::None, "2001:db8::1", "HEAD /x HTTP/1.1", "", "", 301, 0, kT}});
}

TEST(LineFormats, JsonLinesInAnyKeyOrder) {
  const std::vector<Want> caddy = {
      {"caddy's line",
       R"L({"level":"info","ts":1793714709.25,"logger":"http.log.access","request":{"remote_ip":"10.0.0.2","client_ip":"192.0.2.1","proto":"HTTP/2.0","method":"GET","host":"a.test","uri":"/p?q=1","headers":{"User-Agent":["Ag \"1\""],"Referer":["http://r/"]}},"status":200,"size":321})L",
       LineFault::None, "192.0.2.1", "GET /p?q=1 HTTP/2.0", "http://r/", "Ag \"1\"", 200, 321, kT},
      {"keys in another order, remote_ip only, no headers",
       R"L({"status":404,"request":{"uri":"/\u00e9","method":"GET","proto":"HTTP/1.1","remote_ip":"2001:db8::2"},"ts":1793714709})L",
       LineFault::None, "2001:db8::2", "GET /\xc3\xa9 HTTP/1.1", "-", "-", 404, 0, kT},
      {"milliseconds", R"L({"ts":1793714709000,"request":{"client_ip":"h"},"status":200})L",
       LineFault::None, "h", "", "-", "-", 200, 0, kT},
      {"no host", R"L({"ts":1793714709,"request":{"method":"GET"}})L", LineFault::NoHost},
      {"no time", R"L({"request":{"client_ip":"h"}})L", LineFault::NoDate},
      {"not JSON", R"L(192.0.2.1 - - [03/Nov/2026:14:05:09 +0000] "GET /" 200 1)L",
       LineFault::NotJson},
      {"cut short", R"L({"ts":1793714709,"request":{"client_ip":)L", LineFault::NotJson},
      {"a list, not an object", R"L([1,2])L", LineFault::NotJson}};
  ExpectLines("caddy", caddy);
  ExpectLines(
      "traefik",
      {{"traefik's line",
        R"L({"ClientHost":"192.0.2.1","DownstreamContentSize":9,"DownstreamStatus":302,"RequestMethod":"GET","RequestPath":"/","RequestProtocol":"HTTP/1.1","StartUTC":"2026-11-03T14:05:09.123456789Z","request_User-Agent":"T"})L",
        LineFault::None, "192.0.2.1", "GET / HTTP/1.1", "-", "T", 302, 9, kT}});
  // A mapping is a path into the object: who.0 is the first item of a list, ua.name a key inside
  // another object. The status may be text, and the size, which is not mapped, stays 0.
  ExpectLines(
      "json:host=who.0;time=when;request=what;status=code;agent=ua.name",
      {{"a mapping of its own",
        R"L({"who":["192.0.2.1","x"],"when":"03/Nov/2026:14:05:09 +0000","what":"GET / HTTP/1.1","code":"200","ua":{"name":"U"}})L",
        LineFault::None, "192.0.2.1", "GET / HTTP/1.1", "-", "U", 200, 0, kT}});
}

TEST(LineFormats, AlbTakesTheBalancersStatus) {
  ExpectLines(
      "alb",
      {{"the balancer's line",
        R"L(https 2026-11-03T14:05:09.186641Z app/lb/50dc6c495c0c9188 192.0.2.1:2817 10.0.0.1:80 0.000 0.001 0.000 502 200 34 366 "GET https://a.test:443/ HTTP/1.1" "curl/8.0" ECDHE TLSv1.2 arn:x "Root=1" "a.test" "arn:c" 0 2026-11-03T14:05:09.000000Z "forward" "-" "-" "10.0.0.1:80" "200" "-" "-")L",
        LineFault::None, "192.0.2.1", "GET https://a.test:443/ HTTP/1.1", "", "curl/8.0", 502, 366,
        kT}});
}

TEST(LineFormats, TimesOfEveryLayout) {
  struct Case {
    const char* text;
    LineFault (*read)(std::string_view, LineTime&);
    LineFault fault;
    // Offset when the zone is written as digits, Utc for a Z or an epoch count, Unsaid when the
    // text has none. It isn't compared in rows with a fault.
    TimeBasis basis;
    // Seconds east of UTC: -0700 is -7 * 3600 = -25200, +0130 is 5400.
    int32_t offset;
  } cases[] = {
      {"03/Nov/2026:14:05:09 -0700", ReadClfTime, LineFault::None, TimeBasis::Offset, -25200},
      {"[03/Nov/2026:14:05:09]", ReadClfTime, LineFault::None, TimeBasis::Unsaid, 0},
      {"2026-11-03T14:05:09Z", ReadIsoTime, LineFault::None, TimeBasis::Utc, 0},
      {"2026-11-03 14:05:09.5+0130", ReadIsoTime, LineFault::None, TimeBasis::Offset, 5400},
      {"2026-11-03T14:05:09", ReadIsoTime, LineFault::None, TimeBasis::Unsaid, 0},
      {"1793714709.999", ReadEpochTime, LineFault::None, TimeBasis::Utc, 0},
      {"1793714709999", ReadEpochTime, LineFault::None, TimeBasis::Utc, 0},
      {"2026-11-03T24:05:09Z", ReadIsoTime, LineFault::BadDate, TimeBasis::Utc, 0},
      {"2026-11-03T14:05", ReadIsoTime, LineFault::NoDate, TimeBasis::Unsaid, 0},
      {"12ab", ReadEpochTime, LineFault::NoDate, TimeBasis::Unsaid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LineTime t;
    EXPECT_EQ(c.read(c.text, t), c.fault);
    if (c.fault != LineFault::None) continue;
    EXPECT_EQ(t.clock, kT);
    EXPECT_EQ(t.basis, c.basis);
    EXPECT_EQ(t.offsetSeconds, c.offset);
  }
  LineTime t;
  EXPECT_EQ(ReadStrftimeTime("%d.%m.%y %I:%M %p", "03.11.26 02:05 PM", t), LineFault::None);
  EXPECT_EQ(t.clock, Compose(2026, 11, 3, 14, 5, 0));
}

// The combined layout written as a format string gives what the preset gives, line for line.
TEST(LineFormats, AFormatStringEqualToAPresetGivesThePresetsResult) {
  // The second line has no referrer or agent, and must still be read by a layout that names them.
  // In the last, the path ends in an escaped backslash, so the quote after it closes the request
  // and isn't an escaped quote itself.
  const std::vector<std::string> lines = {
      R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET /a b HTTP/1.0" 404 - "http://x/" "Agent (X11)")L",
      R"L(h - frank [16/Apr/1997:16:10:51 -0700] "GET / HTTP/1.1" 200 512)L",
      R"L(2001:db8::1 - - [16/Apr/1997:16:10:51 +0000] "POST /q HTTP/1.1" 200 5 "-" "a \"b\" c")L",
      R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /x\\" 200 5 "-" "-")L",
  };
  const std::string combined = R"L(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-agent}i")L";
  for (
      const std::string& words :
      {"apache:" + combined,
       std::string(
           R"L(nginx:$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent")L")}) {
    LineFormatPtr format = MakeLineFormat(words);
    for (const std::string& line : lines) {
      SCOPED_TRACE(words + " | " + line);
      LineFields a = CombinedFormat().Read(line);
      LineScratch scratch;
      LineFields b = format->Read(line, scratch);
      // Without this, a line that both readers refuse with the same fault could pass without
      // testing any field.
      ASSERT_TRUE(a.IsRequest());
      EXPECT_EQ(b.fault, a.fault);
      EXPECT_EQ(b.host, a.host);
      EXPECT_EQ(b.request, a.request);
      EXPECT_EQ(b.referrer, a.referrer);
      EXPECT_EQ(b.agent, a.agent);
      EXPECT_EQ(b.status, a.status);
      EXPECT_EQ(b.bytes, a.bytes);
      EXPECT_EQ(b.time.clock, a.time.clock);
      EXPECT_EQ(b.time.offsetSeconds, a.time.offsetSeconds);
    }
  }
}

std::string Repeat(const std::string& line, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line + "\n";
  return text;
}

TEST(FormatDetection, ASampleOfEachPresetGivesThatPreset) {
  const std::string clf =
      R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET / HTTP/1.1" 200 5 "-" "a")L";
  // The rows near the limit fix the share of readable lines: 3 of 6 are enough, 2 of 5 are not. A
  // sample in the common layout is also named "combined".
  struct Case {
    const char* name;
    std::string head;
    const char* want;  // nullptr: none
  } cases[] = {
      {"combined", Repeat(clf, 80), "combined"},
      {"common", Repeat(R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 200 5)L", 3), "combined"},
      {"vhost_combined", Repeat("a.test:443 " + clf, 10), "vhost_combined"},
      {"w3c",
       "#Version: 1.0\r\n#Fields: date time c-ip cs-method cs-uri-stem sc-status\r\n" +
           Repeat("1997-04-16 16:10:51 192.0.2.7 GET / 200\r", 5),
       "w3c"},
      {"caddy", Repeat(R"L({"ts":1,"request":{"remote_ip":"h","method":"GET"},"status":200})L", 4),
       "caddy"},
      {"traefik", Repeat(R"L({"ClientHost":"h","StartUTC":"1997-04-16T16:10:51Z"})L", 4),
       "traefik"},
      {"alb",
       Repeat(
           R"L(http 1997-04-16T16:10:51Z lb 192.0.2.7:1 - 0 0 0 200 200 0 5 "GET / HTTP/1.1" "a")L",
           4),
       "alb"},
      {"half combined still reads", Repeat(clf, 3) + Repeat("garbage here", 3), "combined"},
      {"mostly garbage", Repeat(clf, 2) + Repeat("garbage here", 3), nullptr},
      {"a half-written last line is not looked at", Repeat(clf, 2) + "garbage", "combined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Detection d = DetectLineFormat(c.head, HostChoice::Client);
    if (!c.want) {
      EXPECT_EQ(d.format, nullptr);
      EXPECT_NE(UndetectedMessage("x.log", d).find("\"x.log\""), std::string::npos);
      continue;
    }
    ASSERT_NE(d.format, nullptr);
    EXPECT_EQ(d.format->Name(), c.want);
  }
  // Empty lines and directives aren't counted, so there is nothing to choose by.
  Detection none = DetectLineFormat("\n\n#Fields: date\n", HostChoice::Client);
  EXPECT_EQ(none.lines, 0);
  EXPECT_EQ(none.format, nullptr);
  // Only the first 64 lines count.
  Detection first = DetectLineFormat(Repeat(clf, 64) + Repeat("garbage", 100), HostChoice::Client);
  ASSERT_NE(first.format, nullptr);
  // Were the garbage counted too, only 64 of 164 lines would read, a smaller share than the 2 of 5
  // refused above.
  EXPECT_EQ(first.lines, 64);
}

TEST(SkipTally, CountsReasonsAndFirstLinesAcrossParts) {
  SkipTally a, b;
  a.Note(LineFault::None);
  a.Note(LineFault::NoDate);
  a.Note(LineFault::Directive);
  b.Note(LineFault::TooFewFields);
  b.Note(LineFault::NoDate);
  b.Note(LineFault::NoDate);
  a.Append(b);
  EXPECT_EQ(a.lines, 6);
  EXPECT_EQ(a.count[size_t(LineFault::NoDate)], 3);
  EXPECT_EQ(a.firstLine[size_t(LineFault::NoDate)], 2);
  EXPECT_EQ(a.firstLine[size_t(LineFault::TooFewFields)], 4);
  EXPECT_EQ(a.Skipped(), 4);
  EXPECT_EQ(a.Commonest(), LineFault::NoDate);
}

}  // namespace
}  // namespace vt
