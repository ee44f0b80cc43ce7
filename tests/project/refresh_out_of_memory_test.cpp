// Running out of memory in the middle of a Refresh: every allocation of the log reading is made to
// fail in turn. Refresh must stop with a message that says how many lines it read, and leave the
// visit tree sound and exactly as loading just those lines would.
//
// The failures come from a replaced global operator new. Memcheck puts its own allocator in place
// of it, so the memcheck build leaves the replacement out and skips the test; the sanitizer build
// runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "../log/LogFixtures.h"
#include "../log/ReadLogFile.h"
#include "B23Verify.h"
#include "Error.h"
#include "LogLoader.h"
#include "Project.h"
#include "ProjectFixtures.h"
#include "ProjectZone.h"

namespace {

// The allocation that fails: counted down by every allocation while armed (above 0), on any
// thread.
std::atomic<long> failIn{0};

}  // namespace

#ifndef VT_MEMCHECK
namespace {

void* Allocate(size_t bytes, size_t align) {
  if (failIn.load(std::memory_order_relaxed) > 0 && --failIn == 0) throw std::bad_alloc();
  if (bytes == 0) bytes = 1;
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(bytes)
                : std::aligned_alloc(align, (bytes + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t n) {
  return Allocate(n, 0);
}
void* operator new[](size_t n) {
  return Allocate(n, 0);
}
void* operator new(size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<size_t>(a));
}
// The forms that answer nullptr instead of throwing (std::stable_sort's buffer comes from one):
// whatever one of the replaced operators delete frees must have come from this file's malloc.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n, static_cast<size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n, static_cast<size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
#endif

namespace vt {
namespace {

// Visitors that come back, new hosts, long requests and agents: every kind of allocation.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string host = "10.1." + std::to_string(i % 7 == 0 ? i : i % 13) + ".9";
    lines.push_back(host + " - - [20/Dec/2026:" + std::to_string(10 + i / 60) + ":" +
                    std::to_string(10 + i % 50) + ":00 +0000] \"GET /p" + std::to_string(i % 31) +
                    std::string(i % 5 == 0 ? 300 : 0, 'x') + " HTTP/1.1\" 200 9 \"-\" \"Agent " +
                    std::to_string(i % 3) + std::string(i % 11 == 0 ? 400 : 0, 'y') + "\"\n");
  }
  return lines;
}

void LoadInto(B23Tree<AVisits>& tree, const std::vector<std::string>& lines, size_t from,
              size_t to) {
  LogLoader loader(tree);
  for (size_t i = from; i < to; ++i) loader.Feed(lines[i]);
}

// After a Refresh that ran out of memory (`first` says what it told): the tree is sound, and the
// next Refresh, with memory enough, leaves the visits of every line (`all`).
::testing::AssertionResult NothingLostForGood(Project& project, const std::vector<LogEntry>& logs,
                                              const RefreshOptions& options, const std::string& all,
                                              const RefreshStats& first = {}) {
  const B23Check check = verifyVisits(project.VisitTree, true);
  if (!check.ok()) return ::testing::AssertionFailure() << check.fault;
  const RefreshStats second = RefreshLogSet(logs, project.ReadState, project.VisitTree, options);
  if (!second.problems.empty())
    return ::testing::AssertionFailure() << "the next Refresh: " << second.problems.front();
  if (testing::TreeText(project.VisitTree) == all) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "lines lost for good; first Refresh: " << first.lines.read << " lines, "
         << (first.problems.empty() ? "" : first.problems.front())
         << "; second: " << second.lines.read << " lines";
}

TEST(OutOfMemory, RefreshStopsAfterItsLastWholeLineWithAMessage) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  std::vector<std::string> lines = Lines();
  const size_t before = 150;  // read by an earlier Refresh; the rest comes with this one
  testing::TempDir dir;
  std::string log;
  for (const std::string& line : lines) log += line;
  const std::string path = dir.Write("access.log", log);
  const std::string prefix = "out of memory while reading the log (";
  int failures = 0;
  for (long k = 1;; k += 1 + k / 64) {
    Project project;
    project.LogFileName = path;
    LoadInto(project.VisitTree, lines, 0, before);
    std::string message;
    failIn = k;
    try {
      ReadLogFile(project.LogFileName, project.VisitTree);  // the reading part of Refresh
    } catch (const Error& e) {
      message = e.what();
    }
    bool failed = failIn == 0;
    failIn = 0;
    if (!failed) break;  // the Refresh needed fewer than k allocations
    ++failures;
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    size_t read = std::stoul(message.substr(prefix.size()));
    EXPECT_EQ(message,
              prefix + std::to_string(read) + " lines read; nothing of this Refresh was lost)");
    B23Check check = verifyVisits(project.VisitTree, true);
    ASSERT_TRUE(check.ok()) << check.fault;
    B23Tree<AVisits> expected;
    LoadInto(expected, lines, 0, before);
    LoadInto(expected, lines, 0, read);
    EXPECT_TRUE(b23Layout(project.VisitTree, DescribeVisit) == b23Layout(expected, DescribeVisit))
        << "after " << read << " lines";
  }
  EXPECT_GT(failures, 3);
}

// On several threads too: whichever allocation fails, on whichever thread, the Refresh ends with
// the message and the tree sound, and its read state says no more than the tree holds: the next
// Refresh, with memory enough, leaves the visits of every line.
TEST(OutOfMemory, ARefreshOnSeveralThreadsLosesNoLineForGood) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  std::vector<std::string> lines = Lines();
  testing::TempDir dir;
  std::string log;
  for (int copy = 0; copy < 20; ++copy) {
    for (const std::string& line : lines) log += line;
  }
  const std::string path = dir.Write("access.log", log);
  B23Tree<AVisits> expected;
  LoadInto(expected, lines, 0, lines.size());
  const std::string all = testing::TreeText(expected);
  for (int threads : {2, 4, 8}) {
    int failures = 0;
    for (long k = 1;; k += 1 + k / 8) {
      SCOPED_TRACE(std::to_string(threads) + " threads, allocation " + std::to_string(k) +
                   " failed");
      Project project;
      project.LogFileName = path;
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      RefreshStats first;
      failIn = k;
      try {
        first = RefreshLogSet({path}, project.ReadState, project.VisitTree, options);
      } catch (const std::bad_alloc&) {
        // Before it read anything (making its plan): the state and the tree are as they were.
        EXPECT_TRUE(project.ReadState.empty());
      }
      bool failed = failIn == 0;
      failIn = 0;
      if (!failed) break;
      ++failures;
      ASSERT_TRUE(NothingLostForGood(project, {path}, options, all, first));
    }
    EXPECT_GT(failures, 3);
  }
}

