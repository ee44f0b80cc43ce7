// Visits depend on the set of lines only: any order of the lines, any split into files read one
// after another, any split into projects appended in any order, and a save and open, give the
// same visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../log/ReadLogFile.h"
#include "B23Verify.h"
#include "LogLoader.h"
#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "VisitIndex.h"

namespace vt {
namespace {

using namespace vt::testing;

// A line of host `h` with agent `a` at `second` seconds after 1 Dec 2026 00:00:00.
std::string LineAt(int second, const std::string& host = "10.0.0.1", const std::string& agent = "A",
                   const std::string& request = "/", const std::string& referrer = "-") {
  char date[40];
  std::snprintf(date, sizeof date, "%02d/Dec/2026:%02d:%02d:%02d", 1 + second / 86400,
                second / 3600 % 24, second / 60 % 60, second % 60);
  return host + " - - [" + date + " +0000] \"GET " + request + " HTTP/1.1\" 200 5 \"" + referrer +
         "\" \"" + agent + "\"";
}
std::string Log(const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  return log;
}

// Every visit with its texts, times and hits, in walk order: two trees with equal descriptions
// hold the same visits.
std::vector<std::string> Describe(const B23Tree<AVisits>& tree, bool referrers = true) {
  std::vector<std::string> out;
  WalkInOrder(tree, [&](const AVisits& v) {
    std::string s = v.Host.str() + "|" + v.Agent.str() + "|" + v.Agent2.str() + "|" +
                    (referrers ? v.Referrer.str() : "") + "|" +
                    std::to_string(v.FirstTime.Seconds()) + "-" +
                    std::to_string(v.LastTime.Seconds());
    WalkInOrder(v.Hits, [&](const AHits& h) {
      s += " " + std::to_string(h.Time().Seconds()) + h.Request.str();
    });
    out.push_back(s);
  });
  return out;
}

// Loads the lines through the loader (one Refresh of a log made of them) and checks the tree.
void LoadLines(const std::vector<std::string>& lines, B23Tree<AVisits>& tree) {
  LogLoader loader(tree);
  loader.Feed(Log(lines));
  B23Check check = verifyVisits(tree, true);
  ASSERT_TRUE(check.ok()) << check.fault;
}

TEST(OrderFree, SmallCasesGiveTheirVisitsInEveryOrder) {
  struct Case {
    const char* name;
    std::vector<int> minutes;  // lines of one visitor
    size_t visits;
  } cases[] = {
      {"a bridge: 10:00, 10:40, 10:20", {600, 640, 620}, 1},
      {"a chain of bridges", {600, 660, 720, 630, 690}, 1},
      {"a bridge of three visits", {600, 640, 680, 620, 660}, 1},
      {"no bridge: 31 minutes apart", {600, 631, 662}, 3},
      {"equal times", {600, 600, 600}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (size_t i = 0; i < c.minutes.size(); ++i)
      lines.push_back(LineAt(c.minutes[i] * 60, "10.0.0.1", "A", "/" + std::to_string(i)));
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::string> first;
    do {
      std::vector<std::string> ordered;
      for (size_t i : order) ordered.push_back(lines[i]);
      B23Tree<AVisits> loaded, plain;
      LoadLines(ordered, loaded);
      for (const std::string& line : ordered) plain.Insert(new AVisits(line));
      EXPECT_EQ(loaded.CountRecords(), c.visits);
      EXPECT_EQ(Describe(plain), Describe(loaded));
      if (first.empty()) first = Describe(loaded);
      EXPECT_EQ(Describe(loaded), first);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// A visit read from a project joins the visits it bridges, as a line would.
TEST(OrderFree, AVisitFromAProjectBridgesVisits) {
  B23Tree<AVisits> tree;
  LoadLines({LineAt(600 * 60), LineAt(640 * 60), LineAt(680 * 60)}, tree);
  ASSERT_EQ(tree.CountRecords(), 3u);
  B23Tree<AVisits> other;
  LoadLines({LineAt(620 * 60, "10.0.0.1", "A", "/x"), LineAt(625 * 60, "10.0.0.1", "A", "/y")},
            other);
  other.Drain([&](AVisits* v) { tree.Insert(v); });
  EXPECT_EQ(tree.CountRecords(), 2u) << "the first two are one now";
  B23Check check = verifyVisits(tree, true);
  EXPECT_TRUE(check.ok()) << check.fault;
  // One that spans both gaps makes all three one.
  B23Tree<AVisits> wide;
  LoadLines({LineAt(626 * 60, "10.0.0.1", "A", "/z"), LineAt(661 * 60, "10.0.0.1", "A", "/w"),
             LineAt(650 * 60, "10.0.0.1", "A", "/v")},
            wide);
  ASSERT_EQ(wide.CountRecords(), 1u);
  wide.Drain([&](AVisits* v) { tree.Insert(v); });
  EXPECT_EQ(tree.CountRecords(), 1u);
  EXPECT_EQ(CountRecords(tree.Root()->Key1->Hits), 8u);
  check = verifyVisits(tree, true, 1);
  EXPECT_TRUE(check.ok()) << check.fault;
}

TEST(OrderFree, AVisitsReferrerIsThatOfItsEarliestLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> lines;  // second, referrer
    const char* referrer;
  } cases[] = {
      {"in order", {{0, "a"}, {60, "b"}}, "a"},
      {"the earlier line later", {{60, "b"}, {0, "a"}}, "a"},
      {"a bridge takes the earlier visit's", {{0, "a"}, {2400, "c"}, {1200, "b"}}, "a"},
      {"a bridge from before both", {{1200, "b"}, {3600, "c"}, {0, "a"}, {2400, "d"}}, "a"},
      // Lines of the earliest second: one that says something wins over "-", and of several the
      // smallest text, in every order.
      {"equal times: a referrer over none",
       {{0, "http://example.org/"}, {0, "-"}},
       "http://example.org/"},
      {"equal times: the smallest text", {{0, "b"}, {0, "a"}, {0, "-"}, {1, "0"}}, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (const auto& [second, referrer] : c.lines)
      lines.push_back(LineAt(second, "10.0.0.1", "A", "/" + std::to_string(second), referrer));
    std::sort(lines.begin(), lines.end());
    do {
      B23Tree<AVisits> loaded, plain;
      LoadLines(lines, loaded);
      for (const std::string& line : lines) plain.Insert(new AVisits(line));
      ASSERT_EQ(loaded.CountRecords(), 1u);
      EXPECT_EQ(loaded.Root()->Key1->Referrer.str(), c.referrer);
      EXPECT_EQ(Describe(plain), Describe(loaded));
    } while (std::next_permutation(lines.begin(), lines.end()));
  }
}

// The files of a set and Append give the same referrer whichever comes first.
TEST(OrderFree, TheReferrerOfTiedLinesDoesNotDependOnTheFileOrAppendOrder) {
  TempDir dir;
  const std::string a = LineAt(0, "10.0.0.1", "A", "/a", "http://example.org/");
  const std::string b = LineAt(0, "10.0.0.1", "A", "/b", "-");
  for (const auto& [first, second] : {std::pair(a, b), std::pair(b, a)}) {
    Project p, q;
    LoadLines({first}, p.VisitTree);
    LoadLines({second}, q.VisitTree);
    SaveProject(q, dir.Path("q.vtq"));
    AppendProject(p, dir.Path("q.vtq"));
    ASSERT_EQ(p.VisitTree.CountRecords(), 1u);
    EXPECT_EQ(p.VisitTree.Root()->Key1->Referrer.str(), "http://example.org/");
    LoadLines({second}, p.VisitTree);
  }
}

// Seeded logs of few visitors (two hosts, one with two agents), their lines out of order and at
// gaps around the session gap, every line of a visitor in a second of its own.
std::vector<std::string> RandomLog(uint32_t seed, int count) {
  std::mt19937 random(seed);
  const std::pair<const char*, const char*> visitors[] = {
      {"10.0.0.1", "A"}, {"10.0.0.1", "B"}, {"10.0.0.2", "A"}};
  std::vector<std::string> lines;
  for (const auto& [host, agent] : visitors) {
    int second = 0;
    for (int i = 0; i < count; ++i) {
      second += random() % 4 == 0 ? 1700 + static_cast<int>(random() % 200)
                                  : 1 + static_cast<int>(random() % 900);
      lines.push_back(LineAt(second, host, agent, "/" + std::to_string(random() % 5),
                             "r" + std::to_string(random() % 3)));
    }
  }
  std::shuffle(lines.begin(), lines.end(), random);
  return lines;
}

std::string SavedBytes(const B23Tree<AVisits>& visits, const TempDir& dir) {
  Project p;
  p.LogFileName = "/var/log/access.log";
  // The bytes of a project holding copies of the visits, saved and opened again; they must be
  // the bytes of the saved file.
  std::string path = dir.Path("bytes.vtq");
  WalkInOrder(visits, [&](const AVisits& v) {
    auto* c = new AVisits;
    c->Host = v.Host, c->FirstTime = v.FirstTime, c->LastTime = v.LastTime;
    c->Referrer = v.Referrer, c->Agent = v.Agent, c->Agent2 = v.Agent2;
    WalkInOrder(v.Hits, [&](const AHits& h) { c->Hits.Insert(AHits::Copy(h)); });
    p.VisitTree.Insert(c);
  });
  SaveProject(p, path);
  Project opened;
  OpenProject(opened, path);
  std::string bytes = ProjectBytes(opened);
  EXPECT_EQ(bytes, ReadBytes(path)) << "save, open, save gives other bytes";
  return bytes;
}

TEST(OrderFree, AnyOrderSplitOrAppendGivesTheSameVisits) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 7);
    std::vector<std::string> lines = RandomLog(seed, 60);
    B23Tree<AVisits> reference;
    LoadLines(lines, reference);
    const std::vector<std::string> expected = Describe(reference);
    TempDir dir;
    const std::string expectedBytes = SavedBytes(reference, dir);
    for (int round = 0; round < 4; ++round) {
      std::shuffle(lines.begin(), lines.end(), random);
      // Any order, through the loader and by plain inserts.
      B23Tree<AVisits> loaded, plain;
      LoadLines(lines, loaded);
      for (const std::string& line : lines) plain.Insert(new AVisits(line));
      EXPECT_EQ(Describe(loaded), expected);
      EXPECT_EQ(Describe(plain), expected);
      // Any split into 2 to 4 files, each read by a Refresh of its own.
      size_t files = 2 + random() % 3;
      std::vector<std::vector<std::string>> parts(files);
      for (const std::string& line : lines) parts[random() % files].push_back(line);
      B23Tree<AVisits> refreshed;
      for (const auto& part : parts) {
        std::string path = dir.Path("part.log");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Log(part);
        ReadLogFile(path, refreshed);
      }
      EXPECT_EQ(Describe(refreshed), expected);
      // Projects of those parts, opened and appended in any order.
      std::shuffle(parts.begin(), parts.end(), random);
      std::vector<std::string> paths;
      for (size_t i = 0; i < parts.size(); ++i) {
        Project part;
        part.LogFileName = "/var/log/access.log";
        LoadLines(parts[i], part.VisitTree);
        paths.push_back(dir.Path("part" + std::to_string(i) + ".vtq"));
        SaveProject(part, paths.back());
      }
      Project merged;
      OpenProject(merged, paths[0]);
      for (size_t i = 1; i < paths.size(); ++i) AppendProject(merged, paths[i]);
      EXPECT_EQ(Describe(merged.VisitTree), expected);
      B23Check check = verifyVisits(merged.VisitTree, true);
      EXPECT_TRUE(check.ok()) << check.fault;
      EXPECT_EQ(SavedBytes(merged.VisitTree, dir), expectedBytes);
    }
  }
}

}  // namespace
}  // namespace vt
