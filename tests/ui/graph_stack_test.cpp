// A breakdown in the graph: stacked cylinders, the legend, and the list's total column.
#include <QPalette>

#include <gtest/gtest.h>

#include "Graph.h"
#include "ShotFolder.h"

namespace vt {
namespace {

// Daily buckets from time 0, one row per caption.
Series Breakdown(const std::vector<std::string>& captions,
                 const std::vector<std::vector<int32_t>>& rows) {
  const BucketLayout layout(Days, 0, 0, true, int64_t(rows[0].size()));
  Series series(layout, captions);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int32_t k = 0; k < layout.Count(); ++k) series.At(int32_t(r), k) = rows[r][size_t(k)];
  }
  return series;
}

TEST(StackBars, EachRowSitsOnTheOneBelowAndEmptyRowsGetNone) {
  const GraphGeometry g = GraphGeometry::For(610, 155, 4, 100);
  const std::vector<int64_t> counts = {3, 0, 2, 5};
  const StackedColumn stack = StackBars(g, 1, counts, 20);
  EXPECT_EQ(stack.total, 10);
  ASSERT_EQ(stack.rows, (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(stack.bars[0].base, g.baseLine);
  EXPECT_EQ(stack.bars[0].top, g.Top(3, 20));
  EXPECT_EQ(stack.bars[1].base, stack.bars[0].top);
  EXPECT_EQ(stack.bars[1].top, g.Top(5, 20));
  EXPECT_EQ(stack.bars[2].base, stack.bars[1].top);
  EXPECT_EQ(stack.bars[2].top, g.Top(10, 20)) << "the stack is as tall as the column's total";
  for (const BarBox& bar : stack.bars) {
    EXPECT_EQ(bar.x1, g.Left(1));
    EXPECT_EQ(bar.x2, g.Left(1) + g.barWidth);
    // Stripes run from the cylinder's top to just past its own base, as on a single bar.
    EXPECT_EQ(bar.stripes[0].top, bar.top);
    EXPECT_EQ(bar.stripes[0].bottom, bar.base + 6);
  }
  EXPECT_TRUE(StackBars(g, 0, std::vector<int64_t>{0, 0}, 20).bars.empty());
}

TEST(Legend, ShowsTheEntriesThatFitAndRoomForTheRest) {
  struct Case {
    std::vector<int> widths;
    int more, width, want;
  } cases[] = {
      {{50, 50, 50}, 30, 150, 3},  // all fit exactly: no "+N more" needed
      {{50, 50, 50}, 30, 149, 2},  // the third would leave no room for "+1 more"
      {{50, 50, 50}, 30, 130, 2}, {{50, 50, 50}, 30, 129, 1}, {{50, 50, 50}, 30, 79, 0},
      {{}, 30, 100, 0},           {{200}, 30, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LegendEntriesThatFit(c.widths, c.more, c.width), c.want) << c.width;
  }
}

class StackedGraphTest : public ::testing::Test {
 protected:
  void Show(Series series, int mode = 0) {
    QPalette palette = graph_.palette();
    palette.setColor(QPalette::Base, QColor(250, 246, 236));
    graph_.setPalette(palette);
    graph_.resize(610, 155);
    graph_.SetSeries(std::move(series));
    graph_.SetMode(mode);
    graph_.SetStep(100);
  }
  TvtGraph graph_;
};

TEST_F(StackedGraphTest, CylindersStackInTheirRowsColoursUnderALegend) {
  Show(Breakdown({"Pages", "Images"}, {{20, 10, 0}, {20, 0, 20}}));
  EXPECT_EQ(graph_.GetMax(), 50) << "the scale reaches the largest column total, 40";
  const GraphGeometry g = GraphGeometry::For(610, 155, 3, 100);
  const QImage& image = graph_.Image();
  const int x = g.Left(0) + g.barWidth / 2 + 20;  // clear of the stripes
  const int lowTop = g.baseLine - (155 - 60 - kLegendHeight) * 20 / 50;
  const int highTop = g.baseLine - (155 - 60 - kLegendHeight) * 40 / 50;
  EXPECT_EQ(image.pixel(x, (g.baseLine + lowTop) / 2), RowColours(0).body.rgb());
  EXPECT_EQ(image.pixel(x, (lowTop + highTop) / 2), RowColours(1).body.rgb());
  EXPECT_NE(RowColours(0).body, RowColours(1).body);
  // Column 2 holds only the second row: its cylinder stands on the base line in that colour.
  EXPECT_EQ(image.pixel(g.Left(2) + 20, g.baseLine - 20), RowColours(1).body.rgb());
  // The legend's swatches, at the top left.
  EXPECT_EQ(image.pixel(9, 8), RowColours(0).body.rgb());
  EXPECT_TRUE(graph_.ToolTipAt({x, 100}).contains("Pages: 20"));
  EXPECT_TRUE(graph_.ToolTipAt({x, 100}).contains("Images: 20"));
}

TEST_F(StackedGraphTest, TheListEndsInATotalColumn) {
  Show(Breakdown({"A"}, {{5, 7}}), 1);
  const int plain = graph_.width();
  Show(Breakdown({"A", "B"}, {{5, 7}, {1, 2}}), 1);
  const int breakdown = graph_.width();
  // Two count columns and the total: two more columns than one row's list.
  const int column = QFontMetrics(TvtGraph::ListFont(true)).horizontalAdvance("Total") + 14;
  EXPECT_GE(breakdown - plain, 2 * column);
}

// Run with --gtest_also_run_disabled_tests to write the pictures into the shot folder
// (ShotFolder.h).
TEST(StackedGraphShots, DISABLED_SaveScreenshots) {
  std::vector<std::vector<int32_t>> rows = {
      {30, 42, 25, 51, 38, 12, 44, 36, 29, 47},
      {12, 8, 15, 9, 20, 4, 11, 17, 6, 13},
      {5, 9, 3, 12, 7, 2, 8, 6, 10, 4},
      {2, 0, 4, 1, 3, 0, 2, 5, 1, 3},
  };
  for (bool dark : {false, true}) {
    TvtGraph graph;
    QPalette palette = graph.palette();
    palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(0, 0, 0));
    graph.setPalette(palette);
    graph.resize(610, 200);
    graph.SetSeries(Breakdown({"Pages", "Images", "Feeds", "/robots.txt"}, rows));
    graph.SetStep(100);
    const QString theme = dark ? "dark" : "light";
    for (qreal ratio : {1.0, 2.0}) {
      graph.Picture(graph.rect(), ratio)
          .save(test::ShotPath(QStringLiteral("stacked-%1-%2.png").arg(theme).arg(ratio)));
    }
    graph.SetMode(1);
    graph.Redraw();
    graph.Image().save(test::ShotPath(QStringLiteral("stacked-list-%1.png").arg(theme)));
  }
}

}  // namespace
}  // namespace vt
