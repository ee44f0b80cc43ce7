#include "LogReader.h"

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
#include "TempLog.h"
#include "VisitCounts.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

const std::string kA =
    R"L(10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] "GET /a HTTP/1.1" 200 100 "-" "Agent A")L";
const std::string kB =
    R"L(10.0.0.2 - - [20/Dec/2026:10:00:05 +0000] "GET /b HTTP/1.1" 404 7 "-" "Agent B")L";
const std::string kC =
    R"L(10.0.0.1 - - [20/Dec/2026:10:10:00 +0000] "GET /c HTTP/1.1" 200 9 "-" "Agent A")L";

struct Tree {
  B23Node<AVisits>* root = nullptr;
  ~Tree() { FreeAll(root); }
  size_t Visits() const { return RecordCount(root); }
  size_t Hits() const {
    size_t n = 0;
    WalkInOrder(root, [&](const AVisits& v) { n += RecordCount(v.Hits); });
    return n;
  }
};

LoadStats Load(const std::string& bytes, Tree& tree, size_t piece = 0) {
  LogLoader loader(tree.root);
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t i = 0; i < bytes.size(); i += piece)
    loader.Feed(std::string_view(bytes).substr(i, piece));
  return loader.Stats();
}

// Inserts the lines one by one into `plain`, and loads them into `loaded` in pieces of `piece`
// bytes, so that the loader's shortcuts can be checked against plain inserts.
void LoadBothWays(const std::vector<std::string>& lines, Tree& plain, Tree& loaded, size_t piece) {
  std::string log;
  for (const std::string& line : lines) {
    Insert(new AVisits(line), plain.root);
    log += line + "\n";
  }
  Load(log, loaded, piece);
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
    for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, kA.size() + 1}) {
      SCOPED_TRACE(piece);
      Tree tree;
      LoadStats stats = Load(c.bytes, tree, piece);
      EXPECT_EQ(stats.read, c.read);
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
  EXPECT_EQ(longest, request.size() + 5);
}

TEST(LogLoader, ReadingAnUnchangedLogAgainAddsNothing) {
  std::string log = kA + "\n" + kB + "\n" + kC + "\n";
  Tree tree;
  Load(log, tree);
  Load(log, tree);
  EXPECT_EQ(tree.Visits(), 2u);
  EXPECT_EQ(tree.Hits(), 3u);
  // A grown log adds only its new line.
  std::string later =
      R"L(10.0.0.2 - - [20/Dec/2026:10:20:05 +0000] "GET /d HTTP/1.1" 200 7 "-" "Agent B")L";
  Load(log + later + "\n", tree);
  EXPECT_EQ(tree.Visits(), 2u);
  EXPECT_EQ(tree.Hits(), 4u);
}

// The loader must build exactly the tree that inserting AVisits(line) one by one builds.
TEST(LogLoader, BuildsTheSameTreeAsPlainInserts) {
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    int second = (i * 7919) % 20000;  // out of time order, within and beyond the session gap
    char date[40];
    std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:%02d", 1 + second / 86400,
                  second / 3600 % 24, second / 60 % 60, second % 60);
    lines.push_back("10.0.0." + std::to_string(i % 5) + " - - [" + date + " +0000] \"GET /" +
                    std::to_string(i % 13) + "\" 200 " + std::to_string(i % 3) + " \"-\" \"Agent " +
                    std::to_string(i % 2) + "\"");
  }
  Tree plain, loaded;
  LoadBothWays(lines, plain, loaded, 333);
  std::vector<std::string> a, b;
  auto describe = [](std::vector<std::string>& out) {
    return [&out](const AVisits& v) {
      std::string s = v.Host.str() + "|" + v.Agent.str() + "|" +
                      std::to_string(v.FirstTime.Seconds()) + "|" +
                      std::to_string(v.LastTime.Seconds()) + "|";
      WalkInOrder(v.Hits, [&](const AHits& h) { s += h.Request.str() + ","; });
      out.push_back(s);
    };
  };
  WalkInOrder(plain.root, describe(a));
  WalkInOrder(loaded.root, describe(b));
  EXPECT_EQ(a, b);
}

// The tree's shape, node by node, so that two trees can be compared exactly.
std::string Shape(const B23Node<AVisits>* n) {
  if (!n) return ".";
  auto key = [](const AVisits* v) {
    return v->Host.str() + "/" + v->Agent.str() + "@" + std::to_string(v->FirstTime.Seconds()) +
           "-" + std::to_string(v->LastTime.Seconds()) + "#" + std::to_string(RecordCount(v->Hits));
  };
  std::string s = "(" + key(n->Key1) + " " + Shape(n->LeftChild) + " " + Shape(n->MiddleChild);
  if (n->Key2) s += " " + key(n->Key2) + " " + Shape(n->RightChild);
  return s + ")";
}

