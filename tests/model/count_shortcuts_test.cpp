// The shortcuts of a count by hit (CountShortcuts) against the plain way, reading every hit: the
// same series on varied visits and views. And the sums they rest on (VisitHits) against a walk of
// the hits, however the hits came in.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "B23Verify.h"
#include "Exclusions.h"
#include "Measures.h"
#include "Series.h"
#include "VisitBuilder.h"

namespace vt {
namespace {

using testing::HitFields;

// Fast counts are held against a slow reference that reads every hit. At the lower level VisitHits
// keeps running sums, and the tests insert, take over, move and drain hits, then compare the sums
// with a walk. At the upper level RandomVisits builds a tree from a seed, VariedViews supplies the
// views, and ComputeSeries must give the same series with shortcuts on as with both off. An empty
// Sums() is a valid answer, meaning that the sums are not known.
const PageRule kDefaultRule;

void ExpectSumsOfWalk(const VisitHits& hits) {
  EXPECT_TRUE(hits.Sums().has_value());
  EXPECT_TRUE(SumsOfWalk(hits));
}

AHits* Hit(int64_t time, const std::string& request, int32_t bytes, int32_t status = 200) {
  return AHits::Make(LogTime::FromSeconds(time), Text(request), status, bytes);
}

TEST(CountShortcuts, TheDefaultPageTestAnswersAsTheDefaultRule) {
  // The requests vary where an extension starts and ends: letter case, a query or fragment after
  // it, a dot inside the query, a slash behind it, no path. Only agreement is asked for, so no
  // expected answers are listed.
  const char* requests[] = {"GET / HTTP/1.1",
                            "GET /a.css HTTP/1.1",
                            "GET /A.CSS HTTP/1.1",
                            "GET /a.Woff2?v=1 HTTP/1.1",
                            "GET /b?x=1.png HTTP/1.1",
                            "GET /dir.js/ HTTP/1.1",
                            "GET /x.html HTTP/1.1",
                            "GET /x.tar.gz HTTP/1.1",
                            "GET /x.pngx HTTP/1.1",
                            "GET /x.averylongextension HTTP/1.1",
                            "GET /x. HTTP/1.1",
                            "GET /.svg HTTP/1.1",
                            "GET",
                            "",
                            "GET /img.jpeg",
                            "POST /api/v1.2/send HTTP/1.1",
                            "GET  /double.gif HTTP/1.1",
                            "GET /x.mp3#frag HTTP/1.1"};
  for (const char* r : requests) EXPECT_EQ(IsDefaultPage(r), PageRule().IsPage(r)) << r;
}

TEST(CountShortcuts, SumsFollowInsertsDuplicatesAndTakingOver) {
  VisitHits a;
  a.Insert(Hit(10, "GET / HTTP/1.1", 100));
  a.Insert(Hit(11, "GET /s.css HTTP/1.1", -1));  // a "-": adds no bytes
  a.Insert(Hit(10, "GET / HTTP/1.1", 100));      // the same hit again: dropped
  ExpectSumsOfWalk(a);
  EXPECT_EQ(a.Sums()->hits, 2);

  VisitHits b;
  b.Insert(Hit(10, "GET / HTTP/1.1", 100));  // also in a
  b.Insert(Hit(12, "GET /p.png HTTP/1.1", 7));
  b.Insert(Hit(13, "GET /page HTTP/1.1", 5));
  // One of b's three hits is already in a, so the total becomes 2 + 3 - 1 = 4; b must end empty
  // with sums of zero, not with sums unknown.
  a.TakeAll(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.Sums()->hits, 0);
  ExpectSumsOfWalk(a);
  EXPECT_EQ(a.Sums()->hits, 4);

  VisitHits moved(std::move(a));
  ExpectSumsOfWalk(moved);
  // A moved-from set must say zero, not keep the sums of hits it no longer has.
  EXPECT_EQ(a.Sums()->hits, 0);
  int drained = 0;
  // Drain hands each hit to the callback, which has to delete it.
  moved.Drain([&](AHits* h) {
    ++drained;
    delete h;
  });
  EXPECT_EQ(drained, 4);
  EXPECT_EQ(moved.Sums()->hits, 0);
}

TEST(CountShortcuts, SumsPastTheirLargestValuesSayNothing) {
  VisitHits many;
  // Each hit has its own second, so none is dropped as a duplicate and the count really reaches
  // 70000.
  for (int i = 0; i < 70000; ++i) many.Insert(Hit(i, "GET / HTTP/1.1", 1));
  EXPECT_FALSE(many.Sums().has_value());

  VisitHits big;
  // Each size fits an int32_t, but the three together make 6000000000, past what 32 bits hold.
  for (int i = 0; i < 3; ++i) big.Insert(Hit(i, "GET /iso HTTP/1.1", 2000000000));
  EXPECT_FALSE(big.Sums().has_value());

  VisitHits taker;
  taker.Insert(Hit(99, "GET / HTTP/1.1", 1));
  taker.TakeAll(big);
  EXPECT_FALSE(taker.Sums().has_value());

  VisitHits forgot;
  forgot.Insert(Hit(1, "GET / HTTP/1.1", 1));
  forgot.ForgetSums();
  EXPECT_FALSE(forgot.Sums().has_value());
}

// Visits of a few visitors at random moments of December 2026 and around, some crossing the ends
// of hours, days and months, some lasting more than a day, some of many hits.
class RandomVisits {
 public:
  explicit RandomVisits(unsigned seed) : rng_(seed) {
    const char* paths[] = {"/",         "/a.html", "/s.css",   "/p.PNG", "/f.woff2?v=1",
                           "/b?x=1.js", "/api",    "/app.mjs", "/v.mp4", "/data.json"};
    // First hits fall in the 41 days from 25 November up to 5 January; later hits of a visit may
    // run past the end.
    const int64_t from = Compose(2026, 11, 25, 0, 0, 0).Seconds();
    const int64_t to = Compose(2027, 1, 5, 0, 0, 0).Seconds();
    for (int i = 0; i < 400; ++i) {
      std::vector<HitFields> hits;
      const int n = Pick(0, 9) == 0 ? Pick(30, 120) : Pick(1, 12);
      for (int k = 0; k < n; ++k)
        hits.push_back({std::string("GET ") + paths[Pick(0, 9)] + " HTTP/1.1",
                        Pick(0, 5) == 0 ? -1 : Pick(0, 50000), 200});
      // Hits a second apart (VisitBuilder); a long visit spreads them by rebuilding below.
      const int64_t first = from + static_cast<int64_t>(Pick(0, 1 << 30)) % (to - from);
      // One visit in five, on average, is stretched: 120 hits 1790 seconds apart reach 119 * 1790
      // = 213010 seconds, over two days.
      const int64_t gap = Pick(0, 4) == 0 ? Pick(600, 1790) : 1;
      AddSpread("10.0.0." + std::to_string(Pick(1, 30)), first, gap, hits);
    }
  }
  const B23Tree<AVisits>& Tree() const { return tree_; }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  void AddSpread(const std::string& host, int64_t first, int64_t gap,
                 const std::vector<HitFields>& hits) {
    auto* v = new AVisits;
    v->Host = pool_.Intern(host);
    v->Agent = v->Agent2 = pool_.Intern(Pick(0, 1) ? "A" : "B");
    v->Referrer = pool_.Intern("-");
    v->FirstTime = LogTime::FromSeconds(first);
    int64_t t = first;
    for (const HitFields& h : hits) {
      v->Hits.Insert(Hit(t, h.request, h.bytes));
      t += gap;
    }
    // The loop leaves t one gap past the last hit: hits at 1000, 1001 and 1002 leave 1003, so the
    // visit ends at 1002. An empty list would put the end before the start; the constructor passes
    // at least one hit.
    v->LastTime = LogTime::FromSeconds(t - gap);
    Insert(v, tree_);
  }