// Compressed files of a set are read side by side, each into a tree of its own that joins the
// others on the threads of the reads, and an xz file of several blocks in pieces: whichever
// allocation fails, on whichever thread, the read states say no more than the tree holds, and
// the next Refresh leaves the visits of every line.
TEST(OutOfMemory, CompressedFilesReadSideBySideLoseNoLineForGood) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  const std::vector<std::string> lines = Lines();
  testing::TempDir dir;
  const size_t files = 4, each = lines.size() / files;
  for (size_t n = 0; n < files; ++n) {
    std::string text;
    for (size_t i = n * each; i < (n + 1 == files ? lines.size() : (n + 1) * each); ++i)
      text += lines[i];
    dir.Write("access.log." + std::to_string(n) + ".gz",
              n == 1 ? testing::XzBlocks(text, 4000) : testing::Gzip(text));
  }
  const std::string pattern = dir.Path("access.log.*");
  B23Tree<AVisits> expected;
  LoadInto(expected, lines, 0, lines.size());
  const std::string all = testing::TreeText(expected);
  for (int threads : {2, 4}) {
    int failures = 0;
    for (long k = 1;; k += 1 + k / 8) {
      SCOPED_TRACE(std::to_string(threads) + " threads, allocation " + std::to_string(k) +
                   " failed");
      Project project;
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      options.xzPiecesFrom = 0;
      failIn = k;
      try {
        RefreshLogSet({pattern}, project.ReadState, project.VisitTree, options);
      } catch (const std::bad_alloc&) {
        // Before it read anything (making its plan): the state and the tree are as they were.
        EXPECT_TRUE(project.ReadState.empty());
      }
      const bool failed = failIn <= 0;
      failIn = 0;
      if (!failed) {
        ASSERT_TRUE(testing::TreeText(project.VisitTree) == all);
        break;
      }
      ++failures;
      ASSERT_TRUE(NothingLostForGood(project, {pattern}, options, all));
    }
    EXPECT_GT(failures, 3);
  }
}

