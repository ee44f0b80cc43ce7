// Tests of the graph control: the chart layout, the scale maximum, the rendered chart and list.
#include "Graph.h"

#include "SeriesOf.h"
#include "SeriesText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::SeriesOf;

const QColor kBackground(250, 246, 236);  // distinct from the stripes' white
const QColor kInk(20, 30, 200);
const QRgb kBody = qRgb(34, 123, 101);
const QRgb kBottom = qRgb(4, 93, 71);
const QRgb kTop = qRgb(64, 153, 131);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// A chart of the given values in a control of the main window's first size.
class GraphTest : public ::testing::Test {
 protected:
  void Show(const std::vector<int32_t>& values, long step, int width = 610, int height = 155) {
    QPalette palette = graph_.palette();
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Text, kInk);
    graph_.setPalette(palette);
    graph_.resize(width, height);
    graph_.SetSeries(SeriesOf(values));
    graph_.SetStep(step);
  }
  QRgb At(int x, int y) const { return graph_.Image().pixel(x, y); }
  bool OnlyBackground() const {
    const QImage& image = graph_.Image();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != kBackground.rgb()) return false;
    return true;
  }

  TvtGraph graph_;
};

TEST(GraphGeometry, SevenBarsOnA610By155Chart) {
  const GraphGeometry g = GraphGeometry::For(610, 155, 7, 100);
  EXPECT_EQ(g.gap, 8);
  EXPECT_EQ(g.barWidth, 78);
  EXPECT_EQ(g.baseLine, 125);
  EXPECT_EQ(g.span, 95);
  const BarBox bar = g.Bar(0, 30, 40);
  EXPECT_EQ(bar.x1, 8);
  EXPECT_EQ(bar.x2, 86);
  EXPECT_EQ(bar.top, 54);
  const int expected[3][3] = {{18, 21, 131}, {31, 37, 134}, {46, 48, 135}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar.stripes[i].left, expected[i][0]);
    EXPECT_EQ(bar.stripes[i].right, expected[i][1]);
    EXPECT_EQ(bar.stripes[i].top, 54);
    EXPECT_EQ(bar.stripes[i].bottom, expected[i][2]);
  }
  EXPECT_EQ(g.Bar(1, 30, 40).x1, 94);  // x1 + B + gap
}