  std::mt19937 rng_;
  TextPool pool_;
  // Declared after the pool so that it is destroyed first, while the pool its visits took their
  // texts from still exists.
  B23Tree<AVisits> tree_;
};

std::vector<AViews> VariedViews() {
  std::vector<AViews> views = {
      RelativeView("hours", Hours, Hours, 999, 0),
      RelativeView("hours back", Hours, Hours, 0, 300),
      RelativeView("days", Days, Days, 40, 0),
      RelativeView("weeks", Weeks, Weeks, 8, 0),
      RelativeView("28 days", Months, Months, 3, 0),
      RelativeView("calendar months", CalendarMonths, CalendarMonths, 2, 0),
      RelativeView("years", Years, Years, 1, 0),
      RelativeView("hours of days", Hours, Days, 20, 0),
      AbsoluteView("from mid-month", CalendarMonths, Compose(2026, 11, 29, 13, 0, 0),
                   Compose(2026, 12, 31, 0, 0, 0)),
      AbsoluteView("days from mid-day", Days, Compose(2026, 12, 3, 12, 30, 0),
                   Compose(2026, 12, 28, 0, 0, 0)),
  };
  AViews hoursOfDay = RelativeView("hours of the day", Hours, Days, 30, 0);
  hoursOfDay.FoldBy = Fold::HoursOfDay;
  AViews weekdays = RelativeView("weekdays", Days, Days, 30, 0);
  weekdays.FoldBy = Fold::Weekdays;
  AViews hourlyWeekdays = RelativeView("hourly weekdays", Hours, Hours, 700, 0);
  hourlyWeekdays.FoldBy = Fold::Weekdays;
  views.insert(views.end(), {hoursOfDay, weekdays, hourlyWeekdays});
  return views;
}

TEST(CountShortcuts, EachGivesThePlainSeries) {
  const LogTime now = Compose(2026, 12, 31, 18, 30, 0);
  const PageRule custom{{"html", "json"}};
  const CountShortcuts none{false, false}, sumsOnly{true, false}, streamOnly{false, true};
  for (unsigned seed : {1u, 2u, 3u}) {
    const RandomVisits visits(seed);
    for (const AViews& base : VariedViews()) {
      for (Measure m : {Measure::Hits, Measure::Pages, Measure::Bytes}) {
        for (const PageRule* rule : {&kDefaultRule, &custom}) {
          AViews view = base;
          view.Count = m;
          SCOPED_TRACE(view.Name + ", " + MeasureWord(m) + (rule == &custom ? ", custom" : ""));
          // Makes a new filter for each count, as a filter tallies what it leaves out during a
          // walk and no count should start with another's tally.
          auto count = [&](CountShortcuts shortcuts) {
            VisitFilter everything;
            return ComputeSeries(view, visits.Tree(), now, everything, *rule, shortcuts);
          };
          const Series plain = count(none);
          // Two series without buckets would be equal and prove nothing.
          ASSERT_GT(plain.Buckets(), 0);
          EXPECT_EQ(count(sumsOnly), plain);
          EXPECT_EQ(count(streamOnly), plain);
          EXPECT_EQ(count(CountShortcuts{}), plain);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vt
