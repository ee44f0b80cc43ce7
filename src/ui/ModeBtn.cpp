// The mode button: drawing of the chosen picture, pressed or released, and the mouse rules that
// turn a left press and a release inside into one click.
#include "ModeBtn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vt {
namespace {

QPoint PixelOf(const QMouseEvent* event) {
  const QPointF p = event->position();
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

}  // namespace

TModeButton::TModeButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void TModeButton::SetGlyph(const QImage* image) {
  if (!image) return;
  maker_ = nullptr;
  glyph_ = image->copy();
  update();
}

void TModeButton::SetGlyphMaker(GlyphMaker maker) {
  maker_ = std::move(maker);
  if (maker_) glyph_ = maker_(devicePixelRatioF());
  update();
}

void TModeButton::SetGlyphNum(int n) {
  glyphNum_ = n;
  DrawGlyph();
}

void TModeButton::SetCurrentGlyph(int k) {
  currentGlyph_ = k;
  DrawGlyph();
}

void TModeButton::SetDown(bool d) {
  down_ = d;
  DrawGlyph();
}

QSize TModeButton::sizeHint() const {
  if (glyphNum_ < 1 || glyph_.isNull()) return {0, 0};
  const QSizeF size = glyph_.deviceIndependentSize();
  return {static_cast<int>(size.width()) / glyphNum_, static_cast<int>(size.height())};
}

// Owners expect a written value to show at once, so the button repaints synchronously.
void TModeButton::DrawGlyph() {
  if (isVisible()) repaint();
}

void TModeButton::paintEvent(QPaintEvent*) {
  if (maker_ && glyph_.devicePixelRatio() != devicePixelRatioF()) {
    glyph_ = maker_(devicePixelRatioF());
  }
  QPainter p(this);
  PaintGlyph(p);
  if (hasFocus()) PaintFocusRing(p);
}

// A ring in the desktop's highlight colour just inside the edge, with a thin dark line inside it
// so that it reads on the green faces in light and dark themes alike.
void TModeButton::PaintFocusRing(QPainter& p) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  p.setPen(QPen(QColor(0, 0, 0, 140), 1));
  p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
  p.restore();
}

void TModeButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    emit clicked();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TModeButton::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TModeButton::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TModeButton::PaintGlyph(QPainter& p) {
  const int d = down_ ? 1 : 0;
  if (down_) {
    p.fillRect(0, 0, 1, height(), Qt::black);
    p.fillRect(0, 0, width(), 1, Qt::black);
  }
  // A strip of no pictures, or a picture number outside it, shows no picture at all.
  if (glyph_.isNull() || glyphNum_ < 1 || currentGlyph_ < 1 || currentGlyph_ > glyphNum_) return;
  // Slices and the pressed shift are in device-independent pixels; the source is in the strip's.
  const qreal ratio = glyph_.devicePixelRatio();
  const int slice = static_cast<int>(glyph_.deviceIndependentSize().width()) / glyphNum_;
  const int height = static_cast<int>(glyph_.deviceIndependentSize().height());
  if (slice <= d) return;
  const QRectF target(d, d, slice - d, height - d);
  const QRectF source(slice * (currentGlyph_ - 1) * ratio, 0, (slice - d) * ratio,
                      (height - d) * ratio);
  p.drawImage(target, isEnabled() ? glyph_ : Greyed(glyph_), source);
}

// A disabled button's picture: grey, and faded halfway to nothing, as disabled controls look.
QImage TModeButton::Greyed(const QImage& picture) {
  QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const int g = 96 + qGray(line[x]) / 2;
      line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
    }
  }
  return grey;
}

void TModeButton::mousePressEvent(QMouseEvent* event) {
  // Accepted, so the moves and the release that follow come back here even outside the button.
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (!down_) SetDown(true);
  tracking_ = true;
}

void TModeButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!tracking_) return;
  const QPoint at = PixelOf(event);
  const bool inside = at.x() >= 0 && at.x() <= width() && at.y() >= 0 && at.y() <= height();
  if (inside && !down_) SetDown(true);
  if (!inside && down_) SetDown(false);
}

void TModeButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (down_) SetDown(false);
  if (!tracking_) return;
  tracking_ = false;
  // Unlike a move, a release on the right or bottom edge counts as outside.
  const QPoint at = PixelOf(event);
  if (at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() < height()) Click();
}

void TModeButton::Click() {
  emit clicked();
  tracking_ = false;
}

}  // namespace vt