TEST(GraphGeometry, GapAndWidthByCount) {
  struct Case {
    const char* name;
    int count, gap, barWidth;
  } cases[] = {
      {"one value", 1, 60, 490}, {"sixty values", 60, 1, 9},
      {"61 values", 61, 0, 10},  {"more values than pixels", 700, 0, 0},
      {"no values", 0, 0, 0},    {"negative count", -3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GraphGeometry g = GraphGeometry::For(610, 155, c.count, 100);
    EXPECT_EQ(g.gap, c.gap);
    EXPECT_EQ(g.barWidth, c.barWidth);
    EXPECT_EQ(g.HasBars(), c.barWidth > 0);
  }
}

TEST(GraphGeometry, TopFollowsStepUnclampedButStaysPaintable) {
  struct Case {
    const char* name;
    int64_t step, value;
    int top;
  } cases[] = {
      {"step 0 is flat", 0, 37, 125},
      {"tallest of 37 reaches 37/40 of the span", 100, 37, 38},
      {"step above 100 grows past the span", 200, 37, -50},
      {"huge step lies just above the picture", INT_MAX, 37, -64},
      {"huge negative value lies just below", 100, INT_MIN, 219},
      {"negative value hangs below the base", 100, -8, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GraphGeometry::For(610, 155, 7, c.step).Top(c.value, 40), c.top);
  }
}

TEST(GraphGetMax, RoundsTheLargestValueUpToAScale) {
  struct Case {
    const char* name;
    std::vector<int32_t> values;
    int32_t rows;
    int64_t max;
  } cases[] = {
      {"no values", {}, 1, 10},
      {"0", {0}, 1, 10},
      {"1", {1}, 1, 2},
      {"5", {5}, 1, 6},
      {"9", {9}, 1, 10},
      {"37", {3, 37, 12}, 1, 40},
      {"40", {40}, 1, 50},
      {"99", {99}, 1, 100},
      {"100", {100}, 1, 200},
      {"123", {123}, 1, 200},
      {"negatives never count", {-50, -3}, 1, 10},
      {"second row counts", {1, 2, 3, 70}, 2, 80},
      {"largest int scales on past 32 bits", {INT_MAX}, 1, 3000000000},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int32_t>> rows(c.rows);
    const size_t perRow = c.values.size() / c.rows;
    for (size_t i = 0; i < c.values.size(); ++i) rows[i / perRow].push_back(c.values[i]);
    TvtGraph graph;
    graph.SetSeries(test::SeriesOfRows(rows));
    EXPECT_EQ(graph.GetMax(), c.max);
  }
  TvtGraph empty;
  EXPECT_EQ(empty.GetMax(), 10);  // no series yet
}

TEST_F(GraphTest, SevenBarsPaintOutlinesFacesAndStripes) {
  Show({30, 37, 5, 0, 12, 20, 8}, 100);
  ASSERT_EQ(graph_.Image().size(), QSize(610, 155));
  EXPECT_EQ(At(7, 100), kBackground.rgb());  // gap before bar 0
  EXPECT_EQ(At(8, 100), kBlack);             // left outline
  EXPECT_EQ(At(85, 100), kBlack);            // right outline, x2 exclusive
  EXPECT_EQ(At(86, 100), kBackground.rgb());
  EXPECT_EQ(At(25, 100), kBody);
  EXPECT_EQ(At(25, 130), kBottom);
  EXPECT_EQ(At(25, 58), kTop);
  EXPECT_EQ(At(25, 43), kBackground.rgb());  // above the top ellipse
  // Stripes: left edges inclusive, right edges exclusive, covered by the top ellipse.
  for (int x : {18, 20, 31, 36, 46, 47}) EXPECT_EQ(At(x, 100), kWhite) << x;
  for (int x : {17, 21, 30, 37, 45, 48}) EXPECT_EQ(At(x, 100), kBody) << x;
  EXPECT_EQ(At(19, 130), kWhite);
  EXPECT_NE(At(19, 131), kWhite);  // stripe 1 ends at y0 + 6
  EXPECT_EQ(At(33, 133), kWhite);
  EXPECT_EQ(At(33, 134), kBackground.rgb());  // stripe 2 ends at y0 + 9, below the ellipse
  EXPECT_EQ(At(47, 134), kWhite);
  EXPECT_EQ(At(47, 135), kBackground.rgb());
  EXPECT_EQ(At(40, 58), kTop);  // the top ellipse covers the stripes' upper ends
}

// Finds a pixel of the number's text whose lower-right neighbour is not text: there the white
// number and its black shadow sit side by side.
QPoint TextPixelWithShadow(const QString& text) {
  QImage label(30, 12, QImage::Format_RGB32);
  label.fill(Qt::black);
  QPainter p(&label);
  p.setFont(TvtGraph::LabelFont());
  p.setPen(Qt::white);
  p.drawText(QPoint(0, p.fontMetrics().ascent()), text);
  p.end();
  for (int y = 0; y + 1 < label.height(); ++y)
    for (int x = 0; x + 1 < label.width(); ++x)
      if (label.pixel(x, y) == kWhite && label.pixel(x + 1, y + 1) != kWhite) return {x, y};
  return {-1, -1};
}

TEST_F(GraphTest, LabelIsWhiteWithBlackShadowOnTheTop) {
  Show({30, 37, 5, 0, 12, 20, 8}, 100);
  const GraphGeometry g = GraphGeometry::For(610, 155, 7, 100);
  const int width = QFontMetrics(TvtGraph::LabelFont()).horizontalAdvance(QStringLiteral("30"));
  const int left = g.LabelLeft(8, width);
  const QPoint text = TextPixelWithShadow(QStringLiteral("30"));
  ASSERT_GE(text.x(), 0);
  EXPECT_EQ(At(left - 1 + text.x(), 54 - 9 + text.y()), kWhite);
  EXPECT_EQ(At(left + text.x(), 54 - 8 + text.y()), kBlack);
  // The label box is not opaque: beside the text the top ellipse shows through.
  EXPECT_EQ(At(left + 27, 55), kTop);
}

TEST_F(GraphTest, StepZeroGivesFlatCylinders) {
  Show({30, 37, 5, 0, 12, 20, 8}, 0);
  const QImage& image = graph_.Image();
  for (int x = 0; x < image.width(); ++x) ASSERT_EQ(At(x, 114), kBackground.rgb()) << x;
  int body = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) body += image.pixel(x, y) == kBody;
  EXPECT_EQ(body, 0);
  EXPECT_EQ(At(25, 128), kTop);  // the top ellipse lies on the bottom one
  const QPoint text = TextPixelWithShadow(QStringLiteral("30"));
  const int width = QFontMetrics(TvtGraph::LabelFont()).horizontalAdvance(QStringLiteral("30"));
  const int left = GraphGeometry::For(610, 155, 7, 0).LabelLeft(8, width);
  EXPECT_EQ(At(left - 1 + text.x(), 125 - 9 + text.y()), kWhite);
}

