// The summary of a view's span: the totals of every measure, and the top rows of the tables a
// user opens first (pages, referrers, hosts, browsers, systems, countries, networks, status codes,
// missing pages), each row with its share of the span's total of the view's measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AVisits.h"
#include "Breakdown.h"
#include "Exclusions.h"
#include "LogTime.h"
#include "Measures.h"

namespace vt {

inline constexpr int32_t kSummaryRows = 10;
inline constexpr int32_t kSummaryTables = 9;  // every summary has its tables, empty or not

struct SummaryRow {
  std::string caption;
  int64_t count = 0;
  double share = 0;  // of the table's total, 0..1
};

struct SummaryTable {
  std::string name;   // "Pages", "Referrers", ... as the tables are headed
  std::string word;   // "pages", "referrers", ... as the report tool prints it
  int32_t base = -1;  // the category base its breakdown view uses; -1: none (missing pages)
  std::vector<SummaryRow> rows;
  int64_t total = 0;  // what the shares are of
  std::string note;   // why the table is empty when its rules or database are missing
};

struct SpanSummary {
  int64_t visits = 0, visitors = 0, hits = 0, pages = 0, bytes = 0;
  int64_t robotsLeftOut = 0;  // visits of the span the robot exclusions left out
  std::vector<SummaryTable> tables;
};

// The summary of the view's span (its time settings; its category is not used), the tables by
// the view's measure, except missing pages, which count the requests answered 404. Referrers
// from the own domains and none count in no row.
SpanSummary SummarizeSpan(const AViews& view, const B23Tree<AVisits>& tree, LogTime now,
                          const Exclusions& exclusions, const PageRule& pages = PageRule());

// The "missing pages" table's word; its rows break down by file.
inline constexpr const char* kMissingWord = "missing";

// The category whose one element takes what the row of the table counts, and nothing else (the
// others ignored): a view of the summary's span by it shows the row through time. A page's
// pattern is its path with "?" for the leading "/", so that it takes that path whole; a
// referrer's is "//" and the site; a network's its AS number.
ACats RowCategory(const SummaryTable& table, const SummaryRow& row);

}  // namespace vt
