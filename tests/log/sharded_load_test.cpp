// Loading on several threads against loading on one: the same counts, the same visits and hits in
// the same order, so the same saved project, for any thread count, block size and tree already
// there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "B23Verify.h"
#include "LogLoader.h"
#include "Project.h"
#include "ProjectFile.h"
#include "ReadLogFile.h"
#include "ShardedLoad.h"
#include "TempLog.h"

namespace vt {
namespace {

const int kThreadCounts[] = {2, 3, 8, 16};

// The lines of a genlog log (cached: each is made once per test program).
const std::string& Genlog(int lines, int seed) {
  static std::map<std::pair<int, int>, std::string> made;
  auto& text = made[{lines, seed}];
  if (!text.empty()) return text;
  std::string command = std::string(VANTREL_GENLOG) + " --lines " + std::to_string(lines) +
                        " --seed " + std::to_string(seed) + " --end 2026-12-20 --days 5";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[1 << 16];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}
// The log with each line's host (its first token) replaced by what `host` makes of its index.
template <class Host>
std::string Rehosted(const std::string& text, Host host) {
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = host(i) + lines[i].substr(lines[i].find(' '));
  return Joined(lines);
}

struct Loaded {
  LoadStats stats;
  std::string saved;  // the project file of a project holding just these visits
};

// Feeds `parts` one after another (each through a loader of its own, as the files of a set are
// read), each in pieces of `piece` bytes, and saves the visits.
Loaded Load(const std::vector<std::string>& parts, int threads, size_t piece) {
  Project project;
  Loaded out;
  for (const std::string& bytes : parts) {
    LogLoader loader(project.VisitTree, threads);
    for (size_t i = 0; i < bytes.size(); i += piece)
      loader.Feed(std::string_view(bytes).substr(i, piece));
    const LoadStats& s = loader.Stats();
    out.stats.read += s.read;
    out.stats.added += s.added;
    out.stats.skipped += s.skipped;
  }
  B23Check check = verifyVisits(project.VisitTree, true);
  EXPECT_TRUE(check.ok()) << check.fault;
  out.saved = ProjectBytes(project);
  return out;
}

// Feeds `parts` through one loader, as the files of one Refresh are read, and notes the counts
// after each part: a load on several threads goes on from part to part.
Loaded LoadInOne(const std::vector<std::string>& parts, int threads, size_t piece,
                 std::vector<int64_t>& readAfter) {
  Project project;
  Loaded out;
  {
    LogLoader loader(project.VisitTree, threads);
    for (const std::string& bytes : parts) {
      for (size_t i = 0; i < bytes.size(); i += piece)
        loader.Feed(std::string_view(bytes).substr(i, piece));
      loader.EndText();
      readAfter.push_back(loader.Counts().read);
    }
    out.stats = loader.Stats();
  }
  B23Check check = verifyVisits(project.VisitTree, true);
  EXPECT_TRUE(check.ok()) << check.fault;
  out.saved = ProjectBytes(project);
  return out;
}

void ExpectSame(const Loaded& one, const Loaded& many) {
  EXPECT_EQ(many.stats.read, one.stats.read);
  EXPECT_EQ(many.stats.added, one.stats.added);
  EXPECT_EQ(many.stats.skipped, one.stats.skipped);
  EXPECT_TRUE(many.saved == one.saved) << "the saved projects differ";
}

class ShardedGenlog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(VANTREL_GENLOG, X_OK) != 0) GTEST_SKIP() << "genlog not found at " VANTREL_GENLOG;
  }
};

