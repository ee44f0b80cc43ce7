// Seeded random inserts into the three trees, checked by verify() after inserts and against a
// plain reference: a std::map for elements, a std::set for hits, and for visits the hits that
// must survive (every distinct hit inserted lies in a visit of its host and agent).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ACats.h"
#include "AHits.h"
#include "AVisits.h"
#include "B23Tree.h"
#include "B23Verify.h"
#include "LogLoader.h"
#include "VisitIndex.h"

namespace vt {
namespace {

enum class Pattern { kSorted, kReversed, kRandom, kDuplicates };

struct PatternCase {
  const char* name;
  Pattern pattern;
};
const PatternCase kPatterns[] = {{"sorted", Pattern::kSorted},
                                 {"reversed", Pattern::kReversed},
                                 {"random", Pattern::kRandom},
                                 {"many duplicates", Pattern::kDuplicates}};

// n keys in the pattern's order; duplicates come from a range of n / 8 values.
std::vector<int32_t> Keys(Pattern pattern, size_t n, std::mt19937& random) {
  std::vector<int32_t> keys(n);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> few(-static_cast<int32_t>(n / 16),
                                             static_cast<int32_t>(n / 16));
  for (int32_t& k : keys) k = pattern == Pattern::kDuplicates ? few(random) : any(random);
  if (pattern == Pattern::kSorted) std::sort(keys.begin(), keys.end());
  if (pattern == Pattern::kReversed) std::sort(keys.rbegin(), keys.rend());
  return keys;
}

TEST(TreeProperty, ElementsMatchAMapInEveryInsertOrder) {
  for (const PatternCase& p : kPatterns) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(p.name) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      std::vector<int32_t> keys = Keys(p.pattern, 2000, random);
      B23Tree<AEles> tree;
      std::map<int32_t, AEles*> reference;
      for (size_t i = 0; i < keys.size(); ++i) {
        auto* element = new AEles("e" + std::to_string(i), keys[i]);
        auto [at, fresh] = reference.emplace(keys[i], element);
        ASSERT_EQ(Insert(element, tree), at->second) << "insert " << i;
        if (i % 97 == 0 || i + 1 == keys.size()) {
          B23Check check = verify(tree, B23Order::kStrict, reference.size());
          ASSERT_TRUE(check.ok()) << "after insert " << i << ": " << check.fault;
        }
      }
      std::vector<const AEles*> walked;
      WalkInOrder(tree, [&](const AEles& e) { walked.push_back(&e); });
      std::vector<const AEles*> expected;
      for (const auto& [index, element] : reference) expected.push_back(element);
      EXPECT_EQ(walked, expected);  // the same records, so the first text of each Index stayed
      FreeAll(tree);
    }
  }
}

// Every small tree shape: verify after each single insert of every permutation of 1..7.
TEST(TreeProperty, EveryInsertOrderOfSevenKeysKeepsTheInvariants) {
  std::vector<int32_t> keys = {1, 2, 3, 4, 5, 6, 7};
  do {
    B23Tree<AEles> tree;
    for (size_t i = 0; i < keys.size(); ++i) {
      Insert(new AEles("", keys[i]), tree);
      B23Check check = verify(tree, B23Order::kStrict, i + 1);
      ASSERT_TRUE(check.ok()) << check.fault;
      ASSERT_LE(check.height, 3);
    }
    FreeAll(tree);
  } while (std::next_permutation(keys.begin(), keys.end()));
}

using HitKey = std::tuple<int64_t, std::string, int32_t, int32_t>;  // time, request, bytes, status

