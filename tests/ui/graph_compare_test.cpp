// The chart and list of a view that compares with its previous span, and of one counting bytes.
#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include "Graph.h"
#include "SeriesOf.h"
#include "ShotFolder.h"

namespace vt {
namespace {

// Builds a series from plain counts, then marks it as bytes, so the same numbers can be tested
// under both readings.
Series BytesOf(const std::vector<int32_t>& counts) {
  Series s = test::SeriesOf(counts);
  s.SetCounted(Measure::Bytes);
  return s;
}

TEST(GraphCompare, TooltipListAndScaleTakeThePreviousSpan) {
  TvtGraph graph;
  graph.resize(610, 155);
  graph.SetSeries(test::SeriesOf({3, 5, 2}), test::SeriesOf({4, 50, 0}));
  // The largest value of both spans is 50, and a value already on a scale step goes up to the
  // next, so 60; the current span alone (largest 5) would give 6.
  EXPECT_EQ(graph.GetMax(), 60) << "the outlines reach as high as the previous span's values";
  graph.SetMode(1);
  // List lines start at y 40 and are 15 high, so y 57 falls in the second period: 5 now, 50
  // before.
  EXPECT_TRUE(graph.ToolTipAt(QPoint(20, 57)).endsWith("Previous: 50"))
      << graph.ToolTipAt(QPoint(20, 57)).toStdString();
  // Periods, then the total line; four count columns: the count, previous, change and percent.
  EXPECT_EQ(graph.height(), 15 * 4 + 55);
  // 210 is the width of a list with one count column and short period names, so the added columns
  // must exceed it.
  EXPECT_GT(graph.width(), 210);
}

TEST(GraphCompare, BytesReadAsSizes) {
  TvtGraph graph;
  graph.SetSeries(BytesOf({1250, 2000000, 0}));
  // Units are decimal: 1250 / 1000 is 1.25, shown with one decimal as 1.2.
  EXPECT_EQ(graph.ValueText(1250), "1.2 kB");
  EXPECT_EQ(graph.ValueText(2000000), "2.0 MB");
  // Replacing the series also drops the bytes reading, so 1250 is a bare number again.
  graph.SetSeries(test::SeriesOf({1250}));
  EXPECT_EQ(graph.ValueText(1250), "1250");
}

TEST(GraphCompareShots, DISABLED_SaveScreenshots) {
  // The pairs cover a fall (20 to 12), a rise (25 to 30) and a period that drops to 0 from 6.
  const std::vector<int32_t> now = {12, 30, 37, 8, 0, 21, 15};
  const std::vector<int32_t> before = {20, 25, 10, 14, 6, 30, 2};
  for (bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    TvtGraph graph;
    QPalette palette = graph.palette();
    palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(0, 0, 0));
    graph.setPalette(palette);
    graph.resize(610, 155);
    graph.SetSeries(test::SeriesOf(now), test::SeriesOf(before));
    // At step 0 the cylinders would be flat; 100 draws them at full height.
    graph.SetStep(100);
    graph.Image().save(test::ShotPath(QStringLiteral("compare-chart-%1.png").arg(theme)));
    // Mode 1 resizes the control to fit the list, so the chart is saved first.
    graph.SetMode(1);
    graph.Image().save(test::ShotPath(QStringLiteral("compare-list-%1.png").arg(theme)));
  }
}

}  // namespace
}  // namespace vt
