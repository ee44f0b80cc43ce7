// Odd and hostile log input: lines at the length limits, line ends at block boundaries, files of
// nothing, of zero bytes and of random bytes, and logs fed to the loader split anywhere. Whatever
// the bytes, the loader must read the same lines however they arrive and keep the tree sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "B23Verify.h"
#include "LogLoader.h"
#include "ReadLogFile.h"
#include "TempLog.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBlock = kLogReadBlock;  // what ReadLogFile reads at a time
constexpr size_t kSmallBlock = 8192;          // a common block size of other readers and writers

const std::string kHead = R"(10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] "GET /)";
const std::string kTail = R"( HTTP/1.1" 200 5 "-" "Agent A")";

// A request line of exactly `bytes` bytes (its request padded with 'q'), without its line end.
std::string LineOf(size_t bytes, char host = '1') {
  std::string line = kHead + std::string(bytes - kHead.size() - kTail.size(), 'q') + kTail;
  line[7] = host;
  return line;
}
const std::string kOther =
    R"(10.0.0.2 - - [20/Dec/2026:10:00:05 +0000] "GET /b HTTP/1.1" 404 7 "-" "Agent B")";

struct Loaded {
  B23Tree<AVisits> root;
  LoadStats stats;
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  std::string Layout() const { return b23Layout(root, DescribeVisit); }
};

// Feeds the bytes in pieces of `piece` bytes (all at once for 0).
void Feed(const std::string& bytes, Loaded& out, size_t piece = 0) {
  LogLoader loader(out.root);
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t i = 0; i < bytes.size(); i += piece)
    loader.Feed(std::string_view(bytes).substr(i, piece));
  out.stats = loader.Stats();
}

void ExpectStats(const LoadStats& s, int64_t read, int64_t added) {
  EXPECT_EQ(s.read, read);
  EXPECT_EQ(s.added, added);
  EXPECT_EQ(s.skipped, read - added);
}

// The bytes read from a file and fed in several piece sizes must give one and the same tree.
void ExpectSameEveryWay(const std::string& bytes, int64_t read, int64_t added) {
  Loaded whole;
  Feed(bytes, whole);
  ExpectStats(whole.stats, read, added);
  B23Check check = verifyVisits(whole.root, true);
  EXPECT_TRUE(check.ok()) << check.fault;
  testing::TempLog file(bytes);
  Loaded fromFile;
  fromFile.stats = ReadLogFile(file.path(), fromFile.root);
  ExpectStats(fromFile.stats, read, added);
  EXPECT_TRUE(fromFile.Layout() == whole.Layout()) << "read from the file";
  for (size_t piece : {size_t{1}, size_t{1000}, kSmallBlock, kFileBlock}) {
    if (piece >= bytes.size() || (piece == 1 && bytes.size() > 300000)) continue;
    Loaded pieces;
    Feed(bytes, pieces, piece);
    ExpectStats(pieces.stats, read, added);
    EXPECT_TRUE(pieces.Layout() == whole.Layout()) << "fed in pieces of " << piece;
  }
}

size_t LongestRequest(const B23Tree<AVisits>& tree) {
  size_t longest = 0;
  WalkInOrder(tree, [&](const AVisits& v) {
    WalkInOrder(v.Hits, [&](const AHits& h) { longest = std::max(longest, h.Request.size()); });
  });
  return longest;
}