TEST(TreeProperty, HitsMatchASetWithDuplicatesDropped) {
  // Requests with bytes above 127 check the unsigned byte order of the text comparison.
  const std::vector<std::string> requests = {"GET /",   "GET /a", "GET /\xe9",
                                             "POST /a", "",       "GET /a "};
  for (const PatternCase& p : kPatterns) {
    SCOPED_TRACE(p.name);
    std::mt19937 random(11);
    std::vector<HitKey> hits;
    for (int i = 0; i < 3000; ++i) {
      int64_t range = p.pattern == Pattern::kDuplicates ? 4 : 1000;
      hits.emplace_back(
          static_cast<int64_t>(random() % range) - 2, requests[random() % requests.size()],
          static_cast<int32_t>(random() % 3) - 1, 200 + static_cast<int32_t>(random() % 2));
    }
    if (p.pattern == Pattern::kSorted) std::sort(hits.begin(), hits.end());
    if (p.pattern == Pattern::kReversed) std::sort(hits.rbegin(), hits.rend());
    B23Tree<AHits> tree;
    std::set<HitKey> reference;
    for (const auto& [time, request, bytes, status] : hits) {
      reference.emplace(time, request, bytes, status);
      Insert(AHits::Make(LogTime::FromSeconds(time), Text(request), status, bytes), tree);
    }
    B23Check check = verify(tree, B23Order::kStrict, reference.size());
    EXPECT_TRUE(check.ok()) << check.fault;
    std::vector<HitKey> walked;
    WalkInOrder(tree, [&](const AHits& h) {
      walked.emplace_back(h.Time().Seconds(), h.Request.str(), h.Bytes(), h.Status());
    });
    EXPECT_EQ(walked, std::vector<HitKey>(reference.begin(), reference.end()));
    FreeAll(tree);
  }
}

// --- Visits -------------------------------------------------------------------------------------

struct LinePlan {
  int host, agent;
  int64_t offset;  // seconds after the base moment
  int request, bytes;
};

std::string Line(const LinePlan& s) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CivilTime c = Decompose(LogTime::FromSeconds(Compose(2026, 3, 1, 0, 0, 0).Seconds() + s.offset));
  char date[32];
  std::snprintf(date, sizeof date, "%02d/%s/%04lld:%02d:%02d:%02d", c.day, kMonths[c.month - 1],
                static_cast<long long>(c.year), c.hour, c.minute, c.second);
  return "10.0.0." + std::to_string(s.host) + " - - [" + date + " +0000] \"GET /p" +
         std::to_string(s.request) + " HTTP/1.1\" 200 " + std::to_string(s.bytes) +
         " \"-\" \"Agent " + std::to_string(s.agent) + "\"";
}

enum class VisitPattern { kSorted, kReversed, kRandom, kDuplicates, kToleranceZone };

// Lines of 3 hosts and 2 agents. In the tolerance zone the gaps between a host's hits are 1799,
// 1800 and 1801 seconds (and 0), so sessions are cut and joined right at the limit.
std::vector<LinePlan> Lines(VisitPattern pattern, size_t n, std::mt19937& random) {
  std::vector<LinePlan> lines;
  std::vector<int64_t> clock(6, 0);
  const int64_t zoneGaps[] = {0, 1799, 1800, 1801, 900, 1801};
  for (size_t i = 0; i < n; ++i) {
    LinePlan s{static_cast<int>(random() % 3), static_cast<int>(random() % 2), 0,
               static_cast<int>(random() % 5), static_cast<int>(random() % 2)};
    int64_t& t = clock[s.host * 2 + s.agent];
    if (pattern == VisitPattern::kToleranceZone) {
      t += zoneGaps[random() % 6];
    } else if (pattern == VisitPattern::kDuplicates) {
      t = static_cast<int64_t>(random() % 4) * 1000;
    } else {
      t += static_cast<int64_t>(random() % 3000);
    }
    s.offset = t;
    lines.push_back(s);
  }
  auto byTime = [](const LinePlan& a, const LinePlan& b) { return a.offset < b.offset; };
  if (pattern == VisitPattern::kSorted) std::stable_sort(lines.begin(), lines.end(), byTime);
  if (pattern == VisitPattern::kReversed) {
    std::stable_sort(lines.begin(), lines.end(), byTime);
    std::reverse(lines.begin(), lines.end());
  }
  if (pattern == VisitPattern::kRandom || pattern == VisitPattern::kToleranceZone)
    std::shuffle(lines.begin(), lines.end(), random);
  return lines;
}

