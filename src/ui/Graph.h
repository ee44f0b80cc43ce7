// The graph control: the rows of a series shown either as a bar chart of shaded cylinders that
// grow with Step (0..100 percent), or as a list of the periods and their counts.
// The control keeps its own copy of the series it shows (SetSeries), so nothing it paints from can
// go away under it. SetSeries does not redraw: callers set the series, then the step or mode, or
// Redraw. Each Redraw renders the part of the control in sight (all of it outside a scroll box)
// into an off-screen image at the screen's device pixel ratio, which paintEvent copies to the
// screen in one piece; paint events reuse it unless the part in sight, the size, the ratio or the
// palette changed.
// A chart of many periods never draws bars narrower than kMinBarWidth: it asks for the width
// that needs (its minimum width), and the scroll box around it scrolls sideways. The list is as
// tall as its lines; only the lines in sight are drawn.
// Colours: the background is the palette's Base, texts its Text; the cylinders and their value
// labels keep their fixed colours. The plain structs below hold the integer layout, so it can be
// checked without painting.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Series.h"

namespace vt {

// One white highlight stripe of a bar: columns [left, right), rows [top, bottom).
struct StripeBox {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// One cylinder: columns [x1, x2), body rows [top, base); the ellipses are 20 rows high and
// centred on top and base; the label image goes to (labelLeft - 1, top - 9).
struct BarBox {
  int x1 = 0;
  int x2 = 0;
  int top = 0;
  int base = 0;
  std::array<StripeBox, 3> stripes{};
};

// The narrowest bar a chart draws; more periods than fit make the chart wider than its box.
inline constexpr int kMinBarWidth = 5;

// The chart layout of n values in a W x H control at a growth step. All arithmetic is integer
// (truncating) except the stripe fractions, as the picture depends on exact pixels.
struct GraphGeometry {
  int count = 0;
  int gap = 0;       // space before the first bar and between bars
  int barWidth = 0;  // may be 0 or less when there are more values than pixels
  int baseLine = 0;  // y of the common base of the cylinders
  int64_t span = 0;  // height given to a value equal to the scale maximum

  // count 0 gives an empty layout (HasBars false); nothing divides by zero.
  static GraphGeometry For(int width, int height, int count, int64_t step);
  // The width at which n values get bars of kMinBarWidth.
  static int MinimumWidth(int count);
  bool HasBars() const { return count > 0 && barWidth > 0; }
  int Pitch() const { return barWidth + gap; }
  int Left(int column) const { return gap + column * (barWidth + gap); }
  // The columns whose bars reach into the x range [left, right): [first, last).
  std::pair<int, int> ColumnsIn(int left, int right) const;
  // The column whose bar covers x, or -1 (a gap, or beyond the bars).
  int ColumnAt(int x) const;
  // The top of a bar of value v on the scale max (> 0), kept within [-limit, +limit] so huge
  // steps or values never reach the painter as overflowing coordinates.
  int Top(int64_t value, int64_t max) const;
  BarBox Bar(int column, int64_t value, int64_t max) const;
  // Left edge of a label of the given text width centred on the bar at x1.
  int LabelLeft(int x1, int textWidth) const { return x1 + barWidth / 2 - textWidth / 2; }
  // A value label of this width fits beside its neighbours' (with its one-pixel shadow).
  bool LabelFits(int textWidth) const { return textWidth + 2 <= Pitch(); }
  // Captions under the bars: every stride-th column gets one, so that captions up to textWidth
  // wide keep 4 pixels apart. Column c's caption starts at CaptionLeft(c, its width) and is drawn
  // only where it lies wholly inside [0, width).
  int CaptionStride(int textWidth) const;
  int CaptionLeft(int column, int textWidth) const { return LabelLeft(Left(column), textWidth); }
  int CaptionTop() const { return baseLine + 11; }
};

// Which buckets get a caption under their bar: those on a boundary that means something, of the
// finest kind whose captions keep at least `stride` columns apart. Hours: every hour, every 2, 3,
// 6 or 12 hours from midnight, midnight (captioned with its date), Mondays, the 1st of a month, of
// a quarter, of a year. Days: every day, Mondays, then the 1sts. Weeks and 28-day months: every
// one, then those that hold a 1st of a month, of a quarter, of a year.
class CaptionMarks {
 public:
  CaptionMarks(const BucketLayout& layout, int stride);
  bool Captioned(int32_t k) const;

  enum class Kind { Any, Hours2, Hours3, Hours6, Hours12, Midnight, Monday, Month, Quarter, Year };
  Kind Chosen() const { return kind_; }

 private:
  const BucketLayout& layout_;
  Kind kind_ = Kind::Any;
};

// The cylinders of one column of a breakdown, stacked from the base line: row r's cylinder
// sits on the one below it, its body spanning that row's count; rows that count 0 in the column
// get none. `rows[i]` is the row each box stands for.
struct StackedColumn {
  std::vector<BarBox> bars;
  std::vector<int32_t> rows;
  int64_t total = 0;
};
StackedColumn StackBars(const GraphGeometry& g, int column, std::span<const int64_t> counts,
                        int64_t max);

// The legend of a breakdown: one line at the top of the chart, a swatch, caption and total per
// row, as many rows as fit the width; the rest are summed up as "+N more".
inline constexpr int kLegendHeight = 16;
// How many of the entries of these widths fit in `width`, leaving room for a "+N more" entry
// of moreWidth when not all do.
int LegendEntriesThatFit(std::span<const int> widths, int moreWidth, int width);

// The text with each line longer than `width` broken at its last space that fits (inside a word
// where none does).
QString WrapLines(const QString& text, const QFontMetrics& metrics, int width);

// The list layout: the period at x 10, each row's counts right-aligned in its own column (the
// first ending at x 180 unless the periods need more room), one line of 15 pixels per bucket
// from y 40.
struct ListGeometry {
  int lines = 0;
  int rows = 1;
  int periodWidth = 0;  // the widest period name
  int countWidth = 0;   // the widest count column (heading or number)