TEST(OddInput, LinesAtTheLengthLimitsAreReadWholeOrSkipped) {
  struct Case {
    size_t bytes;
    bool added;
  } cases[] = {{1023, true},  {1024, true},          {1025, true},
               {65535, true}, {kMaxLineBytes, true}, {kMaxLineBytes + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string line = LineOf(c.bytes);
    ASSERT_EQ(line.size(), c.bytes);
    for (const char* end : {"\n", "\r\n", "\r"}) {
      SCOPED_TRACE(end[1] ? "CR LF" : end[0] == '\r' ? "CR" : "LF");
      std::string log = line + end + kOther + end;
      ExpectSameEveryWay(log, 2, c.added ? 2 : 1);
      Loaded tree;
      Feed(log, tree, 777);
      size_t request = c.bytes - kHead.size() - kTail.size() + std::string("GET / HTTP/1.1").size();
      EXPECT_EQ(LongestRequest(tree.root),
                c.added ? request : std::string("GET /b HTTP/1.1").size());
    }
  }
}

// Request lines of a few hundred bytes, each ended by `end`, that make up exactly `total` bytes;
// the first byte of one line end lies at offset `split` (when split > 0).
std::string LinesEndingAt(size_t total, size_t split, const std::string& end) {
  std::string log;
  char host = '1';
  while (log.size() < total) {
    size_t left = total - log.size();
    size_t want = 200 + log.size() % 300;
    if (log.size() < split && log.size() + want + 200 > split)
      want = split - log.size() + end.size();
    if (left < want + 200) want = left;
    if (want > kMaxLineBytes) want = kMaxLineBytes;
    log += LineOf(want - end.size(), host) + end;
    host = host == '9' ? '1' : host + 1;
  }
  return log;
}

TEST(OddInput, LineEndsAtBlockBoundaries) {
  struct Case {
    const char* name;
    size_t size, boundary;  // a line end's first byte is the last byte before `boundary`
    std::string end;
  } cases[] = {
      {"CR LF split by the file block", kFileBlock + 5000, kFileBlock, "\r\n"},
      {"CR alone last in the file block", kFileBlock + 5000, kFileBlock, "\r"},
      {"LF alone last in the file block", kFileBlock + 5000, kFileBlock, "\n"},
      {"CR LF split at 8192 bytes", 3 * kSmallBlock + 700, kSmallBlock, "\r\n"},
      {"CR alone last before 8192 bytes", 3 * kSmallBlock + 700, kSmallBlock, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = LinesEndingAt(c.size, c.boundary - 1, c.end);
    ASSERT_EQ(log.size(), c.size);
    ASSERT_EQ(log[c.boundary - 1], c.end[0]);
    int64_t lines = 0;
    for (size_t i = 0; i < log.size(); ++i) lines += log[i] == c.end.back() ? 1 : 0;
    // Every line arrives whole: a lost or doubled byte would break its request or its host.
    ExpectSameEveryWay(log, lines, lines);
  }
}

TEST(OddInput, FilesOfWholeBlocks) {
  for (size_t size : {kSmallBlock, 5 * kSmallBlock, kFileBlock, 2 * kFileBlock}) {
    SCOPED_TRACE(size);
    std::string log = LinesEndingAt(size, 0, "\r\n");
    ASSERT_EQ(log.size(), size);
    int64_t lines = static_cast<int64_t>(std::count(log.begin(), log.end(), '\n'));
    ExpectSameEveryWay(log, lines, lines);
    // Without its last line end the last line is not read yet.
    ExpectSameEveryWay(log.substr(0, size - 2), lines - 1, lines - 1);
  }
}

TEST(OddInput, FilesOfNothingZeroBytesAndRandomBytes) {
  std::mt19937 random(2026);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string noisyLines;  // random bytes with many line ends and a few real lines
  for (int i = 0; i < 2000; ++i) {
    noisyLines += noise.substr(random() % 1000, random() % 120);
    noisyLines += i % 50 == 0 ? kOther : "";
    noisyLines += "\r\n\0"[random() % 3];
  }
  std::string zeroLines;  // each line begins with a zero byte: read, and skipped
  for (int i = 0; i < 100; ++i) zeroLines += std::string(1 + i, '\0') + kOther + "\n";
  struct Case {
    const char* name;
    std::string bytes;
    int64_t read, added;  // -1: whatever the bytes give, as long as it is the same every way
  } cases[] = {
      {"empty file", "", 0, 0},
      {"one line feed", "\n", 0, 0},
      {"one CR LF", "\r\n", 0, 0},
      {"line ends only", "\r\n\n\r\r\r\n\n", 0, 0},
      {"one zero byte", std::string(1, '\0'), 0, 0},
      {"a zero byte and a line feed", std::string("\0\n", 2), 1, 0},
      {"zero bytes without a line end", std::string(100000, '\0'), 0, 0},
      {"lines that begin with zero bytes", zeroLines, 100, 0},
      {"random bytes", noise, -1, -1},
      {"random lines", noisyLines, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded whole;
    Feed(c.bytes, whole);
    int64_t read = c.read < 0 ? whole.stats.read : c.read;
    int64_t added = c.added < 0 ? whole.stats.added : c.added;
    ExpectSameEveryWay(c.bytes, read, added);
  }
}

// Every way of cutting a small log into two or three pieces (empty pieces too) reads the same
// lines into the same tree.
TEST(OddInput, EverySplitOfASmallLogGivesTheSameTree) {
  const std::string a = R"(h1 - - [20/Dec/2026:10:00:00 +0000] "GET /a" 200 1 "-" "A")";
  const std::string b = R"(h1 - - [20/Dec/2026:10:20:00 +0000] "GET /b" 200 2 "r" "A")";
  const std::string c = R"(h2 - - [20/Dec/2026:09:00:00 +0000] "GET /c" 304 -)";
  const std::string log = a + "\r\n" + b + "\r\r\n" + c + "\n\n" + "junk\r" + a + "\r\n" + b + "\r";
  Loaded whole;
  Feed(log, whole);
  ExpectStats(whole.stats, 6, 5);
  const std::string expected = whole.Layout();
  auto loadPieces = [&](std::initializer_list<std::string_view> pieces) {
    Loaded tree;
    LogLoader loader(tree.root);
    for (std::string_view p : pieces) loader.Feed(p);
    ExpectStats(loader.Stats(), 6, 5);
    return tree.Layout();
  };
  std::string_view all(log);
  for (size_t i = 0; i <= log.size(); ++i) {
    SCOPED_TRACE("cut at " + std::to_string(i));
    ASSERT_EQ(loadPieces({all.substr(0, i), all.substr(i)}), expected);
    ASSERT_EQ(loadPieces({all.substr(0, i), "", all.substr(i)}), expected);
    for (size_t j = i; j <= log.size(); j += 5) {
      SCOPED_TRACE("and at " + std::to_string(j));
      ASSERT_EQ(loadPieces({all.substr(0, i), all.substr(i, j - i), all.substr(j)}), expected);
    }
  }
}

// Fault of the tree's split rule (see TextOrderHoldsWhenACarriedVisitLiesInTheToleranceZone),
// disabled until it is mended: lines out of time order leave a visit where its host's searches do
// not find it, so reading the unchanged log again makes new visits of lines already read.
TEST(OddInput, ReadingAnOutOfOrderLogAgainAddsNoVisit) {
  std::string log;
  for (const auto& [host, thousands] : {std::pair{'a', 4},
                                        {'b', 3},
                                        {'a', 6},
                                        {'a', 5},
                                        {'a', 2},
                                        {'a', 4},
                                        {'a', 3},
                                        {'b', 1},
                                        {'b', 8},
                                        {'a', 0}}) {
    int s = 36000 + thousands * 1000;
    char line[120];
    std::snprintf(
        line, sizeof line,
        "10.0.0.%c - - [20/Dec/2026:%02d:%02d:%02d +0000] \"GET /%d HTTP/1.1\" 200 1 \"-\" "
        "\"A\"\n",
        host, s / 3600, s / 60 % 60, s % 60, thousands);
    log += line;
  }
  Loaded tree;
  Feed(log, tree);
  size_t visits = CountRecords(tree.root);
  Feed(log, tree);
  EXPECT_EQ(CountRecords(tree.root), visits);
  B23Check check = verifyVisits(tree.root, true);
  EXPECT_TRUE(check.ok()) << check.fault;
}

}  // namespace
}  // namespace vt