// Lines of few visitors, out of order, at gaps around the session gap: lines that bridge visits
// and join them, in every shard.
std::string Disordered(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (int visitor = 0; visitor < 12; ++visitor) {
    std::string host = "10.0.0." + std::to_string(visitor / 2);
    std::string agent = visitor % 2 ? "Agent B" : "Agent A";
    int second = 0;
    for (int i = 0; i < 80; ++i) {
      second += random() % 4 == 0 ? 1700 + static_cast<int>(random() % 200)
                                  : 1 + static_cast<int>(random() % 900);
      char date[40];
      std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:%02d", 1 + second / 86400,
                    second / 3600 % 24, second / 60 % 60, second % 60);
      lines.push_back(host + " - - [" + date + " +0000] \"GET /" + std::to_string(random() % 5) +
                      " HTTP/1.1\" 200 5 \"r" + std::to_string(random() % 3) + "\" \"" + agent +
                      "\"");
    }
  }
  std::shuffle(lines.begin(), lines.end(), random);
  return Joined(lines);
}

// Typical logs, logs out of order, and the extremes of dealing hosts out: every line of one host
// (one shard does all the work) and every line of its own host (every visit has one hit).
TEST_F(ShardedGenlog, EveryThreadCountSavesTheSameProject) {
  const std::string& log = Genlog(6000, 5);
  std::vector<std::string> shuffled = Lines(log);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"genlog", log},
      {"genlog shuffled", Joined(shuffled)},
      {"few visitors out of order", Disordered(3)},
      {"one host", Rehosted(log, [](size_t) { return std::string("203.0.113.9"); })},
      {"all hosts distinct", Rehosted(log, [](size_t i) { return "h" + std::to_string(i); })},
      // The merge at the end cuts the hosts into ranges: most ranges empty in most shards, and
      // hosts told apart only past their first eight bytes.
      {"two hosts", Rehosted(log, [](size_t i) { return i % 3 ? "10.0.0.1" : "10.0.0.2"; })},
      {"hosts alike at first",
       Rehosted(log, [](size_t i) { return "2001:db8:0:0:" + std::to_string(i % 700); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded one = Load({c.text}, 1, 1 << 20);
    EXPECT_GT(one.stats.added, 900);
    for (int threads : kThreadCounts) {
      SCOPED_TRACE("threads: " + std::to_string(threads));
      ExpectSame(one, Load({c.text}, threads, 1 << 20));
    }
  }
}

// On one thread a shuffled text is loaded a block at a time in the visit order: the same visits,
// counts and skipped lines (with the numbers of the first ones) as a load on threads, which
// takes the lines in the order of the text, whatever the pieces the text comes in.
TEST_F(ShardedGenlog, AShuffledTextGatheredOnOneThreadLoadsAsOnThreads) {
  std::vector<std::string> lines = Lines(Genlog(6000, 12));
  std::shuffle(lines.begin(), lines.end(), std::mt19937(3));
  for (size_t at : {size_t(5), size_t(2500), size_t(5999)}) lines[at] = "not a request";
  const std::string text = Joined(lines);
  auto load = [&](int threads, size_t piece, SkipTally& tally) {
    Project project;
    Loaded out;
    LogLoader loader(project.VisitTree, threads);
    for (size_t i = 0; i < text.size(); i += piece)
      loader.Feed(std::string_view(text).substr(i, piece));
    out.stats = loader.Stats();
    tally = loader.TextTally();
    out.saved = ProjectBytes(project);
    return out;
  };
  SkipTally onThreads;
  const Loaded threaded = load(3, 1 << 20, onThreads);
  EXPECT_EQ(onThreads.count[size_t(LineFault::TooFewFields)], 3);
  EXPECT_EQ(onThreads.firstLine[size_t(LineFault::TooFewFields)], 6);
  for (size_t piece : {size_t(4096), size_t(100000), size_t(1) << 20}) {
    SCOPED_TRACE("piece " + std::to_string(piece));
    SkipTally onOne;
    ExpectSame(threaded, load(1, piece, onOne));
    EXPECT_EQ(onOne.lines, onThreads.lines);
    EXPECT_EQ(onOne.count, onThreads.count);
    EXPECT_EQ(onOne.firstLine, onThreads.firstLine);
  }
}

// On one thread a shuffled text is gathered over several blocks before its lines are loaded: fed
// in pieces that fill the gathered room and go past it, in a piece larger than that room, and
// counted midway (which loads what was gathered), it gives what a load on threads gives.
TEST_F(ShardedGenlog, AShuffledTextGatheredOverSeveralBlocksLoadsAsOnThreads) {
  std::vector<std::string> lines = Lines(Genlog(20000, 13));
  for (std::string& line : lines) {  // long lines: few of them fill the room
    const size_t at = line.find(" HTTP/");
    if (at != std::string::npos) line.insert(at, "?pad=" + std::string(700, 'p'));
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
  const std::string text = Joined(lines);
  ASSERT_GT(text.size(), size_t(16) << 20);  // more than the room for gathered text
  const Loaded threaded = Load({text}, 3, 1 << 20);
  // Feeds the text cut at `cuts`; after the text up to `countAt`, the counts must be those of
  // loading just that much.
  auto load = [&](const std::vector<size_t>& cuts, size_t countAt) {
    Project project;
    Loaded out;
    LogLoader loader(project.VisitTree, 1);
    size_t from = 0;
    for (size_t cut : cuts) {
      loader.Feed(std::string_view(text).substr(from, cut - from));
      if (cut == countAt) {
        const size_t end = text.rfind('\n', countAt - 1) + 1;
        Loaded part = Load({text.substr(0, end)}, 1, end);
        EXPECT_EQ(loader.Counts().read, part.stats.read);
        EXPECT_TRUE(ProjectBytes(project) == part.saved) << "midway";
      }
      from = cut;
    }
    out.stats = loader.Stats();
    out.saved = ProjectBytes(project);
    return out;
  };
  std::vector<size_t> pieces;
  for (size_t at = 1 << 20; at < text.size(); at += (1 << 20) + 333) pieces.push_back(at);
  pieces.push_back(text.size());
  SCOPED_TRACE("pieces, counted midway");
  ExpectSame(threaded, load(pieces, pieces[7]));
  SCOPED_TRACE("a piece larger than the room");
  ExpectSame(threaded, load({size_t(1) << 20, (size_t(2) << 20) + 5, text.size()}, 0));
}

// A second file loaded onto the visits of the first: those are dealt out to the shards and come
// back with the new lines merged into them.
TEST_F(ShardedGenlog, LinesLoadedOntoVisitsAlreadyThere) {
  std::vector<std::string> lines = Lines(Genlog(6000, 8));
  std::shuffle(lines.begin(), lines.end(), std::mt19937(5));  // visits already there get bridged
  std::vector<std::string> parts;
  for (size_t from : {size_t(0), size_t(2000), size_t(4500)}) {
    size_t to = from == 0 ? 2000 : (from == 2000 ? 4500 : lines.size());
    parts.push_back(Joined({lines.begin() + from, lines.begin() + to}));
  }
  Loaded one = Load(parts, 1, 1 << 20);
  ASSERT_TRUE(one.saved == Load({Joined(lines)}, 1, 1 << 20).saved);
  for (int threads : kThreadCounts) {
    SCOPED_TRACE("threads: " + std::to_string(threads));
    ExpectSame(one, Load(parts, threads, 1 << 20));
    // Small blocks: many blocks in flight between the feeder and the shards.
    ExpectSame(one, Load(parts, threads, 4096));
  }
  // The parts through one loader, counted after each.
  std::vector<int64_t> oneAfter;
  ExpectSame(one, LoadInOne(parts, 1, 1 << 20, oneAfter));
  for (int threads : kThreadCounts) {
    SCOPED_TRACE("one loader, threads: " + std::to_string(threads));
    std::vector<int64_t> after;
    ExpectSame(one, LoadInOne(parts, threads, 4096, after));
    EXPECT_EQ(after, oneAfter);
  }
}

// The line rules where blocks cut lines: line ends split between blocks, lines longer than the
// limit begun in one block and ended in a later one, zero bytes, lines that are not requests,
// empty lines and an unterminated last line, for block sizes from one byte up.
TEST(ShardedLoad, BlockEdgesKeepTheLineRules) {
  auto line = [](const std::string& host, int minute, const std::string& agent) {
    return host + " - - [20/Dec/2026:10:" + (minute < 10 ? "0" : "") + std::to_string(minute) +
           ":00 +0000] \"GET /p" + std::to_string(minute) + " HTTP/1.1\" 200 10 \"-\" \"" + agent +
           "\"";
  };
  std::string text;
  for (int i = 0; i < 40; ++i) {
    std::string host = "10.0.0." + std::to_string(i % 7);
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n"};
    text += line(host, i, "A" + std::to_string(i % 3)) + ends[i % 5];
    if (i % 9 == 4) text += line("10.9.9.9", i, std::string(kMaxLineBytes, 'L')) + "\r\n";
    if (i % 11 == 3) text += "garbage line\n";
    if (i % 13 == 6) text += line("10.0.0.1", i, "zero") + std::string("\0tail", 5) + "\n";
    if (i % 13 == 7) text += std::string("10.0.0.2\0", 9) + line("x", i, "B") + "\r\n";
  }
  text += line("10.0.0.3", 59, "unterminated");
  Loaded one = Load({text}, 1, text.size());
  EXPECT_EQ(one.stats.skipped, 4 + 4 + 3);  // too long, not requests, cut by a zero before a date
  for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(97), size_t(70000)}) {
    for (int threads : {2, 5}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", threads " + std::to_string(threads));
      ExpectSame(one, Load({text}, threads, piece));
    }
  }
  // Handed over at once, a text of several blocks is cut into blocks at line ends, a pair CR LF
  // at times between its bytes, and a line as long as lines go across a block's end.
  std::string big;
  for (int copy = 0; big.size() < (size_t(5) << 20); ++copy)
    big += line("10.1.0." + std::to_string(copy % 200), copy % 60, std::string(copy, 'c')) +
           (copy % 2 ? "\r\n" : "\n") + text + "\r\n";
  Loaded whole = Load({big}, 1, big.size());
  for (int threads : {2, 5}) {
    SCOPED_TRACE("several blocks, threads " + std::to_string(threads));
    ExpectSame(whole, Load({big}, threads, big.size()));
  }
}

