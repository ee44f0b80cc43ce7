// Formats on every path of a load: W3C's #Fields: lines that change the columns mid-file, read on
// one thread, on several (where the directive lines before each segment are taken in order) and
// cut ahead from compressed text; the skipped lines' tally on each path; and a Refresh that keeps
// what auto chose and the columns in effect, so that appended and rotated files read on alike.
#include <gtest/gtest.h>

#include <cstdio>

#include "CombinedFormat.h"
#include "LineFormat.h"
#include "LogFixtures.h"
#include "LogLoader.h"
#include "LogSet.h"
#include "LogText.h"

namespace vt {
namespace {

using namespace vt::testing;

const char* const kFieldsA =
    "#Fields: date time c-ip cs-method cs-uri-stem cs-version sc-status sc-bytes cs(User-Agent) "
    "cs(Referer)";
const char* const kFieldsB =
    "#Fields: c-ip cs(User-Agent) date time sc-status cs-method cs-uri-stem cs-version sc-bytes "
    "cs(Referer)";

// Lines first .. first + count - 1 of the generated log in W3C, their columns changing every 700
// lines (each change a #Fields: line of its own); every 1000th line a garbage one.
std::string W3cLines(int count, int first = 0) {
  std::string out;
  const std::string combined = LogLines(count, first);
  size_t start = 0;
  for (int i = first; i < first + count; ++i) {
    size_t end = combined.find('\n', start);
    LineFields f = CombinedFormat().Read(std::string_view(combined).substr(start, end - start));
    start = end + 1;
    const bool b = (i / 700) % 2 == 1;
    if (i % 700 == 0) out += std::string(b ? kFieldsB : kFieldsA) + "\r\n";
    CivilTime c = Decompose(f.time.clock);
    char date[16], clock[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", int(c.year), c.month, c.day);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    std::string agent(f.agent);
    for (char& ch : agent) ch = ch == ' ' ? '+' : ch;
    std::string request(f.request);
    std::string method = request.substr(0, request.find(' '));
    std::string uri = request.substr(method.size() + 1, request.rfind(' ') - method.size() - 1);
    std::string version = request.substr(request.rfind(' ') + 1);
    const std::string host(f.host), referrer(f.referrer), status = std::to_string(f.status),
                                                          bytes = std::to_string(f.bytes);
    if (b)
      out += host + " " + agent + " " + date + " " + clock + " " + status + " " + method + " " +
             uri + " " + version + " " + bytes + " " + referrer + "\r\n";
    else
      out += std::string(date) + " " + clock + " " + host + " " + method + " " + uri + " " +
             version + " " + status + " " + bytes + " " + agent + " " + referrer + "\r\n";
  }
  return out;
}

// The combined format, without finding a line's host alone.
LineFormatPtr ReadWhileDealing() {
  class Format final : public LineFormat {
    std::string_view Name() const override { return "combined"; }
    LineFields Read(std::string_view line, LineScratch& scratch) const override {
      return DefaultLineFormat().Read(line, scratch);
    }
  };
  return std::make_shared<Format>();
}

std::string Loaded(const std::string& text, int threads, SkipTally* tally = nullptr) {
  OwnedTree tree;
  {
    LogLoader loader(tree.root, threads);
    loader.BeginText(MakeLineFormat("w3c"));
    // Fed in uneven pieces, so that blocks begin anywhere.
    for (size_t at = 0; at < text.size(); at += 777777)
      loader.Feed(std::string_view(text).substr(at, 777777));
    loader.Stats();
    if (tally) *tally = loader.TextTally();
  }
  return TreeText(tree.root);
}

TEST(FormatPaths, W3cColumnsThatChangeMidFileReadAlikeOnEveryPath) {
  const int n = 60000;
  const std::string want = TreeTextOf(LogLines(n));
  const std::string w3c = W3cLines(n);
  SkipTally one;
  EXPECT_TRUE(Loaded(w3c, 1, &one) == want);
  EXPECT_EQ(one.Skipped(), 0);
  EXPECT_EQ(one.lines, n + (n + 699) / 700);
  for (int threads : {2, 5}) {
    SkipTally several;
    EXPECT_TRUE(Loaded(w3c, threads, &several) == want) << threads;
    EXPECT_EQ(several.lines, one.lines) << threads;
  }
  // Cut ahead of a loader on one thread, from compressed text.
  TempFolder dir;
  RegularFile file(dir.Write("w3c.gz", Gzip(w3c)));
  LogText text(std::move(file), dir / "w3c.gz", Compression::Gzip);
  OwnedTree tree;
  {
    LogLoader loader(tree.root, 1);
    loader.BeginText(MakeLineFormat("w3c"));
    TextRead read = loader.Read(text);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    loader.Stats();
    EXPECT_EQ(loader.TextTally().lines, one.lines);
    EXPECT_EQ(loader.LastDirective(), kFieldsB);  // 60000 / 700 changes: the last is B
  }
  EXPECT_TRUE(TreeText(tree.root) == want);
}

TEST(FormatPaths, SkippedLinesAreTalliedAlikeOnEveryPath) {
  std::string text = LogLines(30000);
  // Garbage lines at known numbers (lines count from 1).
  std::vector<int> bad = {1, 7777, 20001, 29999};
  std::string withBad;
  size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    if (std::find(bad.begin(), bad.end(), line) != bad.end()) {
      withBad += line == 20001 ? "h - - [31/Apr/2026:00:00:00 +0000] \"GET /\" 200 1 \"-\" \"a\"\n"
                               : "no date here at all\n";
      continue;
    }
    size_t end = text.find('\n', start);
    withBad += text.substr(start, end + 1 - start);
    start = end + 1;
  }
  std::string visits;
  auto load = [&](int threads, LineFormatPtr format) {
    OwnedTree tree;
    LogLoader loader(tree.root, threads);
    loader.BeginText(std::move(format));
    for (size_t at = 0; at < withBad.size(); at += 500000)
      loader.Feed(std::string_view(withBad).substr(at, 500000));
    loader.Stats();
    visits = TreeText(tree.root);
    return loader.TextTally();
  };
  const SkipTally one = load(1, MakeLineFormat("combined"));
  const std::string oneVisits = visits;
  EXPECT_EQ(one.count[size_t(LineFault::TooFewFields)], 3);
  EXPECT_EQ(one.firstLine[size_t(LineFault::TooFewFields)], 1);
  // The combined format does not check the calendar: 31 April reads as 1 May.
  EXPECT_EQ(one.Skipped(), 3);
  // The combined format finds a line's host alone, so several threads deal its lines out unread;
  // without that, they read each line as they deal it out.
  ASSERT_TRUE(MakeLineFormat("combined")->FindsHostAlone());
  for (LineFormatPtr format : {MakeLineFormat("combined"), ReadWhileDealing()}) {
    for (int threads : {2, 6}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   (format->FindsHostAlone() ? "unread" : "read"));
      const SkipTally several = load(threads, format);
      EXPECT_EQ(several.lines, one.lines);
      EXPECT_EQ(several.count, one.count);
      EXPECT_EQ(several.firstLine, one.firstLine);
      EXPECT_TRUE(visits == oneVisits);
    }
  }
}

TEST(FormatPaths, ARefreshKeepsTheChosenFormatAndColumnsForAppendedAndRotatedFiles) {
  TempFolder dir;
  OwnedTree tree;
  LogReadState state;
  RefreshOptions options;
  options.formats = {LogEntryFormat()};  // auto
  const std::vector<LogEntry> entries{LogEntry(dir / "u_ex*.log")};
  // A file with only its header: read as the default, chosen again once it has lines.
  dir.Write("u_ex1.log", "#Software: test\r\n");
  RefreshStats s = RefreshLogSet(entries, state, tree.root, options);
  EXPECT_TRUE(s.problems.empty());
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].format, "");
  dir.Write("u_ex1.log", "#Software: test\r\n" + W3cLines(1000));
  s = RefreshLogSet(entries, state, tree.root, options);
  EXPECT_TRUE(s.problems.empty()) << s.problems.front();
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].format, "w3c");
  EXPECT_EQ(state[0].directive, kFieldsB);
  // Appended lines read on in the columns in effect where the read stopped.
  dir.Append("u_ex1.log", W3cLines(300, 1000));
  s = RefreshLogSet(entries, state, tree.root, options);
  EXPECT_EQ(s.lines.read, 300);
  EXPECT_EQ(s.lines.skipped, 0);
  // Rotated: the file under a new name is the same file read before.
  dir.Rename("u_ex1.log", "u_ex0.log");
  dir.Write("u_ex1.log", std::string(kFieldsB) + "\r\n" + W3cLines(100, 1300));
  s = RefreshLogSet(entries, state, tree.root, options);
  EXPECT_EQ(s.lines.read, 100);
  EXPECT_EQ(s.lines.skipped, 0);
  EXPECT_TRUE(TreeText(tree.root) == TreeTextOf(LogLines(1400)));
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_EQ(s.files[0].format, "w3c");
}

}  // namespace
}  // namespace vt
