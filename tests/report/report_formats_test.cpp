// The report tool over logs in other formats: the same requests written in vhost_combined, an
// Apache and an nginx format string, Caddy's JSON and W3C give the series of the combined log;
// auto chooses each; a log no preset reads is refused by name; --skipped tells why lines were.
#include <gtest/gtest.h>

#include <cstdio>

#include "../log/LogFixtures.h"
#include "CombinedFormat.h"
#include "RunTool.h"

namespace vt::testing {
namespace {

constexpr const char* kNow = "2026-12-04T00:00:00";

// Commands run in argument order: the log entries come before --refresh, which reads them, and the
// views before --series, which prints them.
std::vector<std::string> Report(std::vector<std::string> logArgs) {
  std::vector<std::string> args{"--now", kNow, "--threads", "1"};
  args.insert(args.end(), logArgs.begin(), logArgs.end());
  for (const char* a : {"--refresh", "--view", "Days;days;days;5;0", "--view",
                        "Hours;hours;hours;60;0", "--series"}) {
    args.push_back(a);
  }
  return args;
}

// Each line of the combined text rewritten by `write` from its fields.
template <class Write>
std::string Rewritten(const std::string& combined, Write write) {
  std::string out;
  size_t start = 0;
  // Only text closed by a newline is taken as a line; a last piece without one would be dropped.
  for (size_t end; (end = combined.find('\n', start)) != std::string::npos; start = end + 1) {
    LineFields f = CombinedFormat().Read(std::string_view(combined).substr(start, end - start));
    out += write(f, std::string_view(combined).substr(start, end - start)) + "\n";
  }
  return out;
}

// Takes the clock as UTC and applies no offset. Years start in March here, so a leap day is the
// last day of its year and one formula gives the month lengths. For 2026-12-04, era is 5, yoe 26,
// doy 278 and doe 9774, so days is 5 * 146097 + 9774 - 719468 = 20791.
int64_t EpochOf(LogTime t) {
  CivilTime c = Decompose(t);
  // Days from 1970-01-01 on the Gregorian calendar.
  int64_t y = c.year - (c.month <= 2 ? 1 : 0);
  // Division truncates toward zero; taking 399 off a negative year makes it round down, which
  // keeps yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // March counts as month 0 and February as 11, so December is 9 and its 4th is day (153 * 9 + 2)
  // / 5 + 4 - 1 = 278.
  int64_t doy = (153 * (c.month + (c.month > 2 ? -3 : 9)) + 2) / 5 + c.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

std::string Str(std::string_view v) {
  return std::string(v);
}

TEST(ReportFormats, TheSameRequestsInEveryFormatGiveTheSameSeries) {
  TempFolder dir;
  const std::string combined = LogLines(3000);
  dir.Write("access.log", combined);
  dir.Write("other_vhosts_access.log",
            Rewritten(combined, [](const LineFields&, std::string_view line) {
              return "shop.test:443 " + Str(line);
            }));
  // The request is cut at its first and last blank: "GET / HTTP/1.1" has them at 3 and 5, which
  // gives GET, / and HTTP/1.1. Nothing is escaped, so these fields must hold no quote or
  // backslash. The .25 makes the time fractional, which must not move a request into another
  // period.
  dir.Write("caddy.log", Rewritten(combined, [](const LineFields& f, std::string_view) {
              std::string request(f.request);
              size_t a = request.find(' '), b = request.rfind(' ');
              return R"({"level":"info","ts":)" + std::to_string(EpochOf(f.time.clock)) +
                     R"(.25,"request":{"remote_ip":")" + Str(f.host) + R"(","method":")" +
                     request.substr(0, a) + R"(","uri":")" + request.substr(a + 1, b - a - 1) +
                     R"(","proto":")" + request.substr(b + 1) + R"(","headers":{"User-Agent":[")" +
                     Str(f.agent) + R"("]}},"size":)" + std::to_string(f.bytes) + R"(,"status":)" +
                     std::to_string(f.status) + "}";
            }));
  // The directive names the columns in the order the lines below write them. The request goes in
  // whole, as its two blanks already part it into method, stem and version.
  std::string w3c =
      "#Software: test\r\n#Fields: date time c-ip cs-method cs-uri-stem cs-version "
      "sc-status sc-bytes cs(User-Agent)\r\n";
  w3c += Rewritten(combined, [](const LineFields& f, std::string_view) {
    CivilTime c = Decompose(f.time.clock);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", int(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    std::string agent(f.agent);
    // Blanks separate the columns, so one left inside the agent would spread it over several.
    for (char& ch : agent) ch = ch == ' ' ? '+' : ch;
    std::string request(f.request);
    for (char& ch : request) ch = ch == ' ' ? ' ' : ch;
    // Rewritten adds the newline, so the carriage return here makes the line end in CRLF, as the
    // directives do.
    return std::string(when) + " " + Str(f.host) + " " + request + " " + std::to_string(f.status) +
           " " + std::to_string(f.bytes) + " " + agent + "\r";
  });
  dir.Write("iis.log", w3c);

