#include "Summary.h"

#include <algorithm>
#include <map>

#include "Error.h"
#include "Series.h"
#include "TextMemo.h"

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

// The requests answered 404, by path.
using MissingCounts = std::map<std::string, int64_t, std::less<>>;

// The span's totals of every measure, the visits the robot exclusions left out and the requests
// answered 404, in one walk: the visits the other exclusions keep, each tested for a robot, and
// the hits of those that count, each placed in the span once.
void CountTotals(SpanSummary& s, MissingCounts& missing, int64_t& missingTotal, const AViews& view,
                 const B23Tree<AVisits>& tree, LogTime now, const Exclusions& exclusions,
                 const PageRule& pages) {
  const BucketLayout layout = LayBuckets(PlainOf(view, Measure::Hits), now);
  if (layout.Count() <= 0) return;
  Exclusions robotsIn = exclusions;
  robotsIn.LeaveOutRobots = false;
  VisitFilter others(robotsIn), robots(exclusions);
  VisitorTally visitors;
  TextMemo pageMemo;
  auto visitor = [&](int64_t) { ++s.visitors; };
  auto countHit = [&](const AHits& h) {
    if (!layout.IndexOf(h.Time().Seconds())) return;
    ++s.hits;
    if (h.Bytes() > 0) s.bytes += h.Bytes();
    s.pages += pageMemo.Get(h.Request, [&](const Text& r) { return pages.IsPage(r.view()); });
    if (h.Status() != 404) return;
    ++missingTotal;
    std::string_view path = RequestPath(h.Request.view());
    auto it = missing.find(path);
    if (it == missing.end()) it = missing.emplace(std::string(path), 0).first;
    ++it->second;
  };
  auto count = [&](const AVisits& v) {
    const bool begins = layout.IndexOf(v.FirstTime.Seconds()).has_value();
    if (exclusions.LeaveOutRobots && !robots.Counts(v)) {
      s.robotsLeftOut += begins;
      return;
    }
    if (begins) {
      ++s.visits;
      visitors.Mark(v, 0, visitor);
    }
    v.Hits.ForEach(countHit);
  };
  // The roots of the hit trees to be read are asked for a few visits ahead.
  HitsAhead ahead;
  others.ForEachCounted(
      tree,
      [&](const AVisits& v) {
        return v.LastTime.Seconds() >= layout.Low() && v.FirstTime.Seconds() <= layout.High();
      },
      [&](const AVisits& v) {
        if (const AVisits* due = ahead.Push(v)) count(*due);
      });
  while (const AVisits* due = ahead.Pop()) count(*due);
  visitors.Finish(visitor);
}

SummaryRow RowOf(std::string caption, int64_t count, int64_t total) {
  return {std::move(caption), count, total > 0 ? double(count) / double(total) : 0.0};
}

struct TableKind {
  const char* name;
  const char* word;
  int32_t base;
};
constexpr TableKind kTables[] = {
    {"Pages", "pages", FileBase},          {"Referrers", "referrers", RefererBase},
    {"Hosts", "hosts", DomainBase},        {"Browsers", "browsers", BrowserBase},
    {"Systems", "systems", OSBase},        {"Countries", "countries", CountryBase},
    {"Networks", "networks", NetworkBase}, {"Status codes", "status", StatusBase},
};

// The top rows of the view broken down by an element-less category of each table's base, in one
// walk; pages that are not pages and referrers that are none are no rows.
void TopTables(SpanSummary& s, const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
               const Exclusions& exclusions, const PageRule& pages, int64_t total) {
  std::vector<ACats> cats;
  for (const TableKind& kind : kTables) {
    ACats cat;
    cat.Base = kind.base;
    cat.Others = SeparateOthers;
    cats.push_back(cat);
  }
  AViews top = PlainOf(view, view.Count);
  top.WhichEles = TopRows;
  // Rows a table leaves out are few among the top ones: ask for more and keep the first that
  // may be rows.
  top.HowMany = kSummaryRows * 5;
  const std::vector<Breakdown> breakdowns = BreakDownAll(top, cats, tree, now, exclusions, pages);
  for (size_t i = 0; i < cats.size(); ++i) {
    const TableKind& kind = kTables[i];
    SummaryTable table{kind.name, kind.word, kind.base, {}, total, breakdowns[i].error};
    const Series& series = breakdowns[i].series;
    for (int32_t r = 0; r < series.Rows() && table.rows.size() < size_t(kSummaryRows); ++r) {
      const std::string& caption = series.Caption(r);
      if (series.Total(r) <= 0) continue;
      if (kind.base == FileBase && !pages.IsPage("GET " + caption)) continue;
      if (kind.base == RefererBase && caption == kNoneCaption) continue;
      table.rows.push_back(RowOf(caption, series.Total(r), total));
    }
    s.tables.push_back(std::move(table));
  }
}

// The requests answered 404 by path, the most first (ties in byte order).
SummaryTable MissingTable(const MissingCounts& counts, int64_t total) {
  SummaryTable table{"Missing pages", kMissingWord, -1, {}, total, {}};
  std::vector<std::pair<std::string, int64_t>> rows(counts.begin(), counts.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (rows.size() > size_t(kSummaryRows)) rows.resize(kSummaryRows);
  for (auto& [path, n] : rows) table.rows.push_back(RowOf(path, n, total));
  return table;
}

}  // namespace

ACats RowCategory(const SummaryTable& table, const SummaryRow& row) {
  ACats cat;
  cat.Base = table.base < 0 ? FileBase : table.base;
  cat.Others = IgnoreOthers;
  cat.Name = table.name + ": " + row.caption;
  auto* element = new AEles(row.caption, 0);
  switch (cat.Base) {
    case FileBase:
      // A wildcard pattern must match the whole path; every path starts with "/".
      element->Where = row.caption.starts_with('/') ? "?" + row.caption.substr(1) : row.caption;
      break;
    case RefererBase:
      element->Where = "//" + row.caption;
      break;
    case NetworkBase:
      element->Where = row.caption.substr(0, row.caption.find(' '));
      break;
    default:
      element->Where = row.caption;
  }
  cat.Elements.Insert(element);  // the tree owns it
  return cat;
}

SpanSummary SummarizeSpan(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                          const Exclusions& exclusions, const PageRule& pages) {
  SpanSummary s;
  MissingCounts missing;
  int64_t missingTotal = 0;
  CountTotals(s, missing, missingTotal, view, tree, now, exclusions, pages);
  const int64_t total = view.Count == Measure::Visits     ? s.visits
                        : view.Count == Measure::Visitors ? s.visitors
                        : view.Count == Measure::Hits     ? s.hits
                        : view.Count == Measure::Pages    ? s.pages
                                                          : s.bytes;
  TopTables(s, view, tree, now, exclusions, pages, total);
  s.tables.push_back(MissingTable(missing, missingTotal));
  return s;
}

}  // namespace vt
