// The graph control: layout arithmetic, the off-screen rendering of chart and list, and the
// following of the parent's size when aligned to it.
#include "Graph.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <limits>

namespace vt {
namespace {

const QColor kBody(34, 123, 101);
const QColor kBottom(4, 93, 71);
const QColor kTop(64, 153, 131);

struct StripeSpec {
  double from;
  double to;
  int below;  // rows past the base line, so the stripe ends on the bottom ellipse's curve
};
constexpr std::array<StripeSpec, 3> kStripes{{{0.14, 0.17, 6}, {0.30, 0.38, 9}, {0.49, 0.52, 10}}};

constexpr int kLabelWidth = 30;
constexpr int kLabelHeight = 12;
// Bars beyond this distance from the picture are invisible; keeping them there avoids
// overflowing painter coordinates for huge steps or values.
constexpr int kOffPicture = 64;
// Tallest list the control sizes itself to; the raster painter's coordinates stop near here.
constexpr int64_t kTallestList = 32767;

// Rectangle with a one-pixel outline inside its box; right and bottom edges exclusive.
void OutlinedRect(QPainter& p, QRect box, const QColor& pen, const QColor& brush) {
  box = box.normalized();
  if (box.isEmpty()) return;
  p.fillRect(box, pen);
  p.fillRect(box.adjusted(1, 1, -1, -1), brush);
}

// Ellipse filling its box; right and bottom edges exclusive.
void OutlinedEllipse(QPainter& p, QRect box, const QColor& pen, const QColor& brush) {
  box = box.normalized();
  if (box.isEmpty()) return;
  p.setPen(QPen(pen, 0));
  p.setBrush(brush);
  p.drawEllipse(box.adjusted(0, 0, -1, -1));
}

// Boxes from (left, top, right, bottom) with exclusive right and bottom edges.
QRect Box(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void DrawTextAt(QPainter& p, int x, int y, const QString& text) {
  p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

// Fills the label image white and writes the number on it in black at the top-left of its cell.
void PaintLabel(QImage& label, const QString& text) {
  label.fill(Qt::white);
  QPainter p(&label);
  p.setFont(TvtGraph::LabelFont());
  p.setPen(Qt::black);
  DrawTextAt(p, 0, 0, text);
}

}  // namespace

GraphGeometry GraphGeometry::For(int width, int height, int count, int64_t step) {
  GraphGeometry g;
  if (count <= 0) return g;
  g.count = count;
  g.gap = 60 / count;
  g.barWidth = static_cast<int>((width - int64_t{g.gap} * (int64_t{count} + 1)) / count);
  g.baseLine = height - 30;
  g.span = int64_t{height - 60} * step / 100;
  return g;
}

int GraphGeometry::Top(int64_t value, int64_t max) const {
  const int64_t lowest = int64_t{baseLine} + 30 + kOffPicture;
  int64_t product = 0;
  if (__builtin_mul_overflow(value, span, &product)) {
    return (value < 0) == (span < 0) ? -kOffPicture : static_cast<int>(lowest);
  }
  return static_cast<int>(std::clamp<int64_t>(baseLine - product / max, -kOffPicture, lowest));
}

BarBox GraphGeometry::Bar(int column, int64_t value, int64_t max) const {
  BarBox bar;
  bar.x1 = Left(column);
  bar.x2 = bar.x1 + barWidth;
  bar.top = Top(value, max);
  bar.base = baseLine;
  for (size_t i = 0; i < kStripes.size(); ++i) {
    const StripeSpec& s = kStripes[i];
    bar.stripes[i] = {static_cast<int>(bar.x1 + s.from * barWidth),
                      static_cast<int>(bar.x1 + s.to * barWidth), bar.top, baseLine + s.below};
  }
  return bar;
}

int ScaleMax(std::span<const int32_t> values) {
  int64_t m = 0;
  for (int32_t v : values) m = std::max<int64_t>(m, v);
  int64_t unit = 10;
  if (m > 0) {
    unit = 1;
    while (unit * 10 <= m) unit *= 10;
  }
  const int64_t max = (m + unit) / unit * unit;
  return static_cast<int>(std::min<int64_t>(max, std::numeric_limits<int>::max()));
}

TvtGraph::TvtGraph(QWidget* parent) : QWidget(parent) {}

QFont TvtGraph::LabelFont() {
  static const QFont font = [] {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
  }();
  return font;
}

QFont TvtGraph::ListFont(bool heading) {
  QFont font;
  // The condensed face keeps the bold "Time Period" clear of "Visits" at x 140.
  font.setFamilies({QStringLiteral("RussellSquare"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(heading ? 14 : 10);
  font.setBold(heading);
  return font;
}

void TvtGraph::Redraw() {
  if (mode_ == 1) {
    const int64_t height = int64_t{15} * series_.Buckets() + 55;
    resize(210, static_cast<int>(std::clamp<int64_t>(height, 0, kTallestList)));
  }
  Render();
  repaint();
}

void TvtGraph::SetStep(long value) {
  step_ = static_cast<int32_t>(value);
  Redraw();
}

void TvtGraph::SetMode(int value) {
  mode_ = value;
  Redraw();
}

void TvtGraph::SetAlign(Align a) {
  align_ = a;
  FollowParent();
}

void TvtGraph::Render() {
  stale_ = false;
  image_ = QImage(size(), QImage::Format_RGB32);
  if (image_.isNull()) return;
  image_.fill(palette().color(QPalette::Base));
  if (mode_ == 0) {
    DrawChart(image_);
  } else {
    DrawList(image_);
  }
}

void TvtGraph::DrawChart(QImage& target) const {
  const int32_t buckets = series_.Buckets();
  const GraphGeometry g = GraphGeometry::For(target.width(), target.height(), buckets, step_);
  // No values gives no layout: the background alone, rather than a division by zero.
  if (!g.HasBars() || series_.Rows() <= 0) return;
  const int max = GetMax();
  QPainter p(&target);
  QImage label(kLabelWidth, kLabelHeight, QImage::Format_RGB32);
  const QFontMetrics metrics(LabelFont());
  for (int32_t r = 0; r < series_.Rows(); ++r) {
    for (int32_t c = 0; c < buckets; ++c) {
      const int32_t v = series_.At(r, c);
      DrawBar(p, label, metrics, g.Bar(c, v, max), v);
    }
  }
}

void TvtGraph::DrawBar(QPainter& p, QImage& label, const QFontMetrics& metrics, const BarBox& bar,
                       int32_t value) const {
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  OutlinedRect(p, Box(bar.x1, bar.top, bar.x2, bar.base), Qt::black, kBody);
  OutlinedEllipse(p, Box(bar.x1, bar.base - 10, bar.x2, bar.base + 10), Qt::black, kBottom);
  for (const StripeBox& s : bar.stripes) {
    p.fillRect(Box(s.left, s.top, s.right, s.bottom).normalized(), Qt::white);
  }
  OutlinedEllipse(p, Box(bar.x1, bar.top - 10, bar.x2, bar.top + 10), Qt::black, kTop);

  const QString text = QString::number(value);
  const int width = metrics.horizontalAdvance(text);
  const int left = bar.x1 + (bar.x2 - bar.x1) / 2 - width / 2;
  // Black text ANDed twice gives the shadow; white text ORed on top gives the number.
  PaintLabel(label, text);
  p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  p.drawImage(left, bar.top - 8, label);
  p.drawImage(left - 1, bar.top - 9, label);
  label.invertPixels();  // the same text, white on black: the glyphs are not antialiased
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  p.drawImage(left - 1, bar.top - 9, label);
}

void TvtGraph::DrawList(QImage& target) const {
  QPainter p(&target);
  p.setPen(palette().color(QPalette::Text));
  p.setFont(ListFont(true));
  DrawTextAt(p, 10, 10, QStringLiteral("Time Period"));
  DrawTextAt(p, 140, 10, QStringLiteral("Visits"));
  p.setFont(ListFont(false));
  const int lines = std::min<int64_t>(series_.Buckets(), (target.height() - 40) / 15 + 1);
  for (int32_t r = 0; r < series_.Rows(); ++r) {
    for (int32_t c = 0; c < lines; ++c) {
      const QString text = QString::number(series_.At(r, c));
      DrawTextAt(p, 180 - p.fontMetrics().horizontalAdvance(text), 40 + 15 * c, text);
    }
  }
}

void TvtGraph::paintEvent(QPaintEvent*) {
  if (stale_ || image_.size() != size()) Render();
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

void TvtGraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) stale_ = true;
  if (event->type() == QEvent::ParentChange) FollowParent();
  QWidget::changeEvent(event);
}

bool TvtGraph::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && align_ == Align::Client) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void TvtGraph::FollowParent() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const bool client = align_ == Align::Client;
  auto* area = qobject_cast<QScrollArea*>(parent->parentWidget());
  if (area && area->widget() == this) {
    area->setWidgetResizable(client);
    return;
  }
  parent->removeEventFilter(this);
  if (!client) return;
  parent->installEventFilter(this);
  setGeometry(parent->rect());
}

}  // namespace vt