  // The combined log read with its format named sets the yardstick: the other runs must match its
  // whole standard output, the counts of lines included.
  const ToolResult want = RunTool(Report({"--format", "combined", "--log", dir / "access.log"}));
  ASSERT_EQ(want.status, 0) << want.err;
  const std::string apache = R"(apache:%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")";
  const std::string nginx =
      R"(nginx:$remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" "$http_user_agent")";
  // The last four entries name no format and leave the choice to the tool.
  const std::vector<std::vector<std::string>> same = {
      {"--format", "vhost_combined", "--log", dir / "other_vhosts_access.log"},
      {"--format", apache, "--log", dir / "access.log"},
      {"--format", nginx, "--log", dir / "access.log"},
      {"--log", dir / "access.log"},
      {"--log", dir / "other_vhosts_access.log"},
      {"--log", dir / "caddy.log"},
      {"--log", dir / "iis.log"},
  };
  for (const auto& args : same) {
    SCOPED_TRACE(args[args.size() - 1] + " " + args[0] + " " + args[1]);
    ToolResult r = RunTool(Report(args));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want.out);
  }
  // The W3C log's directives are not lines: nothing is skipped.
  ToolResult iis = RunTool(Report({"--skipped", "--log", dir / "iis.log"}));
  EXPECT_EQ(iis.out.find("skipped:"), std::string::npos) << iis.out;
}

TEST(ReportFormats, ALogNoPresetReadsIsRefusedByName) {
  TempFolder dir;
  std::string text;
  for (int i = 0; i < 50; ++i)
    text += "Dec  3 10:00:" + std::to_string(10 + i % 50) + " host sshd[1]: x\n";
  dir.Write("syslog", text);
  ToolResult r = RunTool({"--now", kNow, "--log", dir / "syslog", "--refresh"});
  EXPECT_EQ(r.status, 1);
  // The counts are still printed although the command fails. The blank before 0 keeps a count such
  // as 10 from matching.
  EXPECT_NE(r.out.find(" 0 added"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(Quoted(dir / "syslog") + " is in no format known"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("combined reads 0"), std::string::npos) << r.err;
}

TEST(ReportFormats, SkippedLinesAreListedByFileAndReason) {
  TempFolder dir;
  std::string text = LogLines(10);
  text += "garbage\n";  // line 11
  text += LogLines(5, 10);
  text += R"(h - - [31/Dec/2026:10:00:00 +0000] "GET /" 200)"
          "\n";  // line 17: too few fields
  text += "garbage again\n";
  dir.Write("a.log", text);
  for (const char* threads : {"1", "3"}) {
    ToolResult r = RunTool({"--now", kNow, "--threads", threads, "--skipped", "--format",
                            "combined", "--log", dir / "a.log", "--refresh"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = dir / "a.log";
    EXPECT_EQ(r.out.substr(0, r.out.find("lines:")),
              "skipped: " + file + "\ttoo few fields\t3\t11\n")
        << threads;
  }
}

TEST(ReportFormats, FormatAndHostApplyToTheEntriesAfterThem) {
  TempFolder dir;
  dir.Write(
      "a.log",
      R"(p:1 10.0.0.1 - - [03/Dec/2026:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "a" "198.51.100.1, 10.0.0.9")"
      "\n");
  const std::string format =
      R"(apache:%v:%p %h %l %u %t "%r" %>s %O "%{Referer}i" "%{User-Agent}i" "%{X-Forwarded-For}i")";
  // The visitor is the forwarded address: leaving it out leaves no visit.
  for (const char* host : {"client", "forwarded"}) {
    ToolResult r = RunTool({"--now", kNow, "--exclude-host", "198.51.100.1", "--format", format,
                            "--host", host, "--log", dir / "a.log", "--refresh"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("Visits Total: ") + (host[0] == 'c' ? "1" : "0")),
              std::string::npos)
        << host << r.out;
  }
  // An unknown host source and an unclosed brace in a format end with status 2, not with the 1 of
  // a refresh that failed.
  EXPECT_EQ(RunTool({"--host", "proxy"}).status, 2);
  EXPECT_EQ(RunTool({"--format", "apache:%h %{x"}).status, 2);
}

}  // namespace
}  // namespace vt::testing