// A load that stops feeding and takes its counts (as a stop flag does) and then goes on gives
// what one unbroken load gives.
TEST_F(ShardedGenlog, CountsTakenMidwayThenContinued) {
  const std::string& log = Genlog(6000, 9);
  Loaded whole = Load({log}, 1, 1 << 20);
  Project project;
  LogLoader loader(project.VisitTree, 4);
  size_t half = log.size() / 2 + 17;  // inside a line
  loader.Feed(std::string_view(log).substr(0, half));
  EXPECT_LT(loader.Stats().read, whole.stats.read);
  ASSERT_TRUE(verifyVisits(project.VisitTree, true).ok());
  loader.Feed(std::string_view(log).substr(half));
  EXPECT_EQ(loader.Stats().read, whole.stats.read);
  EXPECT_TRUE(ProjectBytes(project) == whole.saved);
}

TEST_F(ShardedGenlog, ReadLogFileOnThreads) {
  testing::TempLog file(Genlog(6000, 5));
  Project one, many;
  LoadStats a = ReadLogFile(file.path(), one.VisitTree, {}, 1);
  std::vector<uint64_t> progress;
  LoadStats b = ReadLogFile(
      file.path(), many.VisitTree, [&](uint64_t done, uint64_t) { progress.push_back(done); }, 6);
  EXPECT_EQ(a.added, b.added);
  EXPECT_TRUE(ProjectBytes(one) == ProjectBytes(many));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// A request line of `host` at a minute of a day, with `agent`.
std::string Request(const std::string& host, int minute, const std::string& agent) {
  return host + " - - [20/Dec/2026:11:" + (minute < 10 ? "0" : "") + std::to_string(minute) +
         ":00 +0000] \"GET /q" + std::to_string(minute) + " HTTP/1.1\" 200 10 \"-\" \"" + agent +
         "\"";
}

// Request lines that end exactly at byte `at` of the text (long ones: few lines to load).
std::string LinesUpTo(size_t at) {
  std::string text;
  const std::string pad(1500, 'f');
  for (int i = 0; text.size() + 2000 < at; ++i)
    text += Request("10.2.0." + std::to_string(i % 50), i % 60, std::to_string(i % 4) + pad) + "\n";
  const size_t bare = Request("10.2.0.1", 0, "").size() + 1;
  return text + Request("10.2.0.1", 0, std::string(at - text.size() - bare, 'p')) + "\n";
}

// A plain file on several threads is read straight into the shards' blocks, a line cut by a
// block's end carried into the next: the line rules hold where the first read ends (at byte
// kLogReadBlock) in every way a line can meet it, as feeding the text to one thread gives.
TEST(ShardedLoad, AFileReadIntoTheShardsKeepsTheLineRulesAtBlockEnds) {
  const size_t edge = ShardedLoad::kBlockBytes;  // what a file is read in on threads
  std::string after;
  for (int i = 0; i < 300; ++i)
    after += Request("10.3.0." + std::to_string(i % 9), i % 60, "T" + std::to_string(i % 3)) +
             (i % 3 ? "\n" : "\r\n");
  const std::string line = Request("10.4.0.1", 7, "edge");
  const std::string zero = Request("10.4.0.2", 8, std::string("a\0b", 3));
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"a line ends on the last byte", LinesUpTo(edge) + after},
      {"CR LF split", LinesUpTo(edge - 1 - line.size()) + line + "\r\n" + after},
      {"a CR alone on the last byte", LinesUpTo(edge - 1 - line.size()) + line + "\r" + after},
      {"a line as long as lines go across",
       LinesUpTo(edge - 900) + Request("10.4.0.3", 9, std::string(kMaxLineBytes - 120, 'L')) +
           "\n" + after},
      {"a line too long across", LinesUpTo(edge - 900) +
                                     Request("10.4.0.4", 9, std::string(kMaxLineBytes, 'L')) +
                                     "\n" + after},
      {"a line over whole blocks", LinesUpTo(edge - 900) +
                                       Request("10.4.0.5", 9, std::string(2 * edge + 5, 'L')) +
                                       "\n" + after},
      {"a zero byte on the edge", LinesUpTo(edge - zero.size() + 2) + zero + "\n" + after},
      {"an unterminated last line", LinesUpTo(edge - 10) + after + line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded one = Load({c.text}, 1, c.text.size());
    EXPECT_GT(one.stats.added, 300);
    testing::TempLog file(c.text);
    for (int threads : {1, 3}) {
      SCOPED_TRACE("threads: " + std::to_string(threads));
      Project project;
      Loaded many;
      many.stats = ReadLogFile(file.path(), project.VisitTree, {}, threads);
      many.saved = ProjectBytes(project);
      ExpectSame(one, many);
    }
  }
}

// A host's shard is one of the shards, and the hosts of a log spread over all of them.
TEST(ShardedLoad, ShardOfSpreadsHostsOverEveryShard) {
  for (int shards : {2, 3, 16}) {
    std::vector<int> hosts(static_cast<size_t>(shards), 0);
    for (int i = 0; i < 64 * shards; ++i) {
      int shard = ShardedLoad::ShardOf(
          "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), shards);
      ASSERT_GE(shard, 0);
      ASSERT_LT(shard, shards);
      ++hosts[static_cast<size_t>(shard)];
    }
    for (int count : hosts) EXPECT_GT(count, 16) << shards << " shards";
  }
}

}  // namespace
}  // namespace vt
