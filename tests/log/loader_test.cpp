/*
 * Checks that log text becomes the right tree of visits, each holding its own tree of hits, and
 * that the line counts agree with it. Small logs built from shared sample lines go through a
 * loader in pieces of chosen size, while other cases go through real paths with ReadLogFile. Both
 * write into a root the test owns, so loading twice into one root shows how a repeated or grown
 * log merges. Counts taken by walking the tree are compared with the loader's statistics.
 */
#include "LogLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Error.h"
#include "ReadLogFile.h"
#include "TempLog.h"
#include "VisitCounts.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// kA and kC share host and agent and lie ten minutes apart, so they form one visit with two hits.
// kB comes from another host and agent, so all three lines give 2 visits and 3 hits.
const std::string kA =
    R"L(10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] "GET /a HTTP/1.1" 200 100 "-" "Agent A")L";
const std::string kB =
    R"L(10.0.0.2 - - [20/Dec/2026:10:00:05 +0000] "GET /b HTTP/1.1" 404 7 "-" "Agent B")L";
const std::string kC =
    R"L(10.0.0.1 - - [20/Dec/2026:10:10:00 +0000] "GET /c HTTP/1.1" 200 9 "-" "Agent A")L";

struct Tree {
  B23Tree<AVisits> root;
  size_t Visits() const { return CountRecords(root); }
  // Sums over the visits, since counting the records of root gives visits only.
  size_t Hits() const {
    size_t n = 0;
    WalkInOrder(root, [&](const AVisits& v) { n += CountRecords(v.Hits); });
    return n;
  }
};

// Each call makes a new loader, so an unfinished line never carries over to the next call; only
// the tree does. A piece of 0 becomes one more than the size, which feeds everything in a single
// call, or makes no call for empty bytes.
LoadStats Load(const std::string& bytes, Tree& tree, size_t piece = 0) {
  LogLoader loader(tree.root);
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t i = 0; i < bytes.size(); i += piece)
    loader.Feed(std::string_view(bytes).substr(i, piece));
  return loader.Stats();
}

TEST(LogLoader, EveryLineEndFormReadsTheSameLines) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t read, visits, hits;
  } cases[] = {
      {"CR LF", kA + "\r\n" + kB + "\r\n" + kC + "\r\n", 3, 2, 3},
      {"LF", kA + "\n" + kB + "\n" + kC + "\n", 3, 2, 3},
      {"CR", kA + "\r" + kB + "\r" + kC + "\r", 3, 2, 3},
      {"mixed", kA + "\r" + kB + "\n" + kC + "\r\n", 3, 2, 3},
      {"no final line end", kA + "\r\n" + kB + "\r\n" + kC, 2, 2, 2},
      {"empty lines are ignored", "\n\r\n" + kA + "\n\n\r\r\n" + kB + "\r\n\n" + kC + "\n\n", 3, 2,
       3},
      {"LF CR is two line ends", kA + "\n\r" + kB + "\n", 2, 2, 2},
      {"empty file", "", 0, 0, 0},
      {"one line feed", "\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 1 put CR and LF in separate Feed calls. In a log that starts with kA and CR LF,
    // kA.size() + 1 ends the first piece exactly between the two.
    for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, kA.size() + 1}) {
      SCOPED_TRACE(piece);
      Tree tree;
      LoadStats stats = Load(c.bytes, tree, piece);
      EXPECT_EQ(stats.read, c.read);
      // Empty lines must not appear in any count, so read equals added even in the cases full of
      // bare line ends.
      EXPECT_EQ(stats.added, c.read);
      EXPECT_EQ(stats.skipped, 0);
      EXPECT_EQ(static_cast<int64_t>(tree.Visits()), c.visits);
      EXPECT_EQ(static_cast<int64_t>(tree.Hits()), c.hits);
    }
  }
}

TEST(LogLoader, LinesThatAreNotRequestsAreSkippedAndCounted) {
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"garbage", "this is not a log line at all"},
      {"six tokens", R"L(h - - [20/Dec/2026:10:00:00 +0000] "GET /" 200)L"},
      {"date without brackets field", R"L(h - - - "GET /" 200 5)L"},
      {"month in lower case", R"L(h - - [20/dec/2026:10:00:00 +0000] "GET /" 200 5)L"},
      {"short date", R"L(h - - [20/Dec/2026:10:00:0] "GET /" 200 5)L"},
      {"letters in the year", R"L(h - - [20/Dec/20x6:10:00:00 +0000] "GET /" 200 5)L"},
      {"zero byte first", std::string("\0", 1) + kA},
      {"zero byte cuts the line", kA.substr(0, 30) + std::string("\0", 1) + kA.substr(30)},
      {"too long", kA + std::string(kMaxLineBytes, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree;
    // kB follows each bad line to show that the loader picks up again at the next line end. The
    // overlong line spans many pieces of 4096 bytes, yet must count as one skipped line.
    LoadStats stats = Load(c.line + "\n" + kB + "\n", tree, 4096);
    EXPECT_EQ(stats.read, 2);
    EXPECT_EQ(stats.added, 1);
    EXPECT_EQ(stats.skipped, 1);
    EXPECT_EQ(tree.Visits(), 1u);
  }
}