TEST_F(GraphTest, OneValueUsesGapSixty) {
  Show({5}, 100);
  EXPECT_EQ(At(59, 100), kBackground.rgb());
  EXPECT_EQ(At(60, 100), kBlack);
  EXPECT_EQ(At(549, 100), kBlack);
  EXPECT_EQ(At(550, 100), kBackground.rgb());
  EXPECT_EQ(At(100, 100), kBody);  // 5 of max 6: top at 125 - 79 = 46
  EXPECT_EQ(At(100, 35), kBackground.rgb());
}

TEST_F(GraphTest, MoreThanSixtyValuesTouch) {
  Show(std::vector<int32_t>(61, 7), 100);
  for (int c = 0; c < 61; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(At(10 * c, 110), kBlack);      // left outline right after the previous bar's
    ASSERT_EQ(At(10 * c + 9, 110), kBlack);  // right outline
    ASSERT_EQ(At(10 * c + 3, 110), kBody);
  }
}

TEST_F(GraphTest, PicturesWithNothingToDrawShowTheBackground) {
  Show({}, 100);
  EXPECT_TRUE(OnlyBackground());
  graph_.SetSeries(Series());
  graph_.Redraw();
  EXPECT_TRUE(OnlyBackground());
}

TEST_F(GraphTest, ExtremeValuesAndStepsDrawWithoutFault) {
  Show({INT_MAX, INT_MIN, 0, -1, 99999}, 1000000);
  EXPECT_EQ(graph_.Image().size(), QSize(610, 155));
  graph_.SetStep(-400);
  EXPECT_EQ(graph_.Step(), -400);
}

TEST_F(GraphTest, ListSizesItselfAndRightAlignsNumbers) {
  Show({7, 12345, 3}, 100);
  graph_.SetMode(1);
  // Three periods and the total line.
  EXPECT_EQ(graph_.size(), QSize(210, 15 * 4 + 55));
  EXPECT_EQ(graph_.Image().size(), QSize(210, 115));
  const QImage& image = graph_.Image();
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    int rightmost = -1;
    for (int y = 40 + 15 * line; y < 55 + 15 * line; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != kBackground.rgb()) rightmost = std::max(rightmost, x);
    EXPECT_LE(rightmost, 180);
    EXPECT_GE(rightmost, 174);
  }
  bool headingInk = false;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 60; ++x) headingInk |= image.pixel(x, y) == kInk.rgb();
  EXPECT_TRUE(headingInk);
}