// A hit together with the texts of the visit it belongs to.
using VisitHit = std::tuple<std::string, std::string, int64_t, std::string, int32_t>;

struct VisitTree {
  B23Tree<AVisits> root;
  std::multiset<VisitHit> Hits() const {
    std::multiset<VisitHit> out;
    WalkInOrder(root, [&](const AVisits& v) {
      WalkInOrder(v.Hits, [&](const AHits& h) {
        out.emplace(v.Host.str(), v.Agent.str(), h.Time().Seconds(), h.Request.str(), h.Bytes());
      });
    });
    return out;
  }
};

// The sessions that lines in time order make: a host and agent's hits cut where a gap exceeds 1800
// seconds; each session as its sorted distinct hits.
std::multiset<std::set<VisitHit>> Sessions(const std::vector<LinePlan>& sorted) {
  std::map<std::pair<int, int>, std::vector<std::set<VisitHit>>> open;
  std::map<std::pair<int, int>, int64_t> last;
  for (const LinePlan& s : sorted) {
    AVisits v(Line(s));
    const AHits& h = *v.Hits.First();
    auto key = std::make_pair(s.host, s.agent);
    if (!last.count(key) || s.offset - last[key] > SessionGap) open[key].emplace_back();
    last[key] = s.offset;
    open[key].back().emplace(v.Host.str(), v.Agent.str(), h.Time().Seconds(), h.Request.str(),
                             h.Bytes());
  }
  std::multiset<std::set<VisitHit>> out;
  for (auto& [key, sessions] : open) out.insert(sessions.begin(), sessions.end());
  return out;
}

std::multiset<std::set<VisitHit>> TreeSessions(const VisitTree& tree) {
  std::multiset<std::set<VisitHit>> out;
  WalkInOrder(tree.root, [&](const AVisits& v) {
    std::set<VisitHit> hits;
    WalkInOrder(v.Hits, [&](const AHits& h) {
      hits.emplace(v.Host.str(), v.Agent.str(), h.Time().Seconds(), h.Request.str(), h.Bytes());
    });
    out.insert(hits);
  });
  return out;
}

TEST(TreeProperty, VisitTreesKeepEveryHitAndTheirInvariants) {
  struct Case {
    const char* name;
    VisitPattern pattern;
  } cases[] = {{"sorted", VisitPattern::kSorted},
               {"reversed", VisitPattern::kReversed},
               {"random", VisitPattern::kRandom},
               {"many duplicates", VisitPattern::kDuplicates},
               {"tolerance zone", VisitPattern::kToleranceZone}};
  for (const Case& c : cases) {
    for (uint32_t seed : {5u, 6u, 7u, 8u}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      std::vector<LinePlan> lines = Lines(c.pattern, 1500, random);
      VisitTree plain, loaded, fed;
      std::multiset<VisitHit> inserted;
      std::string log;
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = Line(lines[i]);
        log += line + "\n";
        auto* visit = new AVisits(line);
        const AHits& h = *visit->Hits.First();
        inserted.emplace(visit->Host.str(), visit->Agent.str(), h.Time().Seconds(), h.Request.str(),
                         h.Bytes());
        AVisits* standing = Insert(visit, plain.root);
        ASSERT_TRUE(standing->Host.view() == "10.0.0." + std::to_string(lines[i].host));
        ASSERT_TRUE(VisitIndex(loaded.root).Add(line));
        if (i % 50 == 0) {
          B23Check check = verifyVisits(plain.root, true);
          ASSERT_TRUE(check.ok()) << "after insert " << i << ": " << check.fault;
        }
      }
      B23Check check = verifyVisits(plain.root, true);
      ASSERT_TRUE(check.ok()) << check.fault;
      // Each hit inserted lies in a visit of its texts; only an equal hit of that visit drops it.
      std::multiset<VisitHit> kept = plain.Hits();
      std::set<VisitHit> distinctInserted(inserted.begin(), inserted.end());
      EXPECT_EQ(std::set<VisitHit>(kept.begin(), kept.end()), distinctInserted);
      EXPECT_LE(kept.size(), inserted.size());
      EXPECT_LE(check.records, distinctInserted.size());
      // The loader's own insertion, also with its shortcuts from one line to the next, builds
      // exactly the tree of plain inserts.
      LogLoader(fed.root).Feed(log);
      EXPECT_EQ(b23Layout(loaded.root, DescribeVisit), b23Layout(plain.root, DescribeVisit));
      EXPECT_EQ(b23Layout(fed.root, DescribeVisit), b23Layout(plain.root, DescribeVisit));
      // In time order every session is found whole.
      if (c.pattern == VisitPattern::kSorted) {
        EXPECT_EQ(TreeSessions(plain), Sessions(lines));
      }
    }
  }
}

