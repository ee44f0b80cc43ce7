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

// The span's totals of every measure and the visits the robot exclusions left out, in one walk:
// the visits the other exclusions keep, each tested for a robot.
void CountTotals(SpanSummary& s, const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                 const Exclusions& exclusions, const PageRule& pages) {
  const BucketLayout layout = LayBuckets(PlainOf(view, Measure::Hits), now);
  if (layout.Count() <= 0) return;
  MeasureCounter hits(Measure::Hits, layout, pages), pageHits(Measure::Pages, layout, pages),
      bytes(Measure::Bytes, layout, pages);
  Exclusions robotsIn = exclusions;
  robotsIn.LeaveOutRobots = false;
  VisitFilter others(robotsIn), robots(exclusions);
  VisitorTally visitors;
  auto visitor = [&](int64_t) { ++s.visitors; };
  others.ForEachCounted(
      tree, [&](const AVisits& v) { return hits.Wanted(v); },
      [&](const AVisits& v) {
        const bool begins = layout.IndexOf(v.FirstTime.Seconds()).has_value();
        if (exclusions.LeaveOutRobots && !robots.Counts(v)) {
          s.robotsLeftOut += begins;
          return;
        }
        if (begins) {
          ++s.visits;
          visitors.Mark(v, 0, visitor);
        }
        v.Hits.ForEach([&](const AHits& h) {
          s.hits += hits.OfHit(h).amount;
          s.pages += pageHits.OfHit(h).amount;
          s.bytes += bytes.OfHit(h).amount;
        });
      });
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
  CountTotals(s, view, tree, now, exclusions, pages);
  const int64_t total = view.Count == Measure::Visits     ? s.visits
                        : view.Count == Measure::Visitors ? s.visitors
                        : view.Count == Measure::Hits     ? s.hits
                        : view.Count == Measure::Pages    ? s.pages
                                                          : s.bytes;
  TopTables(s, view, tree, now, exclusions, pages, total);
  s.tables.push_back(MissingTable(view, tree, now, exclusions));
  return s;
}

}  // namespace vt