TEST(LogLoader, CommonFormatAndLongLinesAreRead) {
  Tree tree;
  std::string common = R"L(h - - [20/Dec/2026:10:00:00 +0000] "GET /" 304 -)L";
  std::string request(60000, 'q');
  std::string longLine =
      "h2 - - [20/Dec/2026:10:00:00 +0000] \"GET /" + request + "\" 200 5 \"-\" \"A\"";
  ASSERT_LE(longLine.size(), kMaxLineBytes);
  LoadStats stats = Load(common + "\n" + longLine + "\n", tree, 8192);
  EXPECT_EQ(stats.added, 2);
  size_t longest = 0;
  WalkInOrder(tree.root, [&](const AVisits& v) {
    WalkInOrder(v.Hits, [&](const AHits& h) { longest = std::max(longest, h.Request.size()); });
  });
  // The request is "GET /" plus the padding: 5 + 60000 = 60005 bytes, with nothing cut although
  // the line spans several pieces.
  EXPECT_EQ(longest, request.size() + 5);
}

TEST(LogLoader, ReadingAnUnchangedLogAgainAddsNothing) {
  std::string log = kA + "\n" + kB + "\n" + kC + "\n";
  Tree tree;
  Load(log, tree);
  // The second loader knows nothing of the first, so the repeated lines can only be recognised
  // from what the tree holds.
  Load(log, tree);
  EXPECT_EQ(tree.Visits(), 2u);
  EXPECT_EQ(tree.Hits(), 3u);
  // A grown log adds only its new line.
  std::string later =
      R"L(10.0.0.2 - - [20/Dec/2026:10:20:05 +0000] "GET /d HTTP/1.1" 200 7 "-" "Agent B")L";
  Load(log + later + "\n", tree);
  EXPECT_EQ(tree.Visits(), 2u);
  // The new line comes twenty minutes after kB from the same host and agent, so it joins that
  // visit: hits go from 3 to 4 and visits stay at 2.
  EXPECT_EQ(tree.Hits(), 4u);
}

TEST(ReadLogFile, RefusesWhatIsNotARegularFile) {
  Tree tree;
  try {
    ReadLogFile("/tmp", tree.root);
    FAIL() << "a directory was read";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "\"/tmp\" is not a regular file");
  }
  // The process id in the name keeps test runs at the same time from colliding.
  std::string fifo =
      (fs::temp_directory_path() / ("vantrel-fifo-" + std::to_string(getpid()))).string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadLogFile(fifo, tree.root), Error);  // must not block waiting for a writer
  fs::remove(fifo);
  // This device never reaches an end, so it has to be refused by its type, not by reading it.
  EXPECT_THROW(ReadLogFile("/dev/zero", tree.root), Error);
  try {
    ReadLogFile("/nonexistent/access.log", tree.root);
    FAIL() << "a missing file was read";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"/nonexistent/access.log\""), std::string::npos);
  }
  // None of the refused paths may leave a record behind.
  EXPECT_TRUE(tree.root.empty());
}

TEST(ReadLogFile, ReadsAFileAndReportsProgress) {
  testing::TempLog file(kA + "\r\n" + kB + "\r\n" + kC + "\r\n");
  Tree tree;
  uint64_t lastDone = 0, total = 0;
  LoadStats stats = ReadLogFile(file.path(), tree.root, [&](uint64_t done, uint64_t size) {
    lastDone = done;
    total = size;
  });
  EXPECT_EQ(stats.added, 3);
  EXPECT_EQ(lastDone, total);
  VisitCounts counts = CountVisits(tree.root, CivilTime{2026, 12, 20, 15, 0, 0});
  EXPECT_EQ(counts.total, 2);
  EXPECT_EQ(counts.today, 2);
  // Both visits fall on 20 December, so from midnight of the 21st they no longer count as today's.
  EXPECT_EQ(CountVisits(tree.root, CivilTime{2026, 12, 21, 0, 0, 0}).today, 0);
}

TEST(ReadLogFile, RealApacheLog) {
  std::string path = std::string(VANTREL_SHARED_DATA) + "/apache_logs";
  if (!fs::exists(path)) GTEST_SKIP() << "the shared sample log is not beside this clone";
  Tree tree;
  LoadStats stats = ReadLogFile(path, tree.root);
  EXPECT_EQ(stats.read, 10000);
  EXPECT_EQ(stats.added + stats.skipped, stats.read);
  EXPECT_EQ(stats.added, 10000);  // its longest request line is 1363 bytes
  EXPECT_EQ(tree.Visits(), 3224u);
  size_t hits = tree.Hits();
  // Out-of-order lines can leave a session split; a second reading then may add a hit to the
  // neighbouring part, but never a visit.
  ReadLogFile(path, tree.root);
  EXPECT_EQ(tree.Visits(), 3224u);
  EXPECT_GE(tree.Hits(), hits);
}

}  // namespace
}  // namespace vt
