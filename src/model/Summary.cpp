#include "Summary.h"

#include <algorithm>
#include <map>

#include "Error.h"
#include "Series.h"

namespace vt {
namespace {

AViews PlainOf(const AViews& view, Measure measure) {
  AViews plain = view;
  plain.UseCat = false;
  plain.Count = measure;
  plain.FoldBy = Fold::None;
  plain.Compare = false;
  return plain;
}

int64_t SpanTotal(const AViews& view, Measure measure, const B23Tree<AVisits>& tree, LogTime now,
                  const Exclusions& exclusions, const PageRule& pages) {
  VisitFilter filter(exclusions);
  return ComputeSeries(PlainOf(view, measure), tree, now, filter, pages).GrandTotal();
}

SummaryRow RowOf(std::string caption, int64_t count, int64_t total) {
  return {std::move(caption), count, total > 0 ? double(count) / double(total) : 0.0};
}

// The top rows of the view broken down by an element-less category of the base; `keep` says
// which captions may be rows.
template <class Keep>
SummaryTable TopTable(const char* name, const char* word, int32_t base, const AViews& view,
                      const B23Tree<AVisits>& tree, LogTime now, const Exclusions& exclusions,
                      const PageRule& pages, int64_t total, Keep&& keep) {
  SummaryTable table{name, word, base, {}, total, {}};
  ACats cat;
  cat.Base = base;
  cat.Others = SeparateOthers;
  AViews top = PlainOf(view, view.Count);
  top.WhichEles = TopRows;
  // Rows a table leaves out (pages that are not pages, referrers that are none) are few among
  // the top ones: ask for more and keep the first that may be rows.
  top.HowMany = kSummaryRows * 5;
  try {
    const Series series = BreakDownSeries(top, cat, tree, now, exclusions, pages);
    for (int32_t r = 0; r < series.Rows() && table.rows.size() < size_t(kSummaryRows); ++r) {
      if (series.Total(r) <= 0 || !keep(series.Caption(r))) continue;
      table.rows.push_back(RowOf(series.Caption(r), series.Total(r), total));
    }
  } catch (const Error& e) {
    table.note = e.what();
  }
  return table;
}

// Requests of the span answered 404, by path, the most first (ties in byte order).
SummaryTable MissingTable(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                          const Exclusions& exclusions) {
  SummaryTable table{"Missing pages", kMissingWord, -1, {}, 0, {}};
  BucketLayout layout = LayBuckets(PlainOf(view, Measure::Hits), now);
  if (layout.Count() <= 0) return table;
  std::map<std::string, int64_t, std::less<>> counts;
  VisitFilter filter(exclusions);
  filter.ForEachCounted(
      tree, [](const AVisits&) { return true; },
      [&](const AVisits& v) {
        v.Hits.ForEach([&](const AHits& h) {
          if (h.Status != 404 || !layout.IndexOf(h.Time.Seconds())) return;
          ++table.total;
          std::string_view path = RequestPath(h.Request.view());
          auto it = counts.find(path);
          if (it == counts.end()) it = counts.emplace(std::string(path), 0).first;
          ++it->second;
        });
      });
  std::vector<std::pair<std::string, int64_t>> rows(counts.begin(), counts.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (rows.size() > size_t(kSummaryRows)) rows.resize(kSummaryRows);
  for (auto& [path, n] : rows) table.rows.push_back(RowOf(path, n, table.total));
  return table;
}

}  // namespace

SpanSummary SummarizeSpan(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                          const Exclusions& exclusions, const PageRule& pages) {
  SpanSummary s;
  s.visits = SpanTotal(view, Measure::Visits, tree, now, exclusions, pages);
  s.visitors = SpanTotal(view, Measure::Visitors, tree, now, exclusions, pages);
  s.hits = SpanTotal(view, Measure::Hits, tree, now, exclusions, pages);
  s.pages = SpanTotal(view, Measure::Pages, tree, now, exclusions, pages);
  s.bytes = SpanTotal(view, Measure::Bytes, tree, now, exclusions, pages);
  if (exclusions.LeaveOutRobots) {
    Exclusions robotsIn = exclusions;
    robotsIn.LeaveOutRobots = false;
    s.robotsLeftOut = SpanTotal(view, Measure::Visits, tree, now, robotsIn, pages) - s.visits;
  }
  const int64_t total = view.Count == Measure::Visits     ? s.visits
                        : view.Count == Measure::Visitors ? s.visitors
                        : view.Count == Measure::Hits     ? s.hits
                        : view.Count == Measure::Pages    ? s.pages
                                                          : s.bytes;
  auto any = [](const std::string&) { return true; };
  auto page = [&](const std::string& path) { return pages.IsPage("GET " + path); };
  auto referrer = [](const std::string& site) { return site != kNoneCaption; };
  auto table = [&](const char* name, const char* word, int32_t base, auto keep) {
    s.tables.push_back(TopTable(name, word, base, view, tree, now, exclusions, pages, total, keep));
  };
  table("Pages", "pages", FileBase, page);
  table("Referrers", "referrers", RefererBase, referrer);
  table("Hosts", "hosts", DomainBase, any);
  table("Browsers", "browsers", BrowserBase, any);
  table("Systems", "systems", OSBase, any);
  table("Countries", "countries", CountryBase, any);
  table("Networks", "networks", NetworkBase, any);
  table("Status codes", "status", StatusBase, any);
  s.tables.push_back(MissingTable(view, tree, now, exclusions));
  return s;
}

}  // namespace vt