// A project that holds visits already, and compressed files as many again: their visits are merged
// with the project's as runs. Whichever allocation fails, the project's own visits stay, and the
// next Refresh leaves the visits of every line.
TEST(OutOfMemory, VisitsMergedIntoAProjectKeepItsOwn) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  std::vector<std::string> lines = Lines();
  const size_t half = lines.size() / 2;
  for (size_t i = half; i < lines.size(); ++i) {  // two days later: no visit joins across
    const size_t day = lines[i].find("20/Dec");
    lines[i].replace(day, 6, "22/Dec");
  }
  testing::TempDir dir;
  std::string older, newer1, newer2;
  for (size_t i = 0; i < half; ++i) older += lines[i];
  for (size_t i = half; i < lines.size(); ++i) (i < half + half / 2 ? newer2 : newer1) += lines[i];
  dir.Write("access.log.3.gz", testing::Gzip(older));
  const std::string pattern = dir.Path("access.log.*");
  B23Tree<AVisits> expected;
  LoadInto(expected, lines, 0, lines.size());
  const std::string all = testing::TreeText(expected);
  for (int threads : {1, 2}) {
    int failures = 0;
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::to_string(threads) + " threads, allocation " + std::to_string(k) +
                   " failed");
      std::filesystem::remove(dir.Path("access.log.1.gz"));
      std::filesystem::remove(dir.Path("access.log.2.gz"));
      Project project;
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      RefreshLogSet({pattern}, project.ReadState, project.VisitTree, options);
      dir.Write("access.log.2.gz", testing::Gzip(newer2));
      dir.Write("access.log.1.gz", testing::Gzip(newer1));
      failIn = k;
      RefreshStats first;
      try {
        first = RefreshLogSet({pattern}, project.ReadState, project.VisitTree, options);
      } catch (const std::bad_alloc&) {
      }
      const bool failed = failIn <= 0;
      failIn = 0;
      if (!failed) {
        ASSERT_TRUE(testing::TreeText(project.VisitTree) == all);
        break;
      }
      ++failures;
      ASSERT_TRUE(NothingLostForGood(project, {pattern}, options, all, first));
    }
    EXPECT_GT(failures, 3);
  }
}

// On one thread a shuffled log is loaded several blocks at a time, gathered: whichever allocation
// fails, in the load of gathered lines too, the Refresh ends with the tree sound and a read state
// that says no more than the tree holds.
TEST(OutOfMemory, AShuffledLogOnOneThreadLosesNoLineForGood) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  std::vector<std::string> lines;
  for (int copy = 0; copy < 20; ++copy) {
    for (std::string line : Lines()) {
      // A host of its own in each copy, and long referrers: a log of several blocks.
      line.replace(line.find(" \"-\" "), 5, " \"http://r.example/" + std::string(500, 'r') + "\" ");
      lines.push_back("c" + std::to_string(copy) + "-" + line);
    }
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(4));
  std::string log;
  for (const std::string& line : lines) log += line;
  ASSERT_GT(log.size(), 2 * kLogReadBlock);
  testing::TempDir dir;
  const std::string path = dir.Write("access.log", log);
  B23Tree<AVisits> expected;
  LoadInto(expected, lines, 0, lines.size());
  const std::string all = testing::TreeText(expected);
  int failures = 0;
  for (long k = 1;; k += 1 + k / 16) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    Project project;
    RefreshOptions options;
    options.threads = 1;
    failIn = k;
    try {
      RefreshLogSet({path}, project.ReadState, project.VisitTree, options);
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(project.ReadState.empty());
    }
    const bool failed = failIn == 0;
    failIn = 0;
    if (!failed) break;
    ++failures;
    ASSERT_TRUE(NothingLostForGood(project, {path}, options, all));
  }
  EXPECT_GT(failures, 3);
}

