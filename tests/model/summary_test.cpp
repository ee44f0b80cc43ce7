/*
 * Builds small visit trees in memory, summarizes a span of days over them and compares the result
 * with counts kept by other means. The larger test feeds the same random hits to the visit builder
 * and to plain maps, so the expected totals and tables never pass through the summary code. Each
 * table row is then turned into a category and counted again as a series, which ties the summary
 * to the breakdown views. A smaller test covers visits of robots that are left out.
 */
#include "Summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VisitBuilder.h"

namespace vt {
namespace {

using testing::HitFields;
using testing::VisitBuilder;

// Noon of the last day, yet the span takes in that whole day: visit 59 below starts on 22 December
// at 20:59 and is expected in the totals.
const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

// The result points into the summary, so the summary must outlive it. An absent table throws,
// which fails the test with the table's word.
const SummaryTable& TableOf(const SpanSummary& s, const std::string& word) {
  for (const SummaryTable& t : s.tables) {
    if (t.word == word) return t;
  }
  throw std::runtime_error("no table " + word);
}

// The top rows of a brute-force count: the most first, ties in byte order, at most ten.
std::vector<std::pair<std::string, int64_t>> Top(const std::map<std::string, int64_t>& counts) {
  std::vector<std::pair<std::string, int64_t>> rows(counts.begin(), counts.end());
  // The map hands over its rows in byte order and the stable sort keeps that order among equal
  // counts, so ties need no comparison of their own.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (rows.size() > size_t(kSummaryRows)) rows.resize(kSummaryRows);
  return rows;
}

// Rows keep the table's order, so comparing with Top checks the ranking as well as the counts.
std::vector<std::pair<std::string, int64_t>> Got(const SummaryTable& t) {
  std::vector<std::pair<std::string, int64_t>> rows;
  for (const SummaryRow& r : t.rows) rows.emplace_back(r.caption, r.count);
  return rows;
}

// Random visits over a few hosts, paths and codes, some before the span; the summary's totals
// and tables against counts made visit by visit.
TEST(Summary, TablesMatchABruteForceCount) {
  std::mt19937 random(7);
  const char* hosts[] = {"8.8.8.8", "1.1.1.1", "www.example.com", "9.9.9.9", "10.0.0.1"};
  const char* paths[] = {"/", "/a.html", "/b", "/c.css", "/gone", "/d.png", "/e/"};
  const int32_t codes[] = {200, 200, 200, 304, 404, 500};
  VisitBuilder v;
  std::map<std::string, int64_t> byHost, byStatus, missing, pages;
  int64_t visits = 0, hits = 0, pageHits = 0, bytes = 0, missingTotal = 0;
  for (int i = 0; i < 300; ++i) {
    // Every fifth visit falls on 10 December, before the span; the others spread over 20 to 22
    // December. Visit 7, for example, starts on 21 December at 08:07.
    const bool inSpan = i % 5 != 0;
    const LogTime first = Compose(2026, 12, inSpan ? 20 + i % 3 : 10, 1 + i % 20, i % 60, 0);
    std::vector<HitFields> visitHits;
    std::map<std::string, bool> statusSeen, pageSeen;
    for (int h = 0, n = 1 + int(random() % 4); h < n; ++h) {
      const std::string path = paths[random() % std::size(paths)];
      const int32_t code = codes[random() % std::size(codes)];
      const int32_t size = 100 + int32_t(random() % 900);
      visitHits.push_back({"GET " + path + " HTTP/1.1", size, code});
      // The hit is already in the visit's list, so the tree holds it, but the expected counts must
      // not.
      if (!inSpan) continue;
      ++hits;
      bytes += size;
      const bool page = path.find('.') == std::string::npos || path.ends_with(".html");
      pageHits += page;
      // A path counts once per visit here, while pageHits counts each request: "/" asked for twice
      // adds 1 to its row and 2 to the total. Status codes also count once per visit, missing
      // pages once per 404 answer.
      if (page && !pageSeen[path]) ++pages[path];
      pageSeen[path] = true;
      if (!statusSeen[std::to_string(code)]) ++byStatus[std::to_string(code)];
      statusSeen[std::to_string(code)] = true;
      if (code == 404) ++missing[path], ++missingTotal;
    }
    // Halving i keeps the hosts out of step with the skipped visits. With i % 5 the first host
    // would fall outside the span every time.
    const std::string host = hosts[i / 2 % std::size(hosts)];
    const char* referrers[] = {"-", "http://www.example.org/a", "https://search.example.net/?q=1"};
    v.Add(host, first, "Agent " + std::to_string(i), referrers[i % 3], visitHits);
    if (inSpan) ++visits, ++byHost[host];
  }
  AViews view = RelativeView("", Days, Days, 2, 0);
  const SpanSummary s = SummarizeSpan(view, v.Tree(), kNow, {});
  EXPECT_EQ(s.visits, visits);
  EXPECT_EQ(s.visitors, visits);  // every visit has an agent of its own
  EXPECT_EQ(s.hits, hits);
  EXPECT_EQ(s.pages, pageHits);
  EXPECT_EQ(s.bytes, bytes);
  EXPECT_EQ(s.robotsLeftOut, 0);
  EXPECT_EQ(Got(TableOf(s, "hosts")), Top(byHost));
  EXPECT_EQ(Got(TableOf(s, "status")), Top(byStatus));
  EXPECT_EQ(Got(TableOf(s, "pages")), Top(pages));
  EXPECT_EQ(Got(TableOf(s, kMissingWord)), Top(missing));
  EXPECT_EQ(TableOf(s, kMissingWord).total, missingTotal);
  std::map<std::string, int64_t> countries;
  for (const SummaryRow& r : TableOf(s, "countries").rows) {
    countries[r.caption] = r.count;
    EXPECT_DOUBLE_EQ(r.share, double(r.count) / double(visits)) << r.caption;
  }
  EXPECT_EQ(countries, (std::map<std::string, int64_t>{{"US", byHost["8.8.8.8"]},
                                                       {"AU", byHost["1.1.1.1"]},
                                                       {"(name)", byHost["www.example.com"]},
                                                       {"CH", byHost["9.9.9.9"]},
                                                       {"(unknown)", byHost["10.0.0.1"]}}));
  EXPECT_EQ(TableOf(s, "referrers").rows.size(), 2u);  // "-" is none
  // The view of a row's category counts what the row counts, in every table but the missing
  // pages (those count 404 answers, their view what the view counts).
  for (const SummaryTable& t : s.tables) {
    if (t.word == kMissingWord) continue;
    for (const SummaryRow& r : t.rows) {
      SCOPED_TRACE(t.word + " " + r.caption);
      const Series row = BreakDownSeries(view, RowCategory(t, r), v.Tree(), kNow, {});
      // Row 0 is read next, so a series without exactly one row must stop the test here.
      ASSERT_EQ(row.Rows(), 1);
      EXPECT_EQ(row.Caption(0), r.caption);
      EXPECT_EQ(row.Total(0), r.count);
    }
  }
}

TEST(Summary, RobotsLeftOutAreCountedApart) {
  VisitBuilder v;
  v.Add("a", Compose(2026, 12, 21, 9, 0, 0), "Googlebot/2.1")
      .Add("b", Compose(2026, 12, 21, 9, 0, 0), "Firefox")
      .Add("c", Compose(2026, 12, 22, 9, 0, 0), "Firefox");
  Exclusions ex;
  ex.LeaveOutRobots = true;
  const SpanSummary s = SummarizeSpan(RelativeView("", Days, Days, 2, 0), v.Tree(), kNow, ex);
  EXPECT_EQ(s.visits, 2);
  EXPECT_EQ(s.robotsLeftOut, 1);
}

}  // namespace
}  // namespace vt
