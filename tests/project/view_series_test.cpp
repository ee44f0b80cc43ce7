// Which series a view of a project gets, and the counters, with the project's exclusions.
#include <gtest/gtest.h>

#include "Project.h"
#include "VisitIndex.h"

namespace vt {
namespace {

// Checks the rows and counters a project yields when a view is split by a category and when visits
// are excluded. Line builds log lines, Fixture loads four of them as four visits and sets up one
// agent category, and Captions flattens a series into "caption=total" strings for comparison. The
// current time is passed in as 22 Dec 2026, 12:00, so results do not depend on the clock. Tests
// change the fixture's project between counts, so the order of their statements matters.
std::string Line(const char* host, const char* day, const char* path, const char* agent) {
  return std::string(host) + " - - [" + day + "/Dec/2026:10:00:00 +0000] \"GET " + path +
         " HTTP/1.1\" 200 1 \"-\" \"" + agent + "\"";
}

struct Fixture {
  Project p;
  Fixture() {
    for (const std::string& line :
         {Line("10.0.0.1", "20", "/a", "Firefox"), Line("10.0.0.2", "21", "/b", "Googlebot/2.1"),
          Line("10.0.0.3", "22", "/robots.txt", "Firefox"), Line("10.0.0.4", "22", "/a", "Lynx")})
      VisitIndex(p.VisitTree).Add(line);
    ACats& cat = p.Cats[0];
    cat.Name = "agents";
    cat.Base = 2;    // Agent
    cat.Others = 1;  // Group
    Insert(new AEles("Firefox", 0), cat.Elements);
    p.CatCount = 1;
  }
  // Sums each row over its periods, so a test compares totals and not how they spread over the
  // days.
  std::vector<std::string> Captions(const AViews& v) {
    Series s = ViewSeries(p, v, Compose(2026, 12, 22, 12, 0, 0));
    std::vector<std::string> out;
    for (int32_t r = 0; r < s.Rows(); ++r) {
      int64_t total = 0;
      for (int32_t n : s.Row(r)) total += n;
      out.push_back(s.Caption(r) + "=" + std::to_string(total));
    }
    return out;
  }
};

TEST(ViewSeries, ACategoryBreaksTheViewDownOnlyWhenItCan) {
  Fixture f;
  AViews plain = RelativeView("v", Days, Days, 2, 0);
  AViews byAgent = plain;
  byAgent.UseCat = true;
  byAgent.Category = 0;
  AViews unknown = byAgent;
  // CatCount is 1, so index 0 is the only category in use; index 1 must fall back to the plain
  // "Visits" row.
  unknown.Category = 1;  // not in use
  using V = std::vector<std::string>;
  EXPECT_EQ(f.Captions(plain), (V{"Visits=4"}));
  EXPECT_EQ(f.Captions(byAgent), (V{"Firefox=2", "Others=2"}));
  EXPECT_EQ(f.Captions(unknown), (V{"Visits=4"}));
  f.p.Cats[0].Base = -1;
  EXPECT_EQ(f.Captions(byAgent), (V{"Visits=4"}));
}

TEST(ViewSeries, ExclusionsApplyToEveryCountAndUndoAtOnce) {
  Fixture f;
  AViews byAgent = RelativeView("v", Days, Days, 2, 0);
  byAgent.UseCat = true;
  byAgent.Category = 0;
  const CivilTime now{2026, 12, 22, 12, 0, 0};
  f.p.Exclude.LeaveOutRobots = true;
  f.p.Exclude.ExcludedHosts = {"10.0.0.4"};
  // One visit fetched /robots.txt, one is Googlebot and one comes from the excluded host. That
  // leaves the Firefox visit of 20 Dec, and Others, now empty, gets no row.
  EXPECT_EQ(f.Captions(byAgent), (std::vector<std::string>{"Firefox=1"}));
  EXPECT_EQ(f.Captions(RelativeView("v", Days, Days, 2, 0)),
            (std::vector<std::string>{"Visits=1"}));
  EXPECT_EQ(CountProjectVisits(f.p, now).total, 1);
  EXPECT_EQ(CountProjectVisits(f.p, now).today, 0);
  f.p.Exclude = Exclusions{};
  EXPECT_EQ(CountProjectVisits(f.p, now).total, 4);
  EXPECT_EQ(CountProjectVisits(f.p, now).today, 2);
}

}  // namespace
}  // namespace vt
