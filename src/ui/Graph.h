// The graph control: one row (or several overlaid rows) of counts shown either as a bar chart of
// shaded cylinders that grow with Step (0..100 percent), or as a plain list of the numbers.
// The control keeps its own copy of the series it shows (SetSeries), so nothing it paints from can
// go away under it. Every Redraw renders the whole picture into an off-screen image that
// paintEvent copies to the screen in one piece; paint events reuse it unless the size or palette
// changed. SetSeries does not redraw: callers set the series, then the step or mode, or Redraw.
// Colours: the background is the palette's Base, the list's text its Text.
// GraphGeometry holds the chart's integer layout so it can be checked without painting.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>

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
  bool HasBars() const { return count > 0 && barWidth > 0; }
  int Left(int column) const { return gap + column * (barWidth + gap); }
  // The top of a bar of value v on the scale max (> 0), kept within [-limit, +limit] so huge
  // steps or values never reach the painter as overflowing coordinates.
  int Top(int64_t value, int64_t max) const;
  BarBox Bar(int column, int64_t value, int64_t max) const;
  // Left edge of a label of the given text width centred on the bar at x1.
  int LabelLeft(int x1, int textWidth) const { return x1 + barWidth / 2 - textWidth / 2; }
};

// The scale maximum: the smallest multiple of the leading power of ten of the largest value that
// lies above it (0 -> 10, 37 -> 40, 100 -> 200). Always positive.
int ScaleMax(std::span<const int32_t> values);

class TvtGraph : public QWidget {
  Q_OBJECT
 public:
  enum class Align { None, Client };

  explicit TvtGraph(QWidget* parent = nullptr);

  void SetSeries(Series series) { series_ = std::move(series); }
  const Series& GetSeries() const { return series_; }
  int32_t Step() const { return step_; }
  int32_t Mode() const { return mode_; }
  void Redraw();
  void SetStep(long value);
  void SetMode(int value);
  // Client: the control fills its parent (inside a QScrollArea through widgetResizable);
  // None: it keeps its own size. Draws nothing by itself.
  void SetAlign(Align a);
  Align GetAlign() const { return align_; }
  int GetMax() const { return ScaleMax(series_.Counts()); }
  const QImage& Image() const { return image_; }

  // The face of the numbers on the bars: small, crisp (no antialiasing), digits fit 12 pixels.
  static QFont LabelFont();
  // The list's faces: bold 14 pt headings and regular 10 pt numbers.
  static QFont ListFont(bool heading);

  QSize sizeHint() const override { return {610, 155}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void DrawChart(QImage& target) const;
  void DrawBar(QPainter& p, QImage& label, const QFontMetrics& metrics, const BarBox& bar,
               int32_t value) const;
  void DrawList(QImage& target) const;
  void FollowParent();

  Series series_;
  int32_t step_ = 0;
  int32_t mode_ = 0;
  Align align_ = Align::None;
  bool stale_ = true;
  QImage image_;
};

}  // namespace vt