// Loads the lines both ways, by plain inserts and by the loader with its shortcuts, and compares
// the trees' shapes.
void ExpectShapeOfPlainInserts(const std::vector<std::string>& lines, size_t leastVisits) {
  Tree plain, loaded;
  LoadBothWays(lines, plain, loaded, 65536);
  EXPECT_EQ(Shape(plain.root), Shape(loaded.root));
  EXPECT_GT(loaded.Visits(), leastVisits);
}

std::string LineAt(const std::string& host, int second, const std::string& request,
                   const std::string& agent) {
  char date[40];
  std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:%02d", 1 + second / 86400,
                second / 3600 % 24, second / 60 % 60, second % 60);
  return host + " - - [" + date + " +0000] \"GET /" + request + "\" 200 5 \"-\" \"" + agent + "\"";
}

// Runs of lines from one visitor, many visitors sharing hosts and agents, times out of order and
// around the session gap: the loader's shortcuts must leave exactly the tree of plain inserts,
// whether each run comes whole or the runs of many visitors are interleaved line by line (the
// visitors then come back to fingers and trails that insertions elsewhere have or have not made
// stale).
TEST(LogLoader, ShortcutsKeepTheTreeShapeOfPlainInserts) {
  for (int interleave : {1, 40}) {
    SCOPED_TRACE("visitors at once: " + std::to_string(interleave));
    std::mt19937 random(99);
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 3000; ++run) {
      std::string host =
          "10." + std::to_string(random() % 3) + ".0." + std::to_string(random() % 60);
      std::string agent = "Agent " + std::to_string(random() % 4);
      int second = static_cast<int>(random() % 80000);
      runs.emplace_back();
      for (int k = static_cast<int>(random() % 6); k >= 0; --k) {
        second += static_cast<int>(random() % 2000);
        runs.back().push_back(LineAt(host, second, std::to_string(random() % 9), agent));
      }
    }
    // Up to `interleave` runs are under way; each line comes from one of them at random.
    std::vector<std::string> lines;
    std::vector<std::pair<size_t, size_t>> open;  // run, next line
    for (size_t next = 0; next < runs.size() || !open.empty();) {
      while (open.size() < static_cast<size_t>(interleave) && next < runs.size())
        open.emplace_back(next++, 0);
      size_t pick = random() % open.size();
      auto& [run, line] = open[pick];
      lines.push_back(runs[run][line]);
      if (++line == runs[run].size()) open.erase(open.begin() + static_cast<long>(pick));
    }
    ExpectShapeOfPlainInserts(lines, 500);
  }
}

// A few visitors with hundreds of visits each, so that their visits lie many levels below their
// fingers and their trails are long, and between their lines new visitors of the same hosts whose
// visits land among theirs.
TEST(LogLoader, BusyVisitorsFarBelowTheirFingersKeepTheTreeShape) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  std::vector<int> clock(6, 0);
  for (int i = 0; i < 6000; ++i) {
    int visitor = static_cast<int>(random() % clock.size());
    std::string host = "10.0.0." + std::to_string(visitor / 2);
    // Mostly forward in time, now and then a new session, now and then a step back.
    int step = static_cast<int>(random() % 10 == 0 ? 1500 + random() % 3000 : random() % 400);
    clock[visitor] += random() % 25 == 0 ? -3 * step : step;
    if (clock[visitor] < 0) clock[visitor] = 0;
    lines.push_back(LineAt(host, clock[visitor], std::to_string(random() % 5),
                           "Agent " + std::to_string(visitor % 2)));
    if (random() % 3 == 0) {  // a newcomer on one of those hosts, sorting among their agents
      lines.push_back(LineAt("10.0.0." + std::to_string(random() % 3), clock[visitor], "n",
                             "Agent " + std::to_string(random() % 2) + " " + std::to_string(i)));
    }
  }
  ExpectShapeOfPlainInserts(lines, 500);
}

TEST(ReadLogFile, RefusesWhatIsNotARegularFile) {
  Tree tree;
  try {
    ReadLogFile("/tmp", tree.root);
    FAIL() << "a directory was read";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "\"/tmp\" is not a regular file");
  }
  std::string fifo =
      (fs::temp_directory_path() / ("vantrel-fifo-" + std::to_string(getpid()))).string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadLogFile(fifo, tree.root), Error);  // must not block waiting for a writer
  fs::remove(fifo);
  EXPECT_THROW(ReadLogFile("/dev/zero", tree.root), Error);
  try {
    ReadLogFile("/nonexistent/access.log", tree.root);
    FAIL() << "a missing file was read";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"/nonexistent/access.log\""), std::string::npos);
  }
  EXPECT_EQ(tree.root, nullptr);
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
