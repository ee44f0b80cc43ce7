// Log sets read incrementally: after every Refresh the tree must equal a full read of every line
// the files have held, whatever happened to the files between Refreshes.
#include "LogSet.h"
#include "ReadLogFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "Error.h"
#include "LogFixtures.h"

namespace vt {
namespace {

using namespace vt::testing;
namespace fs = std::filesystem;

// A folder of log files, the tree and read state that Refreshes build, and the number of lines
// written whole so far: lines 0 .. whole - 1 of the generated log.
struct SetRun {
  TempFolder dir;
  OwnedTree tree;
  LogReadState state;
  int whole = 0;
  std::vector<std::string> entries{"access.log*"};
  RefreshOptions shared;  // what Refresh() reads with

  RefreshStats Refresh() { return Refresh(shared); }
  RefreshStats Refresh(const RefreshOptions& options) {
    std::vector<LogEntry> paths;
    for (const std::string& e : entries) paths.emplace_back(dir / e);
    RefreshStats stats = RefreshLogSet(paths, state, tree.root, options);
    EXPECT_TRUE(stats.problems.empty()) << JoinAll(stats.problems);
    EXPECT_TRUE(TreeText(tree.root) == TreeTextOf(LogLines(whole)))
        << "the tree differs from a full read of lines 0.." << whole - 1;
    return stats;
  }
  // Writes (appends to) `name` the next `count` lines.
  void Add(const std::string& name, int count) {
    dir.Append(name, LogLines(count, whole));
    whole += count;
  }
  static std::string JoinAll(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

void ExpectCounts(const RefreshStats& s, int64_t lines, int read, int unchanged) {
  EXPECT_EQ(s.lines.read, lines);
  EXPECT_EQ(s.lines.added, lines);
  EXPECT_EQ(s.filesRead, read);
  EXPECT_EQ(s.filesUnchanged, unchanged);
}

TEST(LogSetRefresh, EachChangeOfTheFilesEndsAsAFullRead) {
  struct Case {
    const char* name;
    std::function<void(SetRun&)> run;
  } cases[] = {
      {"a log that grows is read on from where it stopped",
       [](SetRun& r) {
         r.Add("access.log", 100);
         ExpectCounts(r.Refresh(), 100, 1, 0);
         r.Add("access.log", 50);
         ExpectCounts(r.Refresh(), 50, 1, 0);
         ExpectCounts(r.Refresh(), 0, 0, 1);
       }},
      {"an unterminated last line is read once its line end has come",
       [](SetRun& r) {
         r.Add("access.log", 10);
         std::string next = LogLine(10);
         r.dir.Append("access.log", next.substr(0, 30));
         ExpectCounts(r.Refresh(), 10, 1, 0);
         ExpectCounts(r.Refresh(), 0, 0, 1);
         r.dir.Append("access.log", next.substr(30));
         r.whole = 11;
         r.Add("access.log", 5);
         ExpectCounts(r.Refresh(), 6, 1, 0);
       }},
      {"a CR LF pair split by a Refresh is one line end",
       [](SetRun& r) {
         std::string lines = LogLines(20);
         r.dir.Append("access.log", lines.substr(0, lines.size() - 1) + "\r");
         r.whole = 20;
         ExpectCounts(r.Refresh(), 20, 1, 0);
         r.dir.Append("access.log", "\n");
         ExpectCounts(r.Refresh(), 0, 1, 0);
       }},
      {"rotation: the old file renamed .1 is read on, the new one whole",
       [](SetRun& r) {
         r.Add("access.log", 100);
         ExpectCounts(r.Refresh(), 100, 1, 0);
         r.Add("access.log", 20);
         r.dir.Rename("access.log", "access.log.1");
         r.Add("access.log", 30);
         ExpectCounts(r.Refresh(), 50, 2, 0);
         ExpectCounts(r.Refresh(), 0, 0, 2);
       }},
      {"rotation with delayed compression: .1 becomes .2.gz",
       [](SetRun& r) {
         r.Add("access.log", 100);
         r.dir.Rename("access.log", "access.log.1");
         r.Add("access.log", 40);
         r.Refresh();
         r.dir.Write("access.log.2.gz", Gzip(LogLines(100)));
         fs::remove(r.dir / "access.log.1");
         r.dir.Rename("access.log", "access.log.1");
         r.Add("access.log", 10);
         // The compressed file is new and read whole (its lines merge); .1 has nothing new.
         ExpectCounts(r.Refresh(), 110, 2, 1);
         ExpectCounts(r.Refresh(), 0, 0, 3);
       }},
      {"copytruncate: the copy is read on, the emptied log from its start",
       [](SetRun& r) {
         r.Add("access.log", 100);
         r.Refresh();
         r.Add("access.log", 10);
         fs::copy_file(r.dir / "access.log", r.dir / "access.log.1");
         fs::resize_file(r.dir / "access.log", 0);
         r.Add("access.log", 25);
         ExpectCounts(r.Refresh(), 35, 2, 0);
       }},
      {"a log replaced by a shorter one is read whole",
       [](SetRun& r) {
         r.Add("access.log", 100);
         r.Refresh();
         r.dir.Write("access.log", "");
         r.Add("access.log", 20);
         ExpectCounts(r.Refresh(), 20, 1, 0);
       }},
      {"a log replaced by a longer one is read whole",
       [](SetRun& r) {
         r.Add("access.log", 30);
         r.Refresh();
         r.dir.Write("access.log", "");
         r.Add("access.log", 200);
         ExpectCounts(r.Refresh(), 200, 1, 0);
       }},
      {"an unchanged compressed file is not read at all",
       [](SetRun& r) {
         r.dir.Write("access.log.1.zst", Zstd(LogLines(300)));
         r.whole = 300;
         r.Add("access.log", 10);
         ExpectCounts(r.Refresh(), 310, 2, 0);
         r.Add("access.log", 5);
         ExpectCounts(r.Refresh(), 5, 1, 1);
       }},
      {"a file with no whole line yet vouches for no other file of its size",
       [](SetRun& r) {
         std::string half = LogLine(1);
         half.back() = 'x';  // no line end
         ASSERT_EQ(half.size(), LogLine(0).size());
         r.dir.Write("access.log", half);
         ExpectCounts(r.Refresh(), 0, 1, 0);
         ExpectCounts(r.Refresh(), 0, 0, 1);
         r.Add("access.log.1", 1);  // a whole line, of the same size
         ExpectCounts(r.Refresh(), 1, 1, 1);
         // Nor for a file of its name: one replaced by a whole line of the same size is read.
         r.dir.Write("access.log", LogLine(1));
         r.whole = 2;
         ExpectCounts(r.Refresh(), 1, 1, 1);
         ExpectCounts(r.Refresh(), 0, 0, 2);
       }},
      {"a renamed compressed file is recognised, not read again",
       [](SetRun& r) {
         r.dir.Write("access.log.1.gz", Gzip(LogLines(100)));
         r.whole = 100;
         r.Add("access.log", 10);
         ExpectCounts(r.Refresh(), 110, 2, 0);
         r.dir.Rename("access.log.1.gz", "access.log.2.gz");
         r.dir.Write("access.log.1.gz", Gzip(LogLines(10, 100)));
         fs::remove(r.dir / "access.log");
         r.Add("access.log", 5);
         ExpectCounts(r.Refresh(), 15, 2, 1);
         ExpectCounts(r.Refresh(), 0, 0, 3);
       }},
      {"a file named by two entries is read once",
       [](SetRun& r) {
         r.entries = {"access.log", "access.*", "./access.log"};
         r.Add("access.log", 10);
         ExpectCounts(r.Refresh(), 10, 1, 0);
       }},
  };
  // On one thread, and on several threads however little there is to read: the files of a
  // Refresh then share one load on three threads.
  for (int threads : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      SetRun run;
      run.shared.threads = threads;
      run.shared.severalThreadsFrom = 0;
      c.run(run);
    }
  }
}

// A file is read up to the size it had when the Refresh opened it; what the server writes
// meanwhile waits for the next Refresh.
TEST(LogSetRefresh, GrowthDuringARefreshWaitsForTheNext) {
  SetRun r;
  r.Add("access.log", 40000);  // several blocks
  const int atOpen = r.whole;
  bool grown = false;
  RefreshOptions options;
  options.progress = [&](uint64_t, uint64_t, int) {
    if (grown) return;
    grown = true;
    r.Add("access.log", 100);
  };
  LogReadState& state = r.state;
  std::vector<LogEntry> paths{r.dir / "access.log"};
  RefreshStats first = RefreshLogSet(paths, state, r.tree.root, options);
  ASSERT_TRUE(grown);
  EXPECT_EQ(first.lines.read, atOpen);
  EXPECT_TRUE(TreeText(r.tree.root) == TreeTextOf(LogLines(atOpen)));
  ExpectCounts(r.Refresh(), 100, 1, 0);
}

// A Refresh of few lines against a big tree loads them apart on its threads and joins their
// visits into the tree: the tree of one thread, visits that run on from before included.
TEST(LogSetRefresh, AFewLinesOnSeveralThreadsJoinTheVisitsThere) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    SetRun r;
    r.shared.threads = threads;
    r.shared.severalThreadsFrom = 0;
    r.Add("access.log", 4000);
    ExpectCounts(r.Refresh(), 4000, 1, 0);
    r.Add("access.log", 100);  // under a sixteenth of what was read
    ExpectCounts(r.Refresh(), 100, 1, 0);
    r.Add("access.log", 1000);  // more: the tree is dealt out to the threads
    ExpectCounts(r.Refresh(), 1000, 1, 0);
  }
}

// A stop between blocks leaves a state from which the next Refresh goes on.
TEST(LogSetRefresh, AStoppedRefreshIsContinuedByTheNext) {
  SetRun r;
  r.dir.Write("access.log.2.gz", Gzip(LogLines(20000)));
  r.dir.Write("access.log.1", LogLines(30000, 20000));
  r.whole = 50000;
  std::atomic<bool> stop{false};
  RefreshOptions options;
  options.stop = &stop;
  options.progress = [&](uint64_t done, uint64_t total, int) {
    if (done > total / 2) stop = true;
  };
  std::vector<LogEntry> paths{r.dir / "access.log*"};
  RefreshStats first = RefreshLogSet(paths, r.state, r.tree.root, options);
  EXPECT_TRUE(first.stopped);
  EXPECT_LT(first.lines.read, 50000);
  RefreshStats second = r.Refresh();
  EXPECT_FALSE(second.stopped);
  EXPECT_EQ(first.lines.read + second.lines.read, 50000);  // a stop inside the plain file
}

// The files of a Refresh are read one after another into one index of hosts: a file that breaks
// off inside a line, cut short or not yet ended, leaves nothing of that line to the next file, and
// the set gives the tree of its files read each on its own.
TEST(LogSetRefresh, AFileEndingInsideALineLeavesTheNextFileWhole) {
  struct Case {
    const char* name;
    std::string older;
  } cases[] = {
      {"a cut gzip file", Gzip(LogLines(5000)).substr(0, 30000)},
      {"a plain file whose last line has no line end yet",
       LogLines(300) + LogLine(300).substr(0, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string older = dir.Write("access.log.1", c.older);
    const std::string newer = dir.Write("access.log", LogLines(200, 5000));
    fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
    OwnedTree apart;
    for (const std::string& path : {older, newer}) {
      try {
        ReadLogFile(path, apart.root);
      } catch (const Error&) {  // the cut file: the lines before the cut stay
      }
    }
    OwnedTree set;
    LogReadState state;
    RefreshStats s = RefreshLogSet({dir / "access.log*"}, state, set.root);
    EXPECT_EQ(s.filesRead, 2);
    EXPECT_EQ(s.lines.skipped, 0);
    EXPECT_TRUE(TreeText(set.root) == TreeText(apart.root));
  }
}

TEST(LogSetExpand, PatternsMatchNoneOneOrManyFiles) {
  TempFolder dir;
  dir.Write("access.log", "");
  dir.Write("access.log.1", "");
  dir.Write("access.log.2.gz", "");
  dir.Write("error.log", "");
  fs::create_directory(dir / "access.log.d");
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> files;
    std::vector<std::string> problems;
  } cases[] = {
      {{"access.log"}, {"access.log"}, {}},
      {{"access.log*"}, {"access.log", "access.log.1", "access.log.2.gz"}, {}},
      {{"access.log.[0-9]*"}, {"access.log.1", "access.log.2.gz"}, {}},
      {{"*.log", "access.log.?"}, {"access.log", "error.log", "access.log.1"}, {}},
      {{"missing*", "error.log"}, {"error.log"}, {"No file matches \"DIR/missing*\""}},
      {{"", "missing.log"}, {"missing.log"}, {}},  // a plain path is opened, and fails there
  };
  for (const Case& c : cases) {
    std::vector<LogEntry> entries;
    std::vector<std::string> problems;
    for (const std::string& e : c.entries) entries.emplace_back(e.empty() ? e : dir / e);
    SCOPED_TRACE(entries.front().path);
    std::vector<std::string> expected;
    for (const std::string& f : c.files) expected.push_back(dir / f);
    EXPECT_EQ(ExpandLogSet(entries, problems), expected);
    for (std::string& p : problems) p.replace(p.find(dir / ""), (dir / "").size(), "DIR/");
    EXPECT_EQ(problems, c.problems);
  }
}

// A file that cannot be read, or a pattern matching nothing, is named; the rest is still read.
TEST(LogSetRefresh, AFileAtFaultIsNamedAndTheOthersAreRead) {
  TempFolder dir;
  dir.Write("access.log", LogLines(10));
  ASSERT_EQ(::mkfifo((dir / "access.log.fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "gone", dir / "access.log.dangling");
  dir.Write("cut.gz", Gzip(LogLines(5000, 10)).substr(0, 3000));
  OwnedTree tree;
  LogReadState state;
  RefreshStats s =
      RefreshLogSet({dir / "access.log*", dir / "cut.gz", dir / "nothing*"}, state, tree.root);
  ASSERT_EQ(s.problems.size(), 4u) << SetRun::JoinAll(s.problems);
  std::string all = SetRun::JoinAll(s.problems);
  EXPECT_NE(all.find(Quoted(dir / "access.log.fifo") + " is not a regular file"),
            std::string::npos);
  EXPECT_NE(all.find("Cannot open " + Quoted(dir / "access.log.dangling")), std::string::npos);
  EXPECT_NE(all.find(Quoted(dir / "cut.gz") + " is damaged at byte "), std::string::npos);
  EXPECT_NE(all.find("No file matches " + Quoted(dir / "nothing*")), std::string::npos);
  EXPECT_GT(s.lines.read, 10);  // the lines before the cut are kept
  EXPECT_EQ(s.filesRead, 2);
  // The damaged file leaves no state: the next Refresh reads it again and names it again.
  s = RefreshLogSet({dir / "cut.gz"}, state, tree.root);
  EXPECT_EQ(s.filesRead, 1);
  EXPECT_EQ(s.problems.size(), 1u);
}

// A set of more files than the process may open at once is read whole: files are opened one at a
// time.
TEST(LogSetRefresh, ASetOfMoreFilesThanDescriptorsIsReadWhole) {
  TempFolder dir;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) dir.Write("access.log." + std::to_string(i), LogLines(2, 2 * i));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit few = before;
  few.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  OwnedTree tree;
  LogReadState state;
  RefreshStats s;
  for (int threads : {1, 3}) {
    RefreshOptions options;
    options.threads = threads;
    options.severalThreadsFrom = 0;
    s = RefreshLogSet({dir / "access.log.*"}, state, tree.root, options);
    if (threads == 1) {
      EXPECT_EQ(s.filesRead, kFiles);
    } else {
      EXPECT_EQ(s.filesUnchanged, kFiles);
    }
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_TRUE(s.problems.empty()) << s.problems.size()
                                  << " problems, the first: " << s.problems.front();
  EXPECT_TRUE(TreeText(tree.root) == TreeTextOf(LogLines(2 * kFiles)));
}

// A project may hold any number of read states (a crafted one, many): each file finds its own in
// a hash, and a stop ends the search among the others, the file keeping its state.
TEST(LogSetRefresh, ManyReadStatesAreLookedUpByNameAndAStopEndsTheSearch) {
  TempFolder dir;
  dir.Write("access.log", LogLines(50));
  OwnedTree tree;
  LogReadState state;
  RefreshLogSet({dir / "access.log"}, state, tree.root);
  ASSERT_EQ(state.size(), 1u);
  const FileReadState own = state.front();
  for (int i = 0; i < 50000; ++i) {
    FileReadState s;
    s.path = dir / ("gone" + std::to_string(i));
    s.fileSize = s.textRead = 10 + static_cast<uint64_t>(i);
    state.push_back(s);
  }
  LogReadState crafted = state;
  dir.Append("access.log", LogLines(5, 50));
  RefreshStats s = RefreshLogSet({dir / "access.log"}, crafted, tree.root);
  EXPECT_EQ(s.lines.read, 5);

  // Replaced: its own state no longer holds, and the others are searched until the stop.
  dir.Write("access.log", LogLines(7, 60));
  std::atomic<bool> stop{true};
  RefreshOptions options;
  options.stop = &stop;
  RefreshStats stopped = RefreshLogSet({dir / "access.log"}, state, tree.root, options);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.lines.read, 0);
  EXPECT_EQ(state, LogReadState{own});
}

}  // namespace
}  // namespace vt
