// The page's tables: a line per period, or per row for a breakdown of more rows than periods;
// the legend names the first rows only.
#include <gtest/gtest.h>

#include "ReportHtml.h"

namespace vt {
namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Report ReportOf(size_t periods, size_t rows, bool breakdown) {
  ReportView v;
  v.name = "v";
  if (breakdown) v.category = "Hosts";
  for (size_t k = 0; k < periods; ++k)
    v.periods.push_back({LogTime::FromSeconds(int64_t(k) * 86400),
                         LogTime::FromSeconds(int64_t(k + 1) * 86400), "day " + std::to_string(k),
                         "d"});
  for (size_t r = 0; r < rows; ++r)
    v.rows.push_back({"row " + std::to_string(r), std::vector<int64_t>(periods, 1),
                      static_cast<int64_t>(periods)});
  v.periodTotals.assign(periods, static_cast<int64_t>(rows));
  v.total = static_cast<int64_t>(periods * rows);
  Report report;
  report.views.push_back(v);
  return report;
}

TEST(ReportHtml, TableRunsByPeriodUnlessABreakdownHasMoreRows) {
  struct Case {
    size_t periods, rows;
    bool breakdown, byRows;
  } cases[] = {
      {30, 1, false, false},
      {30, 30, true, false},
      {4, 5, true, true},
  };
  for (const Case& c : cases) {
    const std::string html = ReportHtml(ReportOf(c.periods, c.rows, c.breakdown));
    SCOPED_TRACE(std::to_string(c.periods) + " periods, " + std::to_string(c.rows) + " rows");
    EXPECT_EQ(html.find("data-by=\"rows\"") != std::string::npos, c.byRows);
    // Every period and every row is named once in the table, whichever way it runs.
    EXPECT_EQ(Occurrences(html, "day 3<"), 1u);
    if (c.breakdown) {
      EXPECT_EQ(Occurrences(html, "<td>row 0<") + Occurrences(html, "<th>row 0<"), 1u);
    }
    EXPECT_NE(html.find("<th>Total"), std::string::npos);
  }
}

TEST(ReportHtml, LegendNamesTheFirstSixteenRows) {
  const std::string html = ReportHtml(ReportOf(2, 20, true));
  EXPECT_NE(html.find("</i>row 15</li>"), std::string::npos);
  EXPECT_EQ(html.find("</i>row 16</li>"), std::string::npos);
  EXPECT_NE(html.find("and 4 more rows, in the table"), std::string::npos);
}

}  // namespace
}  // namespace vt