// Visits that a merge would leave Same as a neighbour are joined, so the visits of one host and
// agent never step back in time in the walk: the type's own order holds, not only the texts'.
TEST(TreeProperty, VisitsOfOneVisitorStayInTimeOrder) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 random(seed);
    B23Tree<AVisits> tree;
    int n = 5 + static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) {
      auto* v = new AVisits;
      v->Host = Text(std::string(1, static_cast<char>('a' + random() % 3)));
      v->FirstTime = LogTime::FromSeconds(static_cast<int64_t>(random() % 40) * 900);
      v->LastTime = LogTime::FromSeconds(v->FirstTime.Seconds() + random() % 3 * 1000);
      Insert(v, tree);
      ASSERT_TRUE(verifyVisits(tree, false).ok()) << "seed " << seed;
      B23Check check = verify(tree);
      ASSERT_TRUE(check.ok()) << "seed " << seed << ": " << check.fault;
      const AVisits* ahead = nullptr;
      WalkInOrder(tree, [&](const AVisits& visit) {
        if (ahead) {
          EXPECT_FALSE(SameVisit(*ahead, visit)) << "seed " << seed;
        }
        ahead = &visit;
      });
    }
  }
}

// Fault of the split rule, disabled until the tree is mended: a carried record is placed by
// comparing it again with the node's keys instead of by the child it came from. When the visit
// hook has moved a visit's first time so that the carried visit lies in the tolerance zone of
// a key, the split moves a subtree to the wrong side, and a visit of host "b" ends up among the
// visits of host "a", where the searches for either host no longer find it. Found by fuzzing
// project files; these ten one-hit visits (times in thousands of seconds) show it.
TEST(TreeProperty, TextOrderHoldsWhenACarriedVisitLiesInTheToleranceZone) {
  const std::pair<const char*, int> visits[] = {{"a", 4}, {"b", 3}, {"a", 6}, {"a", 5}, {"a", 2},
                                                {"a", 4}, {"a", 3}, {"b", 1}, {"b", 8}, {"a", 0}};
  B23Tree<AVisits> tree;
  for (const auto& [host, thousands] : visits) {
    auto* v = new AVisits;
    v->Host = Text(host);
    v->FirstTime = v->LastTime = LogTime::FromSeconds(thousands * 1000);
    Insert(v, tree);
    B23Check check = verifyVisits(tree, false);
    EXPECT_TRUE(check.ok()) << "after " << host << thousands << ": " << check.fault;
  }
  FreeAll(tree);
}

// --- Height and recursion depth -----------------------------------------------------------------

