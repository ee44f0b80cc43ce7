/*
 * Checks how a web log line becomes a visit with one hit, and how visits of the same host and
 * agent join or stay apart as they enter a B23Tree. Inserting a visit either adds it or merges it,
 * hits included, into one already there. Visits join when at most 1800 seconds lie between them,
 * so a late line can also bring two stored visits together. The other tests cover what insertion
 * leans on: the numbers and order of hits, comparisons of times and spans at their edges, and a
 * numeric host hint that has to agree with the order of the host text.
 */
#include "AVisits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vt {
namespace {

TEST(AVisits, LineFillsTheVisitAndItsHit) {
  AVisits v(
      R"L(192.0.2.7 - - [16/Apr/1997:16:10:51 +0000] "GET /index.html" 200 512 "-" "TestAgent/1.0 (X11)")L");
  EXPECT_EQ(v.Host.view(), "192.0.2.7");
  EXPECT_EQ(v.FirstTime, Compose(1997, 4, 16, 16, 10, 51));
  EXPECT_EQ(v.LastTime, v.FirstTime);
  EXPECT_EQ(v.Referrer.view(), "-");
  EXPECT_EQ(v.Agent.view(), "TestAgent/1.0 (X11)");
  EXPECT_EQ(v.Agent2.view(), "TestAgent/1.0 (X11)");
  ASSERT_FALSE(v.Hits.empty());
  const AHits& hit = *v.Hits.First();
  EXPECT_EQ(hit.Time(), v.FirstTime);
  EXPECT_EQ(hit.Request.view(), "GET /index.html");
  EXPECT_EQ(hit.Status(), 200);
  EXPECT_EQ(hit.Bytes(), 512);
  EXPECT_EQ(CountRecords(v.Hits), 1u);
}

// Hits whose numbers fit the packed form and those that do not (wide) keep every number whole,
// and sort, drop their equals and add up alike, mixed in one tree.
TEST(AHits, PackedAndWideHitsKeepTheirNumbersAndOrder) {
  // LogTime does not count from 1970: the case with 0 seconds is expected to be wide, while y1970
  // itself fits the packed form.
  const int64_t y1970 = Compose(1970, 1, 1, 0, 0, 0).Seconds();
  struct Case {
    int64_t seconds;
    int32_t status, bytes;
    bool wide;
  };
  // The cases sit on both sides of each packed limit. Times fit from y1970 through y1970 +
  // UINT32_MAX, statuses from 0 through 1022, and bytes from -1 through 4194302, which is (1 <<
  // 22) - 2. One number out of range is enough to make the hit wide.
  const std::vector<Case> cases = {
      {Compose(2026, 12, 20, 10, 0, 0).Seconds(), 200, 5120, false},
      {y1970, 0, -1, false},
      {y1970 - 1, 200, 0, true},
      {y1970 + int64_t{UINT32_MAX}, 1022, (1 << 22) - 2, false},
      {y1970 + int64_t{UINT32_MAX} + 1, 200, 0, true},
      {0, 200, 0, true},
      {y1970 + 60, 1023, 0, true},
      {y1970 + 60, -1, 0, true},
      {y1970 + 60, 200, (1 << 22) - 1, true},
      {y1970 + 60, 200, -2, true},
      {y1970 + 60, 200, INT32_MAX, true},
      {y1970 + 60, INT32_MIN, INT32_MIN, true},
  };
  VisitHits hits;
  // The tuple puts bytes before status because hits of equal time and request sort that way. At
  // y1970 + 60 the two hits of 0 bytes come after the one of -2, and between themselves status -1
  // precedes 1023.
  std::set<std::tuple<int64_t, int32_t, int32_t>> expected;
  int64_t bytes = 0;
  for (int round = 0; round < 2; ++round) {  // the second round's hits are all dropped
    for (const Case& c : cases) {
      AHits* hit = AHits::Make(LogTime::FromSeconds(c.seconds), Text("GET /"), c.status, c.bytes);
      EXPECT_EQ(hit->IsWide(), c.wide) << c.seconds << " " << c.status << " " << c.bytes;
      EXPECT_EQ(hit->Time().Seconds(), c.seconds);
      EXPECT_EQ(hit->Status(), c.status);
      EXPECT_EQ(hit->Bytes(), c.bytes);
      // Only the first hit with given numbers counts, and negative byte counts add nothing to the
      // sum. The total is 2155877372, more than an int32_t holds.
      if (expected.emplace(c.seconds, c.bytes, c.status).second && c.bytes > 0) bytes += c.bytes;
      // The checks on the hit come before this call, because the tree takes the hit over and drops
      // it if it holds an equal one.
      hits.Insert(hit);
    }
  }
  std::vector<std::tuple<int64_t, int32_t, int32_t>> walked;
  hits.ForEach(
      [&](const AHits& h) { walked.emplace_back(h.Time().Seconds(), h.Bytes(), h.Status()); });
  EXPECT_EQ(walked, std::vector(expected.begin(), expected.end()));
  ASSERT_TRUE(hits.Sums());
  EXPECT_EQ(hits.Sums()->hits, static_cast<int64_t>(expected.size()));
  EXPECT_EQ(hits.Sums()->bytes, bytes);
}

TEST(AVisits, ShortAndOddLines) {
  AVisits common(R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 304 -)L");
  EXPECT_TRUE(common.Referrer.empty());
  EXPECT_TRUE(common.Agent.empty());
  EXPECT_TRUE(common.Agent2.empty());
  EXPECT_EQ(common.Hits.First()->Bytes(), 0);

  // An empty quoted field does not keep its place: the next quoted text moves up into Referrer and
  // leaves Agent empty.
  AVisits emptyReferrer(R"L(h - - [16/Apr/1997:16:10:51 +0000] "GET /" 200 5 "" "Agent")L");
  EXPECT_EQ(emptyReferrer.Referrer.view(), "Agent");
  EXPECT_TRUE(emptyReferrer.Agent.empty());

  // Even a line with nothing in it gives a visit with one hit, with an empty request and the
  // default time.
  AVisits empty("");
  EXPECT_TRUE(empty.Host.empty());
  EXPECT_EQ(empty.FirstTime, LogTime());
  ASSERT_FALSE(empty.Hits.empty());
  EXPECT_TRUE(empty.Hits.First()->Request.empty());

  AVisits three("a b c");
  EXPECT_EQ(three.FirstTime, LogTime());
}

std::string Line(const std::string& host, int second, const std::string& agent = "Agent",
                 const std::string& request = "GET /") {
  // Seconds from 1 Jan 2026 00:00:00, written as a log date.
  char date[64];
  // For example, second 90061 gives day 2 and rest 3661, so 02/Jan/2026:01:01:01. The value must
  // be from 0 to 2678399, or the day falls outside January.
  int day = 1 + second / 86400, rest = second % 86400;
  std::snprintf(date, sizeof date, "%02d/Jan/2026:%02d:%02d:%02d", day, rest / 3600, rest / 60 % 60,
                rest % 60);
  return host + " - - [" + date + " +0000] \"" + request + "\" 200 10 \"-\" \"" + agent + "\"";
}

struct Visits {
  B23Tree<AVisits> tree;
  // The result is the visit that now holds the line, which may be an older one it merged into. A
  // later Add can merge that visit away, so earlier pointers may go stale.
  AVisits* Add(const std::string& line) { return Insert(new AVisits(line), tree); }
  size_t Count() const { return CountRecords(tree); }
};

TEST(Sessions, GapRuleAndMergeOrder) {
  // The gap is measured from the nearer end of a visit, not from its start: the chain spans 4000 s
  // yet stays one visit, as its steps are 1000 s. In the bridge case, 900 lies 900 s after A and
  // 901 s before B, so it joins both.
  struct Case {
    const char* name;
    std::vector<int> seconds;  // same host and agent
    size_t visits;
  } cases[] = {
      {"1800 s apart: one visit", {0, 1800}, 1},
      {"1801 s apart: two visits", {0, 1801}, 2},
      {"later line first", {600, 0}, 1},
      {"C bridges A and B", {0, 1801, 900}, 1},
      {"nothing bridges three visits", {0, 1801, 3602}, 3},
      {"a chain of short gaps", {0, 1000, 2000, 3000, 4000}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visits v;
    for (int s : c.seconds) v.Add(Line("h", s));
    EXPECT_EQ(v.Count(), c.visits);
  }
}

TEST(Sessions, MergedVisitSpansItsHits) {
  Visits v;
  v.Add(Line("h", 600, "Agent", "GET /b"));
  AVisits* merged = v.Add(Line("h", 0, "Agent", "GET /a"));
  ASSERT_EQ(v.Count(), 1u);
  EXPECT_EQ(merged->FirstTime, Compose(2026, 1, 1, 0, 0, 0));
  EXPECT_EQ(merged->LastTime, Compose(2026, 1, 1, 0, 10, 0));
  EXPECT_EQ(CountRecords(merged->Hits), 2u);
}

// The visit C met stays and takes in the other one.
TEST(Sessions, ABridgeJoinsTheVisitsIntoTheOneItMet) {
  Visits v;
  AVisits* a = v.Add(Line("h", 0));
  AVisits* b = v.Add(Line("h", 1801));
  EXPECT_NE(b, a);
  AVisits* c = v.Add(Line("h", 900));
  // Which of the two visits the new one meets first depends on the tree's shape, so either is
  // accepted. The pointers are only compared, since one of those visits has been merged away.
  EXPECT_TRUE(c == a || c == b);
  EXPECT_EQ(v.Count(), 1u);
  EXPECT_EQ(CountRecords(c->Hits), 3u);
  EXPECT_EQ(c->FirstTime, Compose(2026, 1, 1, 0, 0, 0));
  EXPECT_EQ(c->LastTime, Compose(2026, 1, 1, 0, 30, 1));
}

TEST(Sessions, DuplicatesAndDistinctAgents) {
  Visits v;
  std::string line = Line("h", 0);
  AVisits* first = v.Add(line);
  EXPECT_EQ(v.Add(line), first);
  EXPECT_EQ(v.Count(), 1u);
  EXPECT_EQ(CountRecords(first->Hits), 1u);
  // Five seconds is far inside the gap limit, so the agent alone keeps this visit apart, as the
  // host alone does for the next one.
  v.Add(Line("h", 5, "Other"));
  EXPECT_EQ(v.Count(), 2u);
  v.Add(Line("g", 5));
  EXPECT_EQ(v.Count(), 3u);
}

TEST(InSpan, BothEndsAreIncluded) {
  const LogTime first = Compose(2026, 1, 1, 0, 0, 0);
  const LogTime last = Compose(2026, 1, 1, 1, 0, 0);
  EXPECT_TRUE(InSpan(first, first, last));
  EXPECT_TRUE(InSpan(last, first, last));
  EXPECT_TRUE(InSpan(Compose(2026, 1, 1, 0, 59, 59), first, last));
  EXPECT_FALSE(InSpan(Compose(2025, 12, 31, 23, 59, 59), first, last));
  EXPECT_FALSE(InSpan(Compose(2026, 1, 1, 1, 0, 1), first, last));
  EXPECT_FALSE(InSpan(first, last, first)) << "a span that ends before it begins holds nothing";
}

// Visits read from a project file may carry any times; the order and session tests must hold.
TEST(Sessions, ExtremeTimesCompareWithoutOverflow) {
  // The distance between these times does not fit in an int64_t. A wrapped subtraction would give
  // -1, which would pass for a short gap and join the visits.
  AVisits a, b;
  a.Host = b.Host = Text("h");
  a.FirstTime = a.LastTime = LogTime::FromSeconds(INT64_MIN);
  b.FirstTime = b.LastTime = LogTime::FromSeconds(INT64_MAX);
  EXPECT_TRUE(Before(a, b));
  EXPECT_FALSE(Before(b, a));
  EXPECT_TRUE(After(b, a));
  EXPECT_FALSE(SameVisit(a, b));
  EXPECT_FALSE(SameVisit(b, a));
}

// The descent trusts the hint wherever two hints differ, so a single pair of hosts ordered
// against their bytes would put visits where no search finds them.
TEST(HostHint, NeverContradictsTheByteOrderOfHosts) {
  std::mt19937_64 random(7);
  // The first twelve characters are the digits, dot and dash that the loop below favours. The last
  // two bytes are negative where char is signed, so a hint built from signed values would put them
  // below the digits.
  const std::string alphabet = std::string("0123456789.-/:,! az~") + "\x01\x7f\x80\xff";
  std::vector<std::string> hosts = {"",
                                    "1",
                                    "1.",
                                    "1.2.3.4",
                                    "1.2.3.40",
                                    "10.0.0.1",
                                    "1-2-3-4.dyn.isp.net",
                                    "1-2-3-4.dyn.isp.org",
                                    "::1",
                                    "2001:db8::1",
                                    "host",
                                    "hosta",
                                    "\xff",
                                    "9.9.9.9:8080"};
  for (int i = 0; i < 1500; ++i) {
    std::string h;
    size_t length = random() % 20;
    // Mostly digits and dots, so that long shared beginnings are common.
    for (size_t k = 0; k < length; ++k)
      h += random() % 4 ? alphabet[random() % 12] : alphabet[random() % alphabet.size()];
    hosts.push_back(h);
  }
  for (const std::string& a : hosts) {
    for (const std::string& b : hosts) {
      uint64_t ha = HostHint(a), hb = HostHint(b);
      // Equal hints claim nothing about order, so only differing ones are held against the text
      // comparison.
      if (ha == hb) continue;
      ASSERT_EQ(ha < hb, CompareText(a, b) < 0) << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(HostHint, TellsEveryIPv4AddressApart) {
  std::mt19937_64 random(8);
  std::set<std::string> seen;
  std::set<uint64_t> hints;
  seen.insert("255.255.255.255");
  seen.insert("0.0.0.0");
  while (seen.size() < 20000) {
    std::string ip;
    // The first number stays below 16 and the others below 256, which crowds the addresses into
    // shared beginnings. Repeats vanish in the set, so the loop runs until 20000 distinct
    // addresses exist.
    for (int k = 0; k < 4; ++k) ip += (k ? "." : "") + std::to_string(random() % (k ? 256 : 16));
    seen.insert(ip);
  }
  for (const std::string& ip : seen) hints.insert(HostHint(ip));
  // Two addresses sharing a hint would leave fewer hints than addresses.
  EXPECT_EQ(hints.size(), seen.size());
}

}  // namespace
}  // namespace vt
