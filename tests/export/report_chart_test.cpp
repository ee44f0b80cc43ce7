// The chart of a view: a bar per period up to kMostBars periods, one area per row past that.
#include <gtest/gtest.h>

#include "ReportChart.h"

namespace vt {
namespace {

// Hits may overlap, since the search resumes one byte past the start of each hit: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Builds the view by hand, with no project or log behind it: hourly periods from second 0. Row
// totals stay 0, and the view's own totals are not filled in.
ReportView ViewOf(size_t periods, size_t rows, bool breakdown) {
  ReportView v;
  v.name = "v";
  if (breakdown) v.category = "c";
  for (size_t k = 0; k < periods; ++k) {
    const auto start = static_cast<int64_t>(k) * 3600;
    v.periods.push_back(
        {LogTime::FromSeconds(start), LogTime::FromSeconds(start + 3600), "p", "c"});
  }
  for (size_t r = 0; r < rows; ++r) {
    ReportRow row{"r" + std::to_string(r), std::vector<int64_t>(periods, 0), 0};
    // The counts cycle through 0 to 6, so zeros occur too. In the case of one period and one row
    // the only count is (0 + 0) % 7 = 0, and the period must still get its bar.
    for (size_t k = 0; k < periods; ++k) row.counts[k] = static_cast<int64_t>((k + r) % 7);
    v.rows.push_back(row);
  }
  return v;
}

TEST(ReportChart, BarsUpToTheMostThenOneAreaPerRow) {
  struct Case {
    size_t periods, rows;
    bool breakdown;
    size_t bars, areas;
  } cases[] = {
      {1, 1, false, 1, 0},
      {24, 1, false, 24, 0},
      {kMostBars, 1, false, kMostBars, 0},
      {kMostBars + 1, 1, false, 0, 1},
      {30, 3, true, 30, 0},
      {kMostBars + 1, 3, true, 0, 3},
  };
  for (const Case& c : cases) {
    std::string svg;
    AppendChart(svg, ViewOf(c.periods, c.rows, c.breakdown), "t");
    const size_t bars = Occurrences(svg, "class=\"bar\"");
    EXPECT_EQ(bars, c.bars) << c.periods << " periods, " << c.rows << " rows";
    // The pattern leaves the class attribute open, so a path with further class names after "area"
    // is counted as well.
    EXPECT_EQ(Occurrences(svg, "<path class=\"area"), c.areas) << c.periods << " periods";
    EXPECT_NE(svg.find("data-periods=\"" + std::to_string(c.periods) + "\""), std::string::npos);
  }
}

// A stacked bar holds a rect for each row that counts something in its period.
TEST(ReportChart, StackedBarHoldsTheRowsThatCount) {
  ReportView v = ViewOf(1, 3, true);
  // These replace the 0, 1, 2 that ViewOf gave. The row of 0 gets no rect, and the third row keeps
  // its class s2 instead of moving up to s1.
  v.rows[0].counts = {2};
  v.rows[1].counts = {0};
  v.rows[2].counts = {5};
  std::string svg;
  AppendChart(svg, v, "t");
  EXPECT_EQ(Occurrences(svg, "<rect class=\"s0\""), 1u);
  EXPECT_EQ(Occurrences(svg, "<rect class=\"s1\""), 0u);
  EXPECT_EQ(Occurrences(svg, "<rect class=\"s2\""), 1u);
}

TEST(ReportChart, ViewWithoutPeriodsIsAnEmptyChart) {
  std::string svg;
  AppendChart(svg, ViewOf(0, 1, false), "t");
  EXPECT_EQ(Occurrences(svg, "class=\"bar\""), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace vt