// A Refresh of few lines against a big tree loads them apart on its threads and joins their
// visits in when it ends: an allocation failing in the join too leaves a state from which the
// next Refresh gives the visits of every line.
TEST(OutOfMemory, AFewLinesLoadedApartAreNotLostForGood) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  std::vector<std::string> lines = Lines();
  const size_t before = lines.size() - 24;  // the lines of the tree; the rest are new
  std::string old;
  for (int copy = 0; copy < 20; ++copy) {
    for (size_t i = 0; i < before; ++i) old += lines[i];
  }
  std::string added;
  for (size_t i = before; i < lines.size(); ++i) added += lines[i];
  testing::TempDir dir;
  const std::string path = dir.Write("access.log", old);
  LogReadState oldState;
  {
    B23Tree<AVisits> tree;
    RefreshLogSet({path}, oldState, tree);
  }
  dir.Write("access.log", old + added);
  B23Tree<AVisits> expected;
  LoadInto(expected, lines, 0, lines.size());
  const std::string all = testing::TreeText(expected);
  for (int threads : {2, 4}) {
    int failures = 0;
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::to_string(threads) + " threads, allocation " + std::to_string(k) +
                   " failed");
      Project project;
      LoadInto(project.VisitTree, lines, 0, before);
      project.ReadState = oldState;
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      failIn = k;
      try {
        RefreshLogSet({path}, project.ReadState, project.VisitTree, options);
      } catch (const std::bad_alloc&) {
        // Before it read anything (making its plan): the state and the tree are as they were.
      }
      // Two threads may count past 0 at once, only one of them failing.
      const bool failed = failIn <= 0;
      failIn = 0;
      if (!failed) {
        ASSERT_TRUE(testing::TreeText(project.VisitTree) == all);
        break;
      }
      ++failures;
      ASSERT_TRUE(NothingLostForGood(project, {path}, options, all));
    }
    EXPECT_GT(failures, 3);
  }
}

// Out of memory while a project's visits move to another zone's clock, the project stays as it
// was: the same visits and the same zone.
TEST(OutOfMemory, AZoneChangeMovesEveryVisitOrNone) {
#ifdef VT_MEMCHECK
  GTEST_SKIP() << "memcheck replaces the allocator";
#endif
  const std::vector<std::string> lines = Lines();
  Project moved;
  LoadInto(moved.VisitTree, lines, 0, lines.size());
  const std::string before = testing::TreeText(moved.VisitTree);
  const CivilTime now{2026, 12, 21, 0, 0, 0};
  moved.TimeZone = "Europe/Berlin";
  ChangeTimeZone(moved, "America/New_York", now);  // and the zone database is read once
  const std::string after = testing::TreeText(moved.VisitTree);
  ASSERT_FALSE(after == before);
  int failures = 0;
  for (long k = 1;; k += 1 + k / 8) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    Project project;
    LoadInto(project.VisitTree, lines, 0, lines.size());
    project.TimeZone = "Europe/Berlin";
    bool threw = false;
    failIn = k;
    try {
      ChangeTimeZone(project, "America/New_York", now);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool reached = failIn == 0;
    failIn = 0;
    B23Check check = verifyVisits(project.VisitTree, true);
    ASSERT_TRUE(check.ok()) << check.fault;
    if (threw) {
      ++failures;
      ASSERT_TRUE(testing::TreeText(project.VisitTree) == before);
      ASSERT_EQ(project.TimeZone, "Europe/Berlin");
    } else {  // done, or a failure the code had a way around
      ASSERT_TRUE(testing::TreeText(project.VisitTree) == after);
      ASSERT_EQ(project.TimeZone, "America/New_York");
    }
    if (!reached) break;
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace vt