TEST_F(GraphTest, ListSizeCases) {
  struct Case {
    const char* name;
    int count;
    QSize size;
  } cases[] = {
      {"seven lines and the total", 7, {210, 175}},
      {"headings alone", 0, {210, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(std::vector<int32_t>(c.count, 1), 100);
    graph_.SetMode(1);
    EXPECT_EQ(graph_.size(), c.size);
    EXPECT_EQ(graph_.Image().size(), c.size);
  }
}

TEST_F(GraphTest, OtherModeDrawsTheListWithoutResizing) {
  Show({7, 8}, 100, 300, 400);
  graph_.SetMode(2);
  EXPECT_EQ(graph_.size(), QSize(300, 400));
  EXPECT_EQ(At(25, 100), kBackground.rgb());  // no chart
  EXPECT_FALSE(OnlyBackground());             // but the headings
}

TEST_F(GraphTest, SetModeRedrawsAndSetAlignDoesNot) {
  Show({7, 8}, 100);
  const qint64 first = graph_.Image().cacheKey();
  graph_.SetMode(0);
  const qint64 second = graph_.Image().cacheKey();
  EXPECT_NE(second, first);
  graph_.SetAlign(TvtGraph::Align::Client);
  EXPECT_EQ(graph_.Image().cacheKey(), second);
}

TEST_F(GraphTest, ScreenShowsTheRenderedPictureAndFollowsResizes) {
  Show({30, 37, 5}, 100);
  graph_.show();
  EXPECT_EQ(graph_.grab().toImage().convertToFormat(QImage::Format_RGB32), graph_.Image());
  graph_.resize(400, 300);  // a new size renders anew on the next paint
  const QImage shown = graph_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.size(), QSize(400, 300));
  EXPECT_EQ(shown, graph_.Image());
}

TEST(GraphAlign, ClientFillsTheScrollAreaNoneKeepsTheList) {
  QScrollArea area;
  area.resize(640, 200);
  auto* graph = new TvtGraph;
  area.setWidget(graph);
  graph->SetAlign(TvtGraph::Align::Client);
  EXPECT_EQ(graph->GetAlign(), TvtGraph::Align::Client);
  EXPECT_TRUE(area.widgetResizable());
  graph->SetSeries(SeriesOf(std::vector<int32_t>(20, 4)));
  graph->SetAlign(TvtGraph::Align::None);
  graph->SetMode(1);
  EXPECT_FALSE(area.widgetResizable());
  EXPECT_EQ(graph->size(), QSize(210, 370));  // 20 periods and the total
}

TEST(GraphAlign, ClientFollowsAPlainParent) {
  QWidget parent;
  parent.resize(300, 200);
  parent.show();  // a hidden parent holds its resize events back
  auto* graph = new TvtGraph(&parent);
  graph->SetAlign(TvtGraph::Align::Client);
  EXPECT_EQ(graph->geometry(), QRect(0, 0, 300, 200));
  parent.resize(500, 250);
  EXPECT_EQ(graph->size(), QSize(500, 250));
  graph->SetAlign(TvtGraph::Align::None);
  parent.resize(100, 100);
  EXPECT_EQ(graph->size(), QSize(500, 250));
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(GraphGeometry, ColumnsCaptionsAndMinimumWidth) {
  const GraphGeometry seven = GraphGeometry::For(610, 155, 7, 100);  // gap 8, bars 78, pitch 86
  EXPECT_EQ(seven.ColumnAt(7), -1);
  EXPECT_EQ(seven.ColumnAt(8), 0);
  EXPECT_EQ(seven.ColumnAt(85), 0);
  EXPECT_EQ(seven.ColumnAt(86), -1);  // the gap after bar 0
  EXPECT_EQ(seven.ColumnAt(94), 1);
  EXPECT_EQ(seven.ColumnAt(609), -1);
  EXPECT_EQ(seven.ColumnsIn(0, 610), std::make_pair(0, 7));
  EXPECT_EQ(seven.ColumnsIn(86, 94), std::make_pair(1, 1));  // only the gap
  EXPECT_EQ(seven.ColumnsIn(85, 95), std::make_pair(0, 2));
  EXPECT_EQ(seven.ColumnsIn(-500, 0), std::make_pair(0, 0));
  struct Case {
    const char* name;
    int count, captionWidth, stride;
  } cases[] = {
      {"wide bars caption each", 7, 40, 1},
      {"61 bars, short text", 61, 30, 4},
      {"61 bars, exact fit", 61, 36, 4},
      {"61 bars, a pixel more", 61, 37, 5},
      {"one bar", 1, 400, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GraphGeometry::For(610, 155, c.count, 100).CaptionStride(c.captionWidth), c.stride);
  }
  // Many values: the minimum width gives every bar kMinBarWidth pixels.
  for (int count : {1, 7, 61, 1000, 100000}) {
    SCOPED_TRACE(count);
    const GraphGeometry g = GraphGeometry::For(GraphGeometry::MinimumWidth(count), 155, count, 100);
    EXPECT_EQ(g.barWidth, count == 1 ? kMinBarWidth : kMinBarWidth);
  }
}

TEST(ListGeometry, LinesInSightAndColumns) {
  ListGeometry list;
  list.lines = 100000;
  EXPECT_EQ(list.Height(), 1500055);
  EXPECT_EQ(list.LinesIn(0, 40), std::make_pair(0, 0));
  EXPECT_EQ(list.LinesIn(0, 41), std::make_pair(0, 1));
  EXPECT_EQ(list.LinesIn(54, 56), std::make_pair(0, 2));
  EXPECT_EQ(list.LinesIn(55, 70), std::make_pair(1, 2));
  EXPECT_EQ(list.LinesIn(1500000, 1600000), std::make_pair(99997, 100000));
  EXPECT_EQ(list.CountRight(0), 180);
  EXPECT_EQ(list.Width(), 210);
  list.periodWidth = 150;  // "28 days from 23 Nov 2026" pushes the counts right
  list.countWidth = 40;
  list.rows = 2;
  EXPECT_EQ(list.CountRight(0), 214);
  EXPECT_EQ(list.CountRight(1), 268);
  EXPECT_EQ(list.Width(), 298);
}

// A daily series of n buckets ending with today, as a view of days shows it.
Series Days(int32_t n, int32_t value = 3) {
  Series s(
      LayBuckets(RelativeView("", vt::Days, vt::Days, n - 1, 0), Compose(2026, 12, 22, 12, 0, 0)),
      {kVisitsCaption});
  for (int32_t k = 0; k < n; ++k) s.At(0, k) = value;
  return s;
}

// Whether any pixel of the colour lies in the box.
bool Inked(const QImage& image, const QRect& box, QRgb colour) {
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

// The captions in the caption row: runs of inked columns, a run ending at 6 blank columns (more
// than the space within "22 Dec"), as (first, last) x.
std::vector<std::pair<int, int>> CaptionRuns(const QImage& image, int top, QRgb ink) {
  std::vector<std::pair<int, int>> runs;
  int blank = 6;
  for (int x = 0; x < image.width(); ++x) {
    if (!Inked(image, QRect(x, top, 1, 12), ink)) {
      ++blank;
      continue;
    }
    if (blank >= 6) runs.push_back({x, x});
    runs.back().second = x;
    blank = 0;
  }
  return runs;
}

TEST_F(GraphTest, CaptionsOnBoundariesThatMeanSomethingNeverOverlapping) {
  const LogTime now = Compose(2026, 12, 22, 12, 0, 0);
  // A week of days: wide bars, every one captioned within its own columns.
  Show({}, 100);
  graph_.SetSeries(Days(7));
  graph_.SetStep(100);
  GraphGeometry g = GraphGeometry::For(610, 155, 7, 100);
  for (int k = 0; k < 7; ++k) {
    EXPECT_TRUE(
        Inked(graph_.Image(), QRect(g.Left(k), g.CaptionTop(), g.barWidth, 12), kInk.rgb()));
    EXPECT_FALSE(
        Inked(graph_.Image(), QRect(g.Left(k) - g.gap, g.CaptionTop(), g.gap, 12), kInk.rgb()));
  }
  EXPECT_FALSE(Inked(graph_.Image(), QRect(0, 0, 610, g.CaptionTop()), kInk.rgb()));
  // Hours from 22:00: narrow bars, captions every few hours counted from midnight, so that
  // every midnight gets one (with its date).
  struct Case {
    const char* name;
    int hours;
  } cases[] = {{"63 hours", 63}, {"183 hours", 183}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Series hours(LayBuckets(RelativeView("", vt::Hours, vt::Hours, c.hours - 1, 0), now),
                 {kVisitsCaption});
    graph_.SetSeries(hours);
    graph_.SetStep(100);
    g = GraphGeometry::For(graph_.width(), 155, c.hours, 100);
    const auto runs = CaptionRuns(graph_.Image(), g.CaptionTop(), kInk.rgb());
    ASSERT_GE(runs.size(), 3u);
    std::vector<int> bars;
    for (const auto& [first, last] : runs) {
      const int centre = (first + last + 1) / 2;
      const int column = (centre - g.gap) / g.Pitch();
      EXPECT_LE(std::abs(centre - (g.Left(column) + g.barWidth / 2)), 2) << column;
      EXPECT_GE(first, 0);
      EXPECT_LT(last, graph_.width());
      bars.push_back(column);
    }
    const int stride = bars[1] - bars[0];
    EXPECT_GT(stride, 1);
    EXPECT_EQ(24 % stride, 0);
    for (int column : bars) {
      EXPECT_EQ(hours.Layout().PeriodOf(column).start.hour % stride, 0) << column;
    }
    for (size_t i = 1; i < bars.size(); ++i) EXPECT_EQ(bars[i] - bars[i - 1], stride) << i;
    // The captions fill the chart: no stretch of two strides without one.
    EXPECT_LE(bars.front(), 2 * stride);
    EXPECT_GE(bars.back(), c.hours - 1 - 2 * stride);
  }
}

// Bars too narrow for their numbers: the newest and the largest keep theirs, in the text colour
// above the top ellipse; the other bars show none.
TEST_F(GraphTest, TheNewestAndLargestBarsKeepTheirNumbers) {
  std::vector<int32_t> values(60, 300);
  values[20] = 1700;  // the largest
  values[59] = 1595;  // the newest
  Show(values, 100);
  const GraphGeometry g = GraphGeometry::For(610, 155, 60, 100);
  ASSERT_FALSE(g.LabelFits(QFontMetrics(TvtGraph::LabelFont()).horizontalAdvance("1595")));
  for (int column : {20, 59}) {
    SCOPED_TRACE(column);
    const BarBox bar = g.Bar(column, values[column], graph_.GetMax());
    EXPECT_TRUE(
        Inked(graph_.Image(), QRect(bar.x1 - 10, 0, g.barWidth + 20, bar.top - 10), kInk.rgb()));
  }
  const BarBox other = g.Bar(40, 300, graph_.GetMax());
  EXPECT_FALSE(
      Inked(graph_.Image(), QRect(other.x1 - 4, 0, g.barWidth + 8, other.top - 10), kInk.rgb()));
}

// A breakdown whose captions are long (agents' whole texts) shows several of them, each cut in
// the middle, rather than only "+N more"; the tooltip names them all, wrapped to a width.
TEST_F(GraphTest, ALegendOfLongCaptionsShowsSeveral) {
  Show({}, 100);
  std::vector<std::string> captions;
  for (int r = 0; r < 4; ++r) {
    captions.push_back(
        "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/32.0.1700.107 Safari/537.36 number " +
        std::to_string(r));
  }
  BucketLayout layout =
      LayBuckets(RelativeView("", vt::Days, vt::Days, 3, 0), Compose(2026, 12, 22, 12, 0, 0));
  Series s(layout, captions);
  for (int r = 0; r < 4; ++r) s.At(r, 0) = r + 1;
  graph_.SetSeries(s);
  graph_.SetStep(100);
  int swatches = 0;
  for (int r = 0; r < 4; ++r) {
    swatches += Inked(graph_.Image(), QRect(0, 0, 610, kLegendHeight), RowColours(r).body.rgb());
  }
  EXPECT_GE(swatches, 2);
  const QString tip = graph_.ToolTipAt({20, 5});
  EXPECT_EQ(tip.count('\n'), 3);
  const QFontMetrics metrics(TvtGraph::LabelFont());
  for (const QString& line : WrapLines(tip, metrics, 200).split('\n')) {
    EXPECT_LE(metrics.horizontalAdvance(line), 200) << line.toStdString();
  }
}

// The boundaries chosen for a stride of columns: the finest kind that keeps them apart.
TEST(CaptionMarksTest, TheFinestMeaningfulBoundaryThatKeepsTheStride) {
  const LogTime now = Compose(2026, 12, 22, 12, 0, 0);
  struct Case {
    const char* name;
    int32_t grouping;
    int32_t units;  // periods before now
    int stride;
    std::vector<std::string> captions;  // the starts captioned, the first few
  } cases[] = {
      {"hours, room for all",
       vt::Hours,
       5,
       1,
       {"2026-12-22 07:00:00", "2026-12-22 08:00:00", "2026-12-22 09:00:00"}},
      {"hours, every 6 from midnight",
       vt::Hours,
       30,
       5,
       {"2026-12-21 06:00:00", "2026-12-21 12:00:00", "2026-12-21 18:00:00"}},
      {"hours, midnights",
       vt::Hours,
       100,
       13,
       {"2026-12-19 00:00:00", "2026-12-20 00:00:00", "2026-12-21 00:00:00"}},
      {"days, Mondays",
       vt::Days,
       30,
       3,
       {"2026-11-23 00:00:00", "2026-11-30 00:00:00", "2026-12-07 00:00:00"}},
      {"days, 1sts", vt::Days, 100, 9, {"2026-10-01 00:00:00", "2026-11-01 00:00:00"}},
      {"weeks holding a 1st",
       vt::Weeks,
       20,
       2,
       {"2026-08-31 00:00:00", "2026-09-28 00:00:00", "2026-10-26 00:00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout layout =
        LayBuckets(RelativeView("", c.grouping, c.grouping, c.units, 0), now);
    const CaptionMarks marks(layout, c.stride);
    std::vector<std::string> captioned;
    int32_t last = -1000;
    for (int32_t k = 0; k < layout.Count(); ++k) {
      if (!marks.Captioned(k)) continue;
      EXPECT_GE(k - last, c.stride) << k;
      last = k;
      if (captioned.size() < c.captions.size()) {
        captioned.push_back(FormatMoment(LogTime::FromSeconds(layout.Start(k))));
      }
    }
    EXPECT_EQ(captioned, c.captions);
  }
}

TEST_F(GraphTest, ToolTipsNameThePeriodAndCount) {
  Show({}, 100);
  Series s = Days(7);
  s.At(0, 5) = 1;
  graph_.SetSeries(s);
  graph_.SetStep(100);
  EXPECT_EQ(graph_.ToolTipAt({8, 100}), "Wed 16 Dec 2026\n3 visits");
  EXPECT_EQ(graph_.ToolTipAt({6 * 86 + 8 - 86 + 40, 20}), "Mon 21 Dec 2026\n1 visit");
  EXPECT_EQ(graph_.ToolTipAt({90, 100}), "");  // a gap
  graph_.SetMode(1);
  EXPECT_EQ(graph_.ToolTipAt({20, 10}), "");  // the headings
  EXPECT_EQ(graph_.ToolTipAt({20, 40 + 15 * 5}), "Mon 21 Dec 2026\n1 visit");
}

TEST_F(GraphTest, ListNamesEachPeriod) {
  Show({}, 100);
  graph_.SetSeries(Days(3));
  graph_.SetMode(1);
  const QImage& image = graph_.Image();
  for (int line = 0; line < 3; ++line) {
    EXPECT_TRUE(Inked(image, QRect(10, 40 + 15 * line, 60, 14), kInk.rgb())) << line;
  }
  EXPECT_EQ(graph_.width(), 210);  // day names leave the counts at x 180
}

TEST_F(GraphTest, LabelsThatWouldRunIntoEachOtherAreLeftOut) {
  Show(std::vector<int32_t>(61, 7), 100);  // pitch 10: one digit fits
  EXPECT_TRUE(Inked(graph_.Image(), QRect(0, 0, 610, 120), kWhite));
  Show(std::vector<int32_t>(61, 70000), 100);  // five digits do not
  const QImage& image = graph_.Image();
  for (int c = 0; c < 61; ++c) {
    // Only the stripes are white; the label would be white right of them.
    ASSERT_FALSE(Inked(image, QRect(10 * c + 6, 0, 3, 40), kWhite)) << c;
  }
}

TEST_F(GraphTest, EllipsesStayWithinTheirBar) {
  struct Case {
    int count, width;
  } cases[] = {{7, 610}, {1, 614}};  // bars of 78 and 494 pixels
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Show(std::vector<int32_t>(c.count, 30), 100, c.width);
    const GraphGeometry g = GraphGeometry::For(c.width, 155, c.count, 100);
    const QImage& image = graph_.Image();
    for (int k = 0; k < c.count; ++k) {
      const int x1 = g.Left(k), x2 = x1 + g.barWidth;
      for (int y = 0; y < image.height(); ++y) {
        ASSERT_EQ(image.pixel(x1 - 1, y), kBackground.rgb()) << "left of bar " << k << " y " << y;
        ASSERT_EQ(image.pixel(x2, y), kBackground.rgb()) << "right of bar " << k << " y " << y;
      }
      // The bottom ellipse still reaches both sides of its box near its middle rows.
      EXPECT_TRUE(Inked(image, QRect(x1, g.baseLine - 3, 1, 6), kBlack)) << k;
      EXPECT_TRUE(Inked(image, QRect(x2 - 1, g.baseLine - 3, 1, 6), kBlack)) << k;
    }
  }
}

TEST_F(GraphTest, HigherRatiosDrawTheSameLayoutAtFinerPixels) {
  Show({30, 37, 5, 0, 12, 20, 8}, 100);
  const QImage one = graph_.Picture(graph_.rect(), 1);
  const QImage two = graph_.Picture(graph_.rect(), 2);
  EXPECT_EQ(one, graph_.Image());
  ASSERT_EQ(two.size(), QSize(1220, 310));
  EXPECT_EQ(two.devicePixelRatio(), 2);
  // Bar 0 of the seven-bar chart, x 8 to 86 and top 54, doubled.
  EXPECT_EQ(two.pixel(15, 200), kBackground.rgb());
  EXPECT_EQ(two.pixel(16, 200), kBlack);
  EXPECT_EQ(two.pixel(171, 200), kBlack);
  EXPECT_EQ(two.pixel(172, 200), kBackground.rgb());
  EXPECT_EQ(two.pixel(50, 200), kBody);
  EXPECT_EQ(two.pixel(50, 260), kBottom);
  EXPECT_EQ(two.pixel(50, 116), kTop);
  EXPECT_EQ(two.pixel(50, 86), kBackground.rgb());
  for (int x : {36, 41, 62, 73})
    EXPECT_EQ(two.pixel(x, 200), kWhite) << x;  // stripes 18..21, 31..37
  // The label's text is drawn at the finer pixels: more white text pixels than at ratio 1.
  const QRect labelOne(20, 40, 60, 14), labelTwo(40, 80, 120, 28);
  int inkOne = 0, inkTwo = 0;
  for (int y = labelOne.top(); y <= labelOne.bottom(); ++y)
    for (int x = labelOne.left(); x <= labelOne.right(); ++x) inkOne += one.pixel(x, y) == kWhite;
  for (int y = labelTwo.top(); y <= labelTwo.bottom(); ++y)
    for (int x = labelTwo.left(); x <= labelTwo.right(); ++x) inkTwo += two.pixel(x, y) == kWhite;
  EXPECT_GT(inkTwo, 2 * inkOne);
  // At 1.5 the picture covers the control in whole device pixels, the bar where it belongs.
  const QImage half = graph_.Picture(graph_.rect(), 1.5);
  ASSERT_EQ(half.size(), QSize(915, 233));
  EXPECT_EQ(half.pixel(37, 150), kBody);              // x 25, y 100
  EXPECT_EQ(half.pixel(10, 150), kBackground.rgb());  // x 7: the gap before bar 0
}

TEST(GraphScroll, LongChartScrollsAndOpensAtTheBucketAsked) {
  QScrollArea area;
  area.resize(614, 159);
  auto* graph = new TvtGraph;
  area.setWidget(graph);
  graph->SetAlign(TvtGraph::Align::Client);
  area.show();
  graph->SetSeries(Days(1000));
  graph->SetStep(100);
  graph->ScrollToBucket(999);  // at once, before any event of the new size is handled
  EXPECT_EQ(area.horizontalScrollBar()->value(), area.horizontalScrollBar()->maximum());
  EXPECT_EQ(graph->width(), GraphGeometry::MinimumWidth(1000));
  const GraphGeometry g = GraphGeometry::For(graph->width(), graph->height(), 1000, 100);
  EXPECT_EQ(g.barWidth, kMinBarWidth);
  graph->ScrollToBucket(999);
  EXPECT_EQ(area.horizontalScrollBar()->value(), area.horizontalScrollBar()->maximum());
  EXPECT_GT(area.horizontalScrollBar()->maximum(), 0);
  // Only the part in sight is drawn, and the last bar is in it.
  QApplication::processEvents();
  graph->repaint();
  EXPECT_EQ(graph->ImageArea().width(), area.viewport()->width());
  EXPECT_EQ(graph->ImageArea().right(), graph->width() - 1);
  graph->ScrollToBucket(0);
  EXPECT_EQ(area.horizontalScrollBar()->value(), 0);
}

TEST(GraphScroll, LongListDrawsOnlyTheLinesInSight) {
  QScrollArea area;
  area.resize(614, 159);
  auto* graph = new TvtGraph;
  area.setWidget(graph);
  area.show();
  graph->SetSeries(Days(100000 / 24 * 24));
  graph->SetMode(1);
  QApplication::processEvents();
  EXPECT_EQ(graph->height(), 15 * (100000 / 24 * 24 + 1) + 55);
  EXPECT_LE(graph->Image().height(), area.viewport()->height());
  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
  QApplication::processEvents();
  graph->repaint();
  EXPECT_EQ(graph->ImageArea().bottom(), graph->height() - 1);
  // The last line, in sight, is drawn.
  const QImage& image = graph->Image();
  const int lastLine = 40 + 15 * (100000 / 24 * 24 - 1) - graph->ImageArea().top();
  bool ink = false;
  for (int y = lastLine; y < lastLine + 14 && y < image.height(); ++y)
    for (int x = 10; x < 80; ++x) ink |= image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace vt
