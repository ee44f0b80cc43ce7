#include "Exclusions.h"

#include <gtest/gtest.h>

#include "VisitBuilder.h"

namespace vt {
namespace {

using testing::VisitBuilder;

// The hosts of the visits that count, in tree order.
std::string Counted(const B23Tree<AVisits>& tree, const Exclusions& ex) {
  VisitFilter filter(ex);
  std::string out;
  WalkInOrder(tree, [&](const AVisits& v) {
    // Each host is followed by a space, the last one too, so the expected strings end in one.
    if (filter.Counts(v)) out += v.Host.str() + " ";
  });
  return out;
}

TEST(Exclusions, LeaveOutHostsAndRobotsOnlyWhileAsked) {
  const LogTime t = Compose(2026, 12, 22, 10, 0, 0);
  VisitBuilder v;
  v.Add("a.crawler.net", t, "Mozilla/5.0 (compatible; YandexBot/3.0)")
      .Add("b.example.com", t, "Firefox")
      .Add("c.example.com", t, "Firefox", "-", {{"GET /robots.txt HTTP/1.0"}})
      .Add("d.example.com", t, "Firefox", "-",
           {{"GET /robots.txt HTTP/1.0"}, {"GET /robots.txt?x HTTP/1.0"}})
      .Add("e.office.lan", t, "Firefox")
      .Add("f.example.com", t, "Feedly SPIDER");
  Exclusions robots;
  robots.LeaveOutRobots = true;
  robots.RobotsByRules = false;  // the list and robots.txt alone; the rules are the case below
  Exclusions byRules = robots;
  byRules.RobotAgents = {"Feedly"};
  byRules.RobotsByRules = true;
  Exclusions custom = robots;
  custom.RobotAgents = {"yandex*"};  // a wildcard: the whole agent must match
  Exclusions hosts;
  hosts.ExcludedHosts = {"office.lan", "a."};
  Exclusions noAgents = robots;
  noAgents.RobotAgents.clear();
  struct Case {
    const char* name;
    const Exclusions& ex;
    const char* want;
  } cases[] = {
      {"nothing left out", Exclusions{},
       "a.crawler.net b.example.com c.example.com d.example.com e.office.lan f.example.com "},
      {"robots", robots, "b.example.com e.office.lan "},
      {"own robot list", custom, "a.crawler.net b.example.com e.office.lan f.example.com "},
      {"robots.txt visits even without markers", noAgents,
       "a.crawler.net b.example.com e.office.lan f.example.com "},
      {"hosts", hosts, "b.example.com c.example.com d.example.com f.example.com "},
      // YandexBot is a robot by the user-agent rules, on any list.
      {"robots by the rules too", byRules, "b.example.com e.office.lan "},
  };
  for (const Case& c : cases) EXPECT_EQ(Counted(v.Tree(), c.ex), c.want) << c.name;

  // What each rule left out: the first rule that takes a visit has it.
  struct LeftCase {
    const char* name;
    const Exclusions& ex;
    VisitFilter::LeftOut want;
  } left[] = {
      {"nothing left out", Exclusions{}, {}},
      {"robots", robots, {0, 2, 0, 2}},
      {"hosts", hosts, {2, 0, 0, 0}},
      {"robots by the rules too", byRules, {0, 1, 1, 2}},
  };
  for (const LeftCase& c : left) {
    VisitFilter filter(c.ex);
    filter.ForEachCounted(
        v.Tree(), [](const AVisits&) { return true; }, [](const AVisits&) {});
    EXPECT_EQ(filter.Left(), c.want) << c.name;
  }
}

TEST(Exclusions, EqualAgentsThatAreSeparateCopiesMatchAlike) {
  // Visits read outside a pool hold copies of their own; each copy is matched on its own.
  B23Tree<AVisits> tree;
  for (int i = 0; i < 4; ++i) {
    auto* v = new AVisits;
    v->Host = Text("h" + std::to_string(i));
    // Every pass makes a new Text, so equal agents do not share one copy. Odd numbers get Firefox,
    // which leaves h1 and h3.
    v->Agent = v->Agent2 = Text(i % 2 ? "Firefox" : "Googlebot");
    v->FirstTime = v->LastTime = LogTime::FromSeconds(1000);
    Insert(v, tree);
  }
  Exclusions robots;
  robots.LeaveOutRobots = true;
  EXPECT_EQ(Counted(tree, robots), "h1 h3 ");
}

// Only the host of the referrer is compared, and by whole labels: notmysite.org merely ends in the
// same letters, and the Google address names the domain only in its query.
TEST(Exclusions, OwnDomainsTakeTheirSubdomains) {
  std::vector<std::string> own = {"mysite.org"};
  EXPECT_TRUE(FromOwnDomain("http://mysite.org/", own));
  EXPECT_TRUE(FromOwnDomain("https://WWW.MySite.org/a?b", own));
  EXPECT_FALSE(FromOwnDomain("http://notmysite.org/", own));
  EXPECT_FALSE(FromOwnDomain("http://google.com/?q=mysite.org", own));
  EXPECT_FALSE(FromOwnDomain("-", own));
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(Exclusions, BatchedWalksCountAsVisitByVisit) {
  // More visits than a batch holds, robots and hosts mixed, some with many hits.
  VisitBuilder v;
  const LogTime t = Compose(2026, 12, 22, 10, 0, 0);
  for (int i = 0; i < 150; ++i) {
    std::vector<testing::HitFields> hits;
    for (int h = 0; h <= i % 7; ++h) {
      hits.push_back({i % 5 == 0 ? "GET /robots.txt HTTP/1.0" : "GET /p" + std::to_string(h)});
    }
    v.Add("h" + std::to_string(1000 + i) + (i % 11 == 0 ? ".lan" : ".net"), t,
          i % 3 == 0 ? "Crawler" : "Firefox", "-", hits);
  }
  Exclusions ex;
  ex.LeaveOutRobots = true;
  ex.RobotAgents = {"crawl"};
  ex.ExcludedHosts = {"lan"};
  std::string byVisit = Counted(v.Tree(), ex), batched;
  VisitFilter filter(ex);
  filter.ForEachCounted(
      v.Tree(), [](const AVisits& x) { return x.Host.view() != "h1001.net"; },
      [&](const AVisits& x) { batched += x.Host.str() + " "; });
  std::string without = byVisit;
  without.erase(without.find("h1001.net "), 10);
  EXPECT_EQ(batched, without);
}

}  // namespace
}  // namespace vt