// The smallest record a tree can hold, so that a big tree fits in a test.
struct Key {
  int32_t value;
};
bool Before(const Key& a, const Key& b) {
  return a.value < b.value;
}
bool After(const Key& a, const Key& b) {
  return a.value > b.value;
}
bool Same(const Key& a, const Key& b) {
  return a.value == b.value;
}
void Merge(Key&, Key* incoming) {
  delete incoming;
}

TEST(TreeProperty, HeightStaysLogarithmic) {
  for (const PatternCase& p : kPatterns) {
    SCOPED_TRACE(p.name);
    std::mt19937 random(3);
    std::vector<int32_t> keys = Keys(p.pattern, 200000, random);
    B23Tree<Key> tree;
    for (int32_t k : keys) Insert(new Key{k}, tree);
    B23Check check = verify(tree, B23Order::kStrict);
    ASSERT_TRUE(check.ok()) << check.fault;
    // A 2-3 tree of n records has between log3(n + 1) and log2(n + 1) levels.
    double n = static_cast<double>(check.records);
    EXPECT_LE(check.height, std::floor(std::log2(n + 1)));
    EXPECT_GE(check.height, std::ceil(std::log(n + 1) / std::log(3.0)));
    FreeAll(tree);
  }
}

// verify() must report each broken rule, not only pass good trees.
TEST(TreeVerify, DescribesEachBrokenRule) {
  std::vector<std::unique_ptr<B23Node<Key>>> nodes;  // the records below live on the stack
  auto leaf = [&nodes](Key* a, Key* b = nullptr) {
    nodes.push_back(std::make_unique<B23Node<Key>>());
    nodes.back()->Key1 = a;
    nodes.back()->Key2 = b;
    return nodes.back().get();
  };
  Key k1{1}, k2{2}, k3{3}, k4{4}, another1{1};
  struct Case {
    const char* name;
    B23Node<Key>* tree;
    const char* fault;
  };
  B23Node<Key>* deep = leaf(&k2);
  deep->LeftChild = leaf(&k1);
  deep->MiddleChild = leaf(&k3);
  deep->MiddleChild->LeftChild = leaf(&k4);
  deep->MiddleChild->MiddleChild = leaf(&k4);
  B23Node<Key>* unordered = leaf(&k3);
  unordered->LeftChild = leaf(&k4);
  unordered->MiddleChild = leaf(&k1);
  B23Node<Key>* missing = leaf(&k2, &k3);
  missing->LeftChild = leaf(&k1);
  missing->MiddleChild = leaf(&k4);
  Case cases[] = {
      {"no Key1", leaf(nullptr), "Key1 is empty (node at depth 0)"},
      {"Key2 first", leaf(&k2, &k1), "Key2 goes before Key1 (node at depth 0)"},
      {"one record twice", leaf(&k1, &k1), "Key1 and Key2 are the same record (node at depth 0)"},
      {"leaves at two depths", deep, "a leaf at depth 2 and another at depth 1 (node at depth 2)"},
      {"walk out of order", unordered,
       "record 2 of the walk goes before the record ahead of it (node at depth 0)"},
      {"no RightChild", missing, "an inner node lacks a child (node at depth 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify(c.tree).fault, c.fault);
  }
  EXPECT_EQ(verify(leaf(&k1, &k1), B23Order::kTolerant).fault,
            "Key1 and Key2 are the same record (node at depth 0)");
  B23Node<Key>* two = leaf(&k1, &k2);
  EXPECT_EQ(verify(two, B23Order::kStrict, 3).fault, "the tree holds 2 records, expected 3");
  EXPECT_TRUE(verify(two, B23Order::kStrict, 2).ok());
  B23Node<Key>* tie = leaf(&k1, &another1);
  EXPECT_TRUE(verify(tie).ok());
  EXPECT_EQ(verify(tie, B23Order::kStrict).fault,
            "record 2 of the walk does not go strictly after the record ahead of it (node at "
            "depth 0)");
  EXPECT_TRUE(verify(static_cast<B23Node<Key>*>(nullptr)).ok());
}

}  // namespace
}  // namespace vt
