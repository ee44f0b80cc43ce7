#include "VisitIndex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "B23Verify.h"

namespace vt {
namespace {

// Adds the lines both ways, by plain inserts and through one index with its shortcuts, and
// compares the trees node by node, every visit with its times, texts and hits. The index runs
// once with its own cache of places and once with a cache of a few, so that hosts lose their
// places between their lines and come back without one; and once interning its texts in pools
// it changes every few lines, as the shards of a load on several threads do, so that the same
// bytes come as different copies.
void ExpectTreeOfPlainInserts(const std::vector<std::string>& lines, size_t leastVisits) {
  B23Tree<AVisits> plain;
  for (const std::string& line : lines) plain.Insert(new AVisits(line));
  const std::string expected = b23Layout(plain, DescribeVisit);
  struct Run {
    size_t placesKept;
    bool switchPools;
  };
  for (Run run :
       {Run{VisitIndex::kPlacesKept, false}, Run{3, false}, Run{VisitIndex::kPlacesKept, true}}) {
    SCOPED_TRACE("places kept: " + std::to_string(run.placesKept) +
                 (run.switchPools ? ", pools switched" : ""));
    std::vector<TextPool> pools(3);
    std::vector<TextMemo> pages(pools.size());
    B23Tree<AVisits> indexed;
    VisitIndex index(indexed, run.placesKept);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (run.switchPools)
        index.InternTextsIn(pools[i / 7 % pools.size()], pages[i / 7 % pools.size()]);
      ASSERT_TRUE(index.Add(lines[i])) << lines[i];
    }
    EXPECT_EQ(b23Layout(indexed, DescribeVisit), expected);
    EXPECT_GT(indexed.CountRecords(), leastVisits);
    B23Check check = verifyVisits(indexed, true);
    EXPECT_TRUE(check.ok()) << check.fault;
  }
}

TEST(VisitIndex, LinesThatAreNotRequestsLeaveTheTreeAlone) {
  B23Tree<AVisits> tree;
  VisitIndex index(tree);
  EXPECT_FALSE(index.Add("not a log line"));
  EXPECT_FALSE(index.Add(R"(h - - [20/Dec/2026:10:00:0] "GET /" 200 5)"));
  EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(index.Add(R"(h - - [20/Dec/2026:10:00:00 +0000] "GET /" 200 5)"));
  EXPECT_EQ(tree.CountRecords(), 1u);
}

// The index must build exactly the tree that inserting AVisits(line) one by one builds.
TEST(VisitIndex, BuildsTheSameTreeAsPlainInserts) {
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
  ExpectTreeOfPlainInserts(lines, 9);  // 5 hosts with 2 agents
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
TEST(VisitIndex, ShortcutsKeepTheTreeShapeOfPlainInserts) {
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
    ExpectTreeOfPlainInserts(lines, 500);
  }
}

// A few visitors with hundreds of visits each, so that their visits lie many levels below their
// fingers and their trails are long, and between their lines new visitors of the same hosts whose
// visits land among theirs.
TEST(VisitIndex, BusyVisitorsFarBelowTheirFingersKeepTheTreeShape) {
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
  ExpectTreeOfPlainInserts(lines, 500);
}

// Hosts whose lines nearly all bring an agent of their own, so that their fingers go unused and
// are no longer taken for their new visits, and now and then a visitor who comes back, around the
// session gap and across it, with lines that join two of its visits into one.
TEST(VisitIndex, ManyOneLineVisitorsAndReturningOnesKeepTheTreeShape) {
  std::mt19937 random(12);
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; ++i) {
    const std::string host = "10.0.1." + std::to_string(random() % 8);
    const bool returning = random() % 8 == 0;
    const std::string agent = "Agent " + std::to_string(returning ? random() % 4 : 100 + i);
    const int second = returning ? static_cast<int>(random() % 12000) : i * 7;
    lines.push_back(LineAt(host, second, std::to_string(random() % 3), agent));
  }
  ExpectTreeOfPlainInserts(lines, 3000);
}

}  // namespace
}  // namespace vt
