/*
 * Checks how visits are broken down into rows of counts per time bucket, by domain, referrer,
 * agent, file, country, network and status. Most tests fill a visit tree through VisitBuilder,
 * describe the category with Cat and pass both to Count, which lays a three-day view, runs
 * BreakDownSeries and flattens the result, so that one comparison covers captions, counts and row
 * order. Three tests instead set two ways of counting against each other, over data from a fixed
 * seed so that a failure repeats. ChooseRows, which picks top and bottom rows, is also tested
 * alone on bare totals.
 */
#include "Breakdown.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "AddressBook.h"
#include "VisitBuilder.h"

namespace vt {
namespace {

using testing::HitFields;
using testing::VisitBuilder;

const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

// A view of three day buckets, Dec 20, 21 and 22, with the rows chosen.
AViews DaysView(RowChoice choice) {
  // The span runs from 2 days back to 0 days back with the current day included, so index 0 is Dec
  // 20 and index 2 is Dec 22.
  AViews view = RelativeView("", Days, Days, 2, 0);
  view.WhichEles = choice.which;
  view.HowMany = choice.howMany;
  return view;
}
LogTime Day(int day, int hour = 10) {
  return Compose(2026, 12, day, hour, 0, 0);
}

// Builds a category from nested lists: each inner list is a caption, then optionally the text to
// match, then optionally the bytes a hit must reach. The caption is read unchecked and must be
// there, and bytes can only follow a match text. Without a match text the caption serves, as
// {"Firefox"} shows in the agents test.
struct Cat {
  ACats cat;
  Cat(int32_t base, int32_t others, std::vector<std::vector<std::string>> elements) {
    cat.Base = base;
    cat.Others = others;
    int32_t i = 0;
    for (const auto& e : elements) {
      // The running number is the element's place in the list. The expected rows follow that
      // order, and where a visit has a single value, such as its agent, the earlier element takes
      // it.
      auto* ele = new AEles(e[0], i++);
      if (e.size() > 1) ele->Where = e[1];
      if (e.size() > 2) ele->Bytes = std::stoi(e[2]);
      Insert(ele, cat.Elements);
    }
  }
};

// caption -> counts per bucket, in the order the rows come.
using Rows = std::vector<std::pair<std::string, std::vector<int32_t>>>;

Rows Count(const Cat& c, const B23Tree<AVisits>& tree, RowChoice choice = {},
           const Exclusions& ex = {}, Measure measure = Measure::Visits) {
  AViews view = DaysView(choice);
  view.Count = measure;
  const Series series = BreakDownSeries(view, c.cat, tree, kNow, ex);
  Rows out;
  for (int32_t r = 0; r < series.Rows(); ++r) {
    std::span<const SeriesCount> counts = series.Row(r);
    // A span owns nothing and series ends with this function, so the counts are copied into a
    // vector that outlives both.
    out.emplace_back(series.Caption(r), std::vector<int32_t>(counts.begin(), counts.end()));
  }
  return out;
}

TEST(Breakdown, DomainRowsWithEachTreatmentOfOthers) {
  VisitBuilder v;
  v.Add("www.example.com", Day(20))
      .Add("example.com", Day(21))
      .Add("10.0.0.7", Day(22))
      .Add("10.0.0.7", Day(21))
      .Add("zeta.net", Day(22))
      .Add("alpha.org", Day(22))
      .Add("alpha.org", Day(10))  // before the span: counts nowhere, makes no row
      .Add("old.net", Day(11));
  std::vector<std::vector<std::string>> elements = {{"Example", "example.com"},
                                                    {"Office", "10.0.0.0/8"},
                                                    {"Also example", "*.com"},
                                                    {"Nobody", "nobody.invalid"}};
  // The cases differ only in the rows after the elements. alpha.org and zeta.net have one visit
  // each on Dec 22: apart they make two rows, sorted by caption and not by arrival, grouped they
  // make one row of 2, and ignored they vanish.
  struct Case {
    int32_t others;
    Rows want;
  } cases[] = {
      {SeparateOthers,
       {{"Example", {1, 1, 0}},
        {"Office", {0, 1, 1}},
        {"Also example", {0, 0, 0}},
        {"Nobody", {0, 0, 0}},
        {"alpha.org", {0, 0, 1}},
        {"zeta.net", {0, 0, 1}}}},
      {GroupOthers,
       {{"Example", {1, 1, 0}},
        {"Office", {0, 1, 1}},
        {"Also example", {0, 0, 0}},
        {"Nobody", {0, 0, 0}},
        {"Others", {0, 0, 2}}}},
      {IgnoreOthers,
       {{"Example", {1, 1, 0}},
        {"Office", {0, 1, 1}},
        {"Also example", {0, 0, 0}},
        {"Nobody", {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Count(Cat(DomainBase, c.others, elements), v.Tree()), c.want) << c.others;
  }
}

TEST(Breakdown, ReferrersBySiteWithOwnDomainsAsNone) {
  VisitBuilder v;
  v.Add("a", Day(20), "B", "http://www.Google.com/search?q=x")
      .Add("b", Day(20), "B", "https://google.com/")
      .Add("c", Day(21), "B", "-")
      .Add("d", Day(21), "B", "http://blog.mysite.org/post")
      .Add("e", Day(22), "B", "http://mysite.org/")
      .Add("f", Day(22), "B", "not a url")
      .Add("g", Day(22), "B", "http://news.site.net:8080/x");
  Exclusions ex;
  ex.OwnDomains = {"mysite.org"};
  Rows want = {{"(none)", {0, 2, 2}},
               {"google.com", {1, 0, 0}},
               {"news.site.net", {0, 0, 1}},
               {"www.google.com", {1, 0, 0}}};
  EXPECT_EQ(Count(Cat(RefererBase, SeparateOthers, {}), v.Tree(), {}, ex), want);
  // Elements see the whole referrer, byte for byte; an own domain's referrer is none.
  Rows byElement = {
      {"Search", {1, 0, 0}}, {"Google", {1, 0, 0}}, {"Mine", {0, 0, 0}}, {"Others", {0, 2, 3}}};
  // The search link falls to "Search", listed first, so "Google" gets only the visit from
  // google.com. Others holds the four visits that were (none) above plus news.site.net, hence {0,
  // 2, 3}.
  Cat c(RefererBase, GroupOthers,
        {{"Search", "/search"}, {"Google", "google"}, {"Mine", "mysite"}});
  EXPECT_EQ(Count(c, v.Tree(), {}, ex), byElement);
}

TEST(Breakdown, AgentsMatchWithoutCaseFirstElementWins) {
  VisitBuilder v;
  v.Add("a", Day(20), "Mozilla/5.0 (compatible; Googlebot/2.1)")
      .Add("b", Day(21), "Mozilla/5.0 (X11; Linux) Firefox/120")
      .Add("c", Day(22), "Mozilla/5.0 (X11; Linux) Firefox/120")
      .Add("d", Day(22), "curl/8.0");
  // "BOT" is found inside Googlebot and, being first, takes that visit although "mozilla*" would
  // match it as well. "Firefox" takes the two others that start with Mozilla, so "Any mozilla" is
  // left with zeros.
  Cat c(AgentBase, SeparateOthers, {{"Robots", "BOT"}, {"Firefox"}, {"Any mozilla", "mozilla*"}});
  Rows want = {{"Robots", {1, 0, 0}},
               {"Firefox", {0, 1, 1}},
               {"Any mozilla", {0, 0, 0}},
               {"curl/8.0", {0, 0, 1}}};
  EXPECT_EQ(Count(c, v.Tree()), want);
}

// A tree of many visits whose agents and referrers are each a copy of its own counts them by the
// number of each distinct text once the copies are many; the rows are those of the same visits
// sharing one copy of each text, which a memo by copy counts.
TEST(Breakdown, TextRowsAlikeWhetherVisitsShareCopiesOrNot) {
  std::mt19937 random(5);
  TextPool pool;
  B23Tree<AVisits> shared, apart;
  for (int i = 0; i < 9000; ++i) {
    const int n = static_cast<int>(random() % 2500);
    const std::string agent = n % 97 == 0 ? "" : "Mozilla/5.0 (X11) Agent/" + std::to_string(n);
    const std::string referrer =
        "http://site" + std::to_string(n % 300) + ".net/p" + std::to_string(random() % 4);
    const LogTime first = Day(20 + static_cast<int>(random() % 3), static_cast<int>(i % 24));
    // The random draws are made before this loop, so both trees get the same visit and differ only
    // in how its texts are held. Drawing inside it would give each tree other data.
    for (B23Tree<AVisits>* tree : {&shared, &apart}) {
      auto* v = new AVisits;
      v->Host = pool.Intern("h" + std::to_string(i));
      v->FirstTime = v->LastTime = first;
      const bool copies = tree == &apart;
      // Text(agent) makes a new copy for this visit, while Intern gives one copy per distinct
      // text. Host and request are interned in both trees, so only agents and referrers differ.
      v->Agent = v->Agent2 = copies ? Text(agent) : pool.Intern(agent);
      v->Referrer = copies ? Text(referrer) : pool.Intern(referrer);
      Insert(AHits::Make(first, pool.Intern("GET / HTTP/1.1"), 200, 100), v->Hits);
      Insert(v, *tree);
    }
  }
  const std::vector<Cat> cats = {Cat(AgentBase, SeparateOthers, {}),
                                 Cat(AgentBase, SeparateOthers, {{"Ones", "*agent/1*"}}),
                                 Cat(AgentBase, GroupOthers, {{"Twos", "*agent/2*"}}),
                                 Cat(RefererBase, SeparateOthers, {{"Fives", "*site5*"}})};
  for (size_t c = 0; c < cats.size(); ++c) {
    for (RowChoice choice : {RowChoice{AllRows, 0}, RowChoice{TopRows, 10}}) {
      const Rows rows = Count(cats[c], shared);
      // Without this, two empty results would compare equal and the test would prove nothing.
      EXPECT_GE(rows.size(), 2u);
      EXPECT_EQ(Count(cats[c], apart, choice), Count(cats[c], shared, choice))
          << "category " << c << ", rows " << choice.which;
    }
  }
}

TEST(Breakdown, FileCountsAVisitOnceInEveryElementItsHitsMatch) {
  VisitBuilder v;
  // Both hits match "Pages", one also "Downloads" in full; the cut download and the query
  // string do not make more rows.
  v.Add("a", Day(20), "B", "-",
        {{"GET /index.html HTTP/1.1"},
         {"GET /dl/app.zip HTTP/1.1", 5000},
         {"GET /index.html?lang=de HTTP/1.1"}})
      .Add("b", Day(21), "B", "-", {{"GET /dl/app.zip HTTP/1.1", 10}})  // cut short
      .Add("c", Day(22), "B", "-", {{"GET /about HTTP/1.1"}, {"GET /about?x HTTP/1.1"}})
      .Add("d", Day(22), "B", "-", {{"GET /index.html HTTP/1.1"}, {"GET /about HTTP/1.1"}});
  // Downloads asks for 4000 bytes: a's 5000 pass, b's 10 do not, so b counts only under Zips.
  // Unlike an agent, a hit is offered to every element, so a's app.zip counts in Downloads and in
  // Zips.
  Cat c(FileBase, SeparateOthers,
        {{"Pages", ".html"}, {"Downloads", "/dl/*.zip", "4000"}, {"Zips", ".zip"}});
  Rows separate = {
      {"Pages", {1, 0, 1}}, {"Downloads", {1, 0, 0}}, {"Zips", {1, 1, 0}}, {"/about", {0, 0, 2}}};
  EXPECT_EQ(Count(c, v.Tree()), separate);

  // A download cut short matches no element when it is the only one that could take it.
  Cat strict(FileBase, GroupOthers, {{"Pages", ".html"}, {"Downloads", "/dl/", "4000"}});
  // Others gets b's cut download on Dec 21, and c and d for /about on Dec 22. As d also counts in
  // Pages, Dec 22 adds up to 3 for two visits: rows by file need not sum to the visits.
  Rows grouped = {{"Pages", {1, 0, 1}}, {"Downloads", {1, 0, 0}}, {"Others", {0, 1, 2}}};
  EXPECT_EQ(Count(strict, v.Tree()), grouped);
  Cat separateStrict(FileBase, SeparateOthers, {{"Pages", ".html"}, {"Downloads", "/dl/", "4000"}});
  Rows cut = {{"Pages", {1, 0, 1}},
              {"Downloads", {1, 0, 0}},
              {"/about", {0, 0, 2}},
              {"/dl/app.zip", {0, 1, 0}}};
  EXPECT_EQ(Count(separateStrict, v.Tree()), cut);
}

// Files are counted in batches of visits whose hit trees are read ahead: every visit counts
// once per path, however many visits there are and however big their hit trees, against counts
// made here one visit at a time.
TEST(Breakdown, FileCountsMatchAPlainCountForAnyNumberOfVisits) {
  std::mt19937 random(21);
  for (int visits : {1, 7, 8, 9, 16, 17, 250}) {
    VisitBuilder v;
    std::map<std::string, std::vector<int32_t>> expected;
    for (int i = 0; i < visits; ++i) {
      int day = 20 + static_cast<int>(random() % 3);
      // About one visit in four gets up to 600 hits, the others at most 5. With only 40 paths the
      // big visits repeat paths often, so counting hits instead of visits would show.
      size_t hitCount = random() % 4 == 0 ? 1 + random() % 600 : 1 + random() % 5;
      std::vector<HitFields> hits;
      std::set<std::string> paths;
      for (size_t h = 0; h < hitCount; ++h) {
        std::string path = "/p" + std::to_string(random() % 40);
        hits.push_back({"GET " + path + " HTTP/1.1"});
        paths.insert(path);
      }
      for (const std::string& path : paths) {
        // try_emplace makes three zeros at a path's first visit and afterwards gives back the row
        // already there. The day is 20 to 22, so day - 20 is the bucket.
        auto& counts = expected.try_emplace(path, std::vector<int32_t>(3, 0)).first->second;
        ++counts[day - 20];
      }
      v.Add("h" + std::to_string(i), Day(day), "B", "-", hits);
    }
    Rows rows = Count(Cat(FileBase, SeparateOthers, {}), v.Tree());
    std::map<std::string, std::vector<int32_t>> counted(rows.begin(), rows.end());
    EXPECT_EQ(counted, expected) << visits << " visits";
  }
}

TEST(Breakdown, TopAndBottomChooseByTotalTiesToTheEarlierRow) {
  // Totals of the rows as listed: elements a..d, then others.
  std::vector<int64_t> totals = {3, 0, 5, 3, 1, 5, 0};
  using V = std::vector<size_t>;
  // The results are indices into totals. Top 3 takes the fives at 2 and 5, then the 3 at index 0
  // before the equal one at 3. Bottom 2 takes the 1 at index 4, then again the 3 at index 0.
  // Bottom 10 yields only five rows, as the zeros at 1 and 6 are passed over.
  struct Case {
    RowChoice choice;
    V want;
  } cases[] = {
      {{AllRows, 0}, {0, 1, 2, 3, 4, 5, 6}},
      {{TopRows, 3}, {2, 5, 0}},
      {{TopRows, 4}, {2, 5, 0, 3}},
      {{TopRows, 10}, {2, 5, 0, 3, 4, 1, 6}},  // rows of 0 may fill a Top
      {{BottomRows, 2}, {4, 0}},
      {{BottomRows, 10}, {4, 0, 3, 2, 5}},  // never rows of 0
      {{TopRows, 0}, {}},
      {{BottomRows, -1}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseRows(totals, c.choice), c.want) << c.choice.which << " " << c.choice.howMany;
  }
}

TEST(Breakdown, TopRowsOfACountListedLargestFirst) {
  VisitBuilder v;
  for (int i = 0; i < 3; ++i) v.Add("h" + std::to_string(i), Day(20 + i), "Curl");
  for (int i = 0; i < 3; ++i) v.Add("g" + std::to_string(i), Day(20 + i), "Wget");
  v.Add("x", Day(22), "Lynx");
  // Before the choice the rows stand as Text browsers 1, Curl 3, Wget 3. Top 2 drops the element
  // although it stands first; Bottom 2 begins with it and fills up with Curl, which stands before
  // the equal Wget.
  Cat c(AgentBase, SeparateOthers, {{"Text browsers", "lynx"}});
  Rows top = {{"Curl", {1, 1, 1}}, {"Wget", {1, 1, 1}}};
  EXPECT_EQ(Count(c, v.Tree(), {TopRows, 2}), top);
  Rows bottom = {{"Text browsers", {0, 0, 1}}, {"Curl", {1, 1, 1}}};
  EXPECT_EQ(Count(c, v.Tree(), {BottomRows, 2}), bottom);
}

TEST(Breakdown, LeftOutVisitsCountNowhereAndComeBack) {
  VisitBuilder v;
  v.Add("66.249.1.1", Day(20), "Googlebot/2.1")
      .Add("192.168.1.5", Day(20), "Firefox")
      .Add("203.0.113.9", Day(21), "Firefox", "-", {{"GET /robots.txt HTTP/1.1"}})
      .Add("203.0.113.10", Day(21), "Firefox", "-",
           {{"GET /robots.txt HTTP/1.1"}, {"GET / HTTP/1.1"}})
      .Add("203.0.113.11", Day(22), "Firefox");
  Cat c(AgentBase, GroupOthers, {});
  EXPECT_EQ(Count(c, v.Tree()), (Rows{{"Others", {2, 2, 1}}}));
  Exclusions ex;
  ex.LeaveOutRobots = true;
  ex.ExcludedHosts = {"192.168.0.0/16"};
  EXPECT_EQ(Count(c, v.Tree(), {}, ex), (Rows{{"Others", {0, 1, 1}}}));
}

TEST(Breakdown, NoRowsWithoutABaseOrBuckets) {
  VisitBuilder v;
  v.Add("a", Day(20));
  // With a valid base, "x" would have a row even at zero, so the empty result comes from the base
  // of -1 and not from a lack of matches.
  Cat none(-1, SeparateOthers, {{"x"}});
  EXPECT_TRUE(Count(none, v.Tree()).empty());
  Cat c(DomainBase, SeparateOthers, {{"x"}});
  AViews noBuckets = DaysView({});
  noBuckets.UseTime = false;
  EXPECT_EQ(BreakDownSeries(noBuckets, c.cat, v.Tree(), kNow, {}).Rows(), 0);
}

const char* const kFirefox =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0";
const char* const kOldFirefox =
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0";
const char* const kIPhone =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/17.1 Mobile/15E148 Safari/604.1";
const char* const kGooglebot =
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";

TEST(Breakdown, AgentsByTheRulesFamilyVersionAndDevice) {
  VisitBuilder v;
  v.Add("a", Day(20), kFirefox)
      .Add("b", Day(20), kOldFirefox)
      .Add("c", Day(21), kIPhone)
      .Add("d", Day(22), kGooglebot)
      .Add("e", Day(22), kFirefox);
  EXPECT_EQ(Count(Cat(BrowserBase, SeparateOthers, {}), v.Tree()),
            (Rows{{"Firefox", {2, 0, 1}}, {"Googlebot", {0, 0, 1}}, {"Mobile Safari", {0, 1, 0}}}));
  EXPECT_EQ(Count(Cat(BrowserMajorBase, SeparateOthers, {}), v.Tree()),
            (Rows{{"Firefox 120", {1, 0, 0}},
                  {"Firefox 121", {1, 0, 1}},
                  {"Googlebot 2", {0, 0, 1}},
                  {"Mobile Safari 17", {0, 1, 0}}}));
  // An element takes its family whole and without regard to case: "firefox" takes both
  // versions, "Safari" not "Mobile Safari"; wildcards reach further.
  EXPECT_EQ(Count(Cat(BrowserMajorBase, GroupOthers, {{"Fx", "firefox"}, {"Safari"}}), v.Tree()),
            (Rows{{"Fx", {2, 0, 1}}, {"Safari", {0, 0, 0}}, {"Others", {0, 1, 1}}}));
  // "?OS" is one character followed by OS, which fits the iOS of the iPhone visit. "Other" is a
  // caption found for the robot's agent, not the "Others" row of a grouped category.
  EXPECT_EQ(Count(Cat(OSBase, SeparateOthers, {{"Apple", "?OS"}}), v.Tree()),
            (Rows{{"Apple", {0, 1, 0}},
                  {"Other", {0, 0, 1}},
                  {"Ubuntu", {1, 0, 0}},
                  {"Windows", {1, 0, 1}}}));
  // The iPhone visit makes a row of total 1 as well, which ties with Spider; the second place goes
  // to the row listed earlier.
  EXPECT_EQ(Count(Cat(DeviceBase, SeparateOthers, {}), v.Tree(), {TopRows, 2}),
            (Rows{{"Other", {2, 0, 1}}, {"Spider", {0, 0, 1}}}));
}

TEST(Breakdown, HostsByCountryAndNetworkNamesApart) {
  VisitBuilder v;
  v.Add("8.8.8.8", Day(20))
      .Add("2001:4860:4860::8888", Day(21))
      .Add("1.1.1.1", Day(21))
      .Add("www.example.com", Day(22))
      .Add("10.0.0.1", Day(22));
  EXPECT_EQ(
      Count(Cat(CountryBase, SeparateOthers, {}), v.Tree()),
      (Rows{
          {"(name)", {0, 0, 1}}, {"(unknown)", {0, 0, 1}}, {"AU", {0, 1, 0}}, {"US", {1, 1, 0}}}));
  EXPECT_EQ(Count(Cat(NetworkBase, GroupOthers, {{"Google", "15169"}}), v.Tree()),
            (Rows{{"Google", {1, 1, 0}}, {"Others", {0, 1, 2}}}));
  EXPECT_EQ(Count(Cat(NetworkBase, SeparateOthers, {}), v.Tree(), {TopRows, 1}),
            (Rows{{"15169 GOOGLE", {1, 1, 0}}}));
}

// Thousands of hosts by the hour: more rows than a breakdown keeps in a table of every bucket, more
// hosts than it places at once. The rows by host and by country against a count visit by visit.
TEST(Breakdown, ManyHostsByTheHourMatchAPlainCount) {
  std::mt19937 random(5);
  const AddressBook& book = AddressBook::Installed();
  VisitBuilder v;
  using Counts = std::map<std::string, std::vector<int32_t>>;
  Counts byHost, byCountry;
  const int32_t kHours = 72;  // the buckets of the view, the last the hour of kNow
  for (int i = 0; i < 4000; ++i) {
    std::string host = random() % 8 == 0 ? "h" + std::to_string(random() % 30) + ".example.com"
                                         : std::to_string(1 + random() % 223) + "." +
                                               std::to_string(random() % 256) + "." +
                                               std::to_string(random() % 4) + ".9";
    // Every third visit gets one of 200 hosts instead, since i % 200 also settles i % 5. Each
    // comes up six or seven times this way, so rows with several visits are certain.
    if (i % 3 == 0) host = std::to_string(10 + i % 5) + ".1.2." + std::to_string(i % 200);
    // The value runs from 0 to 81. Visits from 72 hours back are still added to the tree, but
    // skipped below when the expected counts are made, as they precede the first bucket.
    const int32_t back = int32_t(random() % (kHours + 10));  // some before the span
    v.Add(host, LogTime::FromSeconds(kNow.Seconds() - int64_t{back} * 3600), std::to_string(i));
    if (back >= kHours) continue;
    const std::optional<Place> place = book.Find(host);
    const std::string country = !place                   ? kNameCaption
                                : place->country.empty() ? kUnknownCaption
                                                         : place->country;
    // resize fills a new row with 72 zeros and leaves an existing one as it is. Bucket 71 is the
    // hour of kNow, so a visit 3 hours back lands in 68.
    for (auto* counts : {&byHost[host], &byCountry[country]}) {
      counts->resize(kHours, 0);
      ++(*counts)[kHours - 1 - back];
    }
  }
  AViews view = RelativeView("", Hours, Hours, kHours - 1, 0);
  for (auto [base, want] : {std::pair{DomainBase, &byHost}, {CountryBase, &byCountry}}) {
    const Series series =
        BreakDownSeries(view, Cat(base, SeparateOthers, {}).cat, v.Tree(), kNow, {});
    Counts got;
    for (int32_t r = 0; r < series.Rows(); ++r) {
      std::span<const SeriesCount> counts = series.Row(r);
      got[series.Caption(r)].assign(counts.begin(), counts.end());
    }
    // Comparing whole maps also catches a surplus row, such as one for a host seen only before the
    // span.
    EXPECT_EQ(got, *want) << "base " << base;
  }
}

// By visits a visit counts once in each row one of its hits falls in; by hits each hit in its own.
TEST(Breakdown, StatusRowsPerCodeAndClass) {
  VisitBuilder v;
  v.Add(
       "a", Day(20), "x", "-",
       {{"GET / HTTP/1.1", 100, 200}, {"GET /a HTTP/1.1", 100, 404}, {"GET /b HTTP/1.1", 100, 404}})
      .Add("b", Day(21), "x", "-", {{"GET / HTTP/1.1", 100, 304}, {"GET /c HTTP/1.1", 100, 200}})
      .Add("c", Day(22), "x", "-", {{"GET / HTTP/1.1", 100, 503}});
  EXPECT_EQ(Count(Cat(StatusBase, SeparateOthers, {}), v.Tree()),
            (Rows{{"200", {1, 1, 0}}, {"304", {0, 1, 0}}, {"404", {1, 0, 0}}, {"503", {0, 0, 1}}}));
  // Only 404 changes between the measures: visit a has two such hits, which count 1 by visits and
  // 2 by hits.
  EXPECT_EQ(Count(Cat(StatusBase, SeparateOthers, {}), v.Tree(), {}, {}, Measure::Hits),
            (Rows{{"200", {1, 1, 0}}, {"304", {0, 1, 0}}, {"404", {2, 0, 0}}, {"503", {0, 0, 1}}}));
  EXPECT_EQ(Count(Cat(StatusClassBase, SeparateOthers, {}), v.Tree(), {}, {}, Measure::Hits),
            (Rows{{"2xx", {1, 1, 0}}, {"3xx", {0, 1, 0}}, {"4xx", {2, 0, 0}}, {"5xx", {0, 0, 1}}}));
  // "4XX" matches the class 4xx despite its capitals. This counts visits again, so Missing is 1
  // where the hits gave 2, and visit b, with only 2xx and 3xx, is dropped.
  EXPECT_EQ(
      Count(Cat(StatusClassBase, IgnoreOthers, {{"Missing", "4XX"}, {"Failed", "5*"}}), v.Tree()),
      (Rows{{"Missing", {1, 0, 0}}, {"Failed", {0, 0, 1}}}));
}

}  // namespace
}  // namespace vt