  int CountRight(int row) const;
  int Width() const { return CountRight(rows - 1) + 30; }
  int64_t Height() const { return int64_t{15} * lines + 55; }
  int64_t LineTop(int line) const { return 40 + int64_t{15} * line; }
  // The lines that reach into the y range [top, bottom): [first, last).
  std::pair<int, int> LinesIn(int64_t top, int64_t bottom) const;
};

// The scale maximum: the smallest multiple of the leading power of ten of the largest value that
// lies above it (0 -> 10, 37 -> 40, 100 -> 200). Always positive.
int64_t ScaleMax(std::span<const int64_t> values);

// The fills of one row's cylinders: the first row's are the design's greens; later rows (a
// breakdown) turn the hue so that they stay apart.
struct BarColours {
  QColor body, bottom, top;
};
BarColours RowColours(int row);

class TvtGraph : public QWidget {
  Q_OBJECT
 public:
  enum class Align { None, Client };

  explicit TvtGraph(QWidget* parent = nullptr);

  // Takes the series to show and sizes the control for it; draws nothing by itself.
  // The series shown and, for a view that compares, the previous span's series: the chart draws
  // its values as outlines behind the bars, the list adds previous, change and change in percent.
  void SetSeries(Series series, std::optional<Series> previous = std::nullopt);
  const Series& GetSeries() const { return series_; }
  const std::optional<Series>& GetPrevious() const { return previous_; }
  // A count as this chart writes it (bytes in kB, MB, GB).
  QString ValueText(int64_t value) const;

  int32_t Step() const { return step_; }
  int32_t Mode() const { return mode_; }
  void Redraw();
  void SetStep(long value);
  void SetMode(int value);
  // Client: the control fills its parent (inside a QScrollArea through widgetResizable);
  // None: it keeps its own size. Draws nothing by itself.
  void SetAlign(Align a);
  Align GetAlign() const { return align_; }
  int64_t GetMax() const { return max_; }
  // The last rendered picture, of the part of the control in sight, and where that part lies.
  const QImage& Image() const { return image_; }
  QRect ImageArea() const { return imageArea_; }
  // The given part of the control drawn afresh at a device pixel ratio (for export and checks).
  QImage Picture(const QRect& area, qreal ratio) const;
  // The part of the control a scroll box around it shows; all of it without one.
  QRect AreaInSight() const;
  // Scrolls the box around the control so that bucket k is in sight (chart mode).
  void ScrollToBucket(int32_t k);
  // The tooltip at a point of the control: the bar's or line's period and counts, or nothing.
  QString ToolTipAt(const QPoint& point) const;

  // The face of the numbers on the bars: small, crisp (no antialiasing), digits fit 12 pixels.
  static QFont LabelFont();
  // The list's faces: bold 14 pt headings and regular 10 pt numbers.
  static QFont ListFont(bool heading);

  QSize sizeHint() const override { return {610, 155}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  GraphGeometry Chart() const;
  ListGeometry List() const;
  void DrawChart(QPainter& p, const QRect& area, qreal ratio) const;
  void DrawCaptions(QPainter& p, const GraphGeometry& g, int first, int last) const;
  // `raised` are the kept labels drawn above their bars: a bar's own label that would meet one
  // is left out.
  void DrawBar(QPainter& p, QImage& label, const QFontMetrics& metrics, const GraphGeometry& g,
               const BarBox& bar, const BarColours& colours, int64_t value, bool labelled,
               std::span<const QRect> raised) const;
  // A kept label: the newest bucket's and the largest's numbers show also where they do not fit
  // on their bar, above its top ellipse.
  struct RaisedLabel {
    int32_t column = 0;
    QString text;
    QRect box;
  };
  std::vector<RaisedLabel> RaisedLabels(const GraphGeometry& g) const;
  int64_t ColumnTotal(int32_t column) const;
  // The previous span's value in the column's place (all its rows together); 0 without one.
  int64_t PreviousColumn(int32_t column) const;
  // Count columns of the list: the rows, their total when there are several, and with a
  // comparison the previous value, the change and the change in percent.
  int ListColumns() const;
  void DrawOutlines(QPainter& p, const GraphGeometry& g, int first, int last) const;
  void DrawListLine(QPainter& p, const ListGeometry& list, int y, const QString& name,
                    const std::vector<int64_t>& counts, std::optional<int64_t> previous,
                    std::optional<int64_t> whole) const;
  void DrawList(QPainter& p, const QRect& area) const;
  void DrawStacked(QPainter& p, QImage& label, const QFontMetrics& metrics, const GraphGeometry& g,
                   int first, int last, std::span<const QRect> raised) const;
  void DrawLegend(QPainter& p, const QRect& area) const;
  int64_t RowTotal(int32_t row) const;
  void FollowParent();
  void FitToSeries();

  Series series_;
  std::optional<Series> previous_;
  int64_t max_ = 10;
  int captionWidth_ = 0;  // the widest caption under the bars
  int periodWidth_ = 0;   // the widest period name in the list
  int32_t step_ = 0;
  int32_t mode_ = 0;
  Align align_ = Align::None;
  bool stale_ = true;
  QImage image_;
  QRect imageArea_;
};

}  // namespace vt
