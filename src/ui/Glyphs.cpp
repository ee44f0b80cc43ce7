// The button pictures, painted with antialiasing onto transparent images: a rounded tile in the
// chart's green with a light symbol and, where the button needs one, a caption.
#include "Glyphs.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <functional>
#include <vector>

namespace vt::glyphs {
namespace {

const QColor kTileTop(58, 140, 120);
const QColor kTileBottom(27, 88, 74);
const QColor kTileEdge(14, 52, 43);
// An alpha of 70 out of 255 lets the tile's gradient show through the line.
const QColor kTileShine(255, 255, 255, 70);
const QColor kInk(246, 250, 248);

using Painting = std::function<void(QPainter&, const QRectF&)>;

// A transparent picture of the given size in device-independent pixels, at the pixel ratio.
QImage Blank(int width, int height, qreal ratio) {
  // At ratio 2 an 80 by 20 picture gets 160 by 40 pixels. Because the image knows its ratio, the
  // painting code keeps using the 80 by 20 coordinates.
  QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so it must be filled before anything is painted.
  image.fill(Qt::transparent);
  return image;
}

// The tile fills the cell less half a pixel, so its outline lands on whole pixels.
void DrawTile(QPainter& p, const QRectF& cell) {
  const QRectF tile = cell.adjusted(0.5, 0.5, -0.5, -0.5);
  // A quarter of the short side, at most 5: an 80 by 20 tile has a short side of 19 and gets 4.75,
  // while a 25 by 25 tile would get 6 and is held to 5.
  const qreal radius = std::min<qreal>(5.0, std::min(tile.width(), tile.height()) / 4);
  QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
  fill.setColorAt(0, kTileTop);
  fill.setColorAt(1, kTileBottom);
  p.setPen(QPen(kTileEdge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(tile, radius, radius);
  p.setPen(QPen(kTileShine, 1));
  // The shine starts and ends one radius in, which keeps it off the rounded corners.
  p.drawLine(QPointF(tile.left() + radius, tile.top() + 1),
             QPointF(tile.right() - radius, tile.top() + 1));
}

// A strip of equally wide tiles, one painting each.
QImage Strip(int cellWidth, int height, const std::vector<Painting>& paintings, qreal ratio) {
  QImage image = Blank(cellWidth * static_cast<int>(paintings.size()), height, ratio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < paintings.size(); ++i) {
    // Cells are given in the coordinates of the whole strip, so a painting has to place everything
    // relative to its cell and not to zero.
    const QRectF cell(cellWidth * static_cast<qreal>(i), 0, cellWidth, height);
    DrawTile(p, cell);
    // Paintings change pen, brush and even the transform; restoring keeps that out of the next
    // tile.
    p.save();
    paintings[i](p, cell);
    p.restore();
  }
  return image;
}

QImage Single(int width, int height, const Painting& painting, qreal ratio) {
  return Strip(width, height, {painting}, ratio);
}

QFont CaptionFont(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // The size is in device-independent pixels, so captions grow with the picture at higher ratios.
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

void Fill(QPainter& p, const QPolygonF& shape) {
  // This leaves the painter without a pen, so code that strokes or writes after Fill must set one
  // again.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPolygon(shape);
}

QPen Stroke(qreal width) {
  // Round caps reach half the pen's width beyond both ends of a line, 1.2 for a width of 2.4.
  return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A filled triangle pointing left (dir -1) or right (+1) with its tip at (tipX, y).
QPolygonF Wedge(qreal tipX, qreal y, qreal length, qreal halfHeight, int dir) {
  // With the tip at 10, a length of 5 and dir +1 the back lies at 5, so the triangle points right.
  const qreal back = tipX - dir * length;
  return QPolygonF(
      {QPointF(tipX, y), QPointF(back, y - halfHeight), QPointF(back, y + halfHeight)});
}

// A filled triangle pointing up (dir -1) or down (+1) with its tip at (x, tipY).
QPolygonF Spike(qreal x, qreal tipY, qreal length, qreal halfWidth, int dir) {
  // As y grows downwards, dir +1 puts the back above the tip.
  const qreal back = tipY - dir * length;
  return QPolygonF({QPointF(x, tipY), QPointF(x - halfWidth, back), QPointF(x + halfWidth, back)});
}

// Icon at the left of a wide tile, caption centred in the rest.
Painting Captioned(const QString& caption, const Painting& icon) {
  // Caption and icon are captured by value because the returned painting outlives the arguments.
  return [caption, icon](QPainter& p, const QRectF& cell) {
    // In an 80 by 20 cell the icon box is 14 by 14 at (4, 3), and the caption gets x 20 to 74,
    // which leaves 6 pixels at the right.
    const QRectF iconBox(cell.left() + 4, cell.top() + 3, cell.height() - 6, cell.height() - 6);
    icon(p, iconBox);
    // The pen is set after the icon, which may have left the painter with another pen or none.
    p.setPen(kInk);
    p.setFont(CaptionFont(11));
    const QRectF textBox(iconBox.right() + 2, cell.top(), cell.right() - iconBox.right() - 8,
                         cell.height());
    p.drawText(textBox, Qt::AlignCenter, caption);
  };
}

void PlusIcon(QPainter& p, const QRectF& box) {
  p.setPen(Stroke(2.4));
  const QPointF c = box.center();
  const qreal r = box.width() / 2 - 1;
  p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
}

void PencilIcon(QPainter& p, const QRectF& box) {
  const QPointF tip(box.left() + 1, box.bottom() - 1);
  const QPointF end(box.right() - 1, box.top() + 1);
  p.setPen(QPen(kInk, 3.2, Qt::SolidLine, Qt::FlatCap));
  // The shaft starts a little up and right of the tip, and the filled triangle closes the distance
  // to the point.
  p.drawLine(tip + QPointF(2.5, -2.5), end);
  Fill(p, QPolygonF({tip, tip + QPointF(0.6, -4.2), tip + QPointF(4.2, -0.6)}));
}

void CrossIcon(QPainter& p, const QRectF& box) {
  p.setPen(Stroke(2.4));
  const QRectF b = box.adjusted(2, 2, -2, -2);
  p.drawLine(b.topLeft(), b.bottomRight());
  p.drawLine(b.topRight(), b.bottomLeft());
}

// Two arcs chasing each other round the centre, each ending in an arrowhead.
void RefreshIcon(QPainter& p, const QRectF& cell) {
  const QPointF c = cell.center();
  const qreal r = cell.width() * 0.28;
  const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
  p.setPen(QPen(kInk, cell.width() * 0.085, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  for (int half = 0; half < 2; ++half) {
    // The arcs start at 110 and 290 degrees and span 125 each, so a gap of 55 degrees after each
    // arc leaves room for its arrowhead. drawArc() counts in sixteenths of a degree, hence the
    // factor 16.
    const qreal startDeg = 110 + 180 * half;
    p.drawArc(ring, static_cast<int>(startDeg * 16), 125 * 16);
    // Arrowhead at the arc's end, pointing along the counter-clockwise motion.
    const qreal endRad = qDegreesToRadians(startDeg + 125);
    // The sine is subtracted because angles run counter-clockwise while y grows downwards.
    const QPointF at(c.x() + r * std::cos(endRad), c.y() - r * std::sin(endRad));
    const QPointF along(-std::sin(endRad), -std::cos(endRad));
    const QPointF out(std::cos(endRad), -std::sin(endRad));
    const qreal size = cell.width() * 0.13;
    Fill(p, QPolygonF({at + along * size * 1.3, at + out * size, at - out * size}));
    // Fill has removed the pen and set a brush, so both are put back for the second arc.
    p.setPen(QPen(kInk, cell.width() * 0.085, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
  }
}

// Navigation: the span as a short bar in the middle with arrows showing how it moves.
void ShiftIcon(QPainter& p, const QRectF& cell) {
  const QPointF c = cell.center();
  p.setPen(Stroke(2));
  p.drawLine(QPointF(c.x() - 6, c.y() - 3), QPointF(c.x() + 5, c.y() - 3));
  p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 6, c.y() + 3));
  // The wedge reaches back from x + 9 to x + 4, one pixel over the bar's end at x + 5, so no gap
  // shows between them. The lower bar mirrors this.
  Fill(p, Wedge(c.x() + 9, c.y() - 3, 5, 3.5, +1));
  Fill(p, Wedge(c.x() - 9, c.y() + 3, 5, 3.5, -1));
}

void ExpandIcon(QPainter& p, const QRectF& cell) {
  const QPointF c = cell.center();
  p.setPen(Stroke(2));
  p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
  // The tips point away from the centre line, with the backs 3 pixels from it on either side.
  Fill(p, Wedge(c.x() - 9, c.y(), 6, 5, -1));
  Fill(p, Wedge(c.x() + 9, c.y(), 6, 5, +1));
}

void ContractIcon(QPainter& p, const QRectF& cell) {
  const QPointF c = cell.center();
  p.setPen(Stroke(2));
  p.drawLine(QPointF(c.x() - 9, c.y() - 6), QPointF(c.x() - 9, c.y() + 6));
  p.drawLine(QPointF(c.x() + 9, c.y() - 6), QPointF(c.x() + 9, c.y() + 6));
  // The tips face each other 3 pixels apart, with the backs towards the outer lines.
  Fill(p, Wedge(c.x() - 1.5, c.y(), 6, 5, +1));
  Fill(p, Wedge(c.x() + 1.5, c.y(), 6, 5, -1));
}

// One or two wedges pointing left (dir -1) or right (+1), centred in the tile.
Painting Wedges(int count, int dir) {
  return [count, dir](QPainter& p, const QRectF& cell) {
    const qreal length = 9;
    const qreal total = length * count;
    const QPointF c = cell.center();
    for (int i = 0; i < count; ++i) {
      // The first tip lies half the total length from the centre and the next one a wedge further
      // back. Two wedges to the right have tips at +9 and 0 and together cover -9 to +9.
      const qreal tip = c.x() + dir * (total / 2 - i * length);
      Fill(p, Wedge(tip, c.y(), length, 7, dir));
    }
  };
}

Painting Spikes(int dir) {
  return [dir](QPainter& p, const QRectF& cell) {
    const QPointF c = cell.center();
    // The tip is 7 from the centre and the back 6 on the other side, so the spike sits nearly
    // centred.
    Fill(p, Spike(c.x(), c.y() + dir * 7, 13, 8, dir));
  };
}

// Chart picture: three cylinders of rising height.
void ChartIcon(QPainter& p, const QRectF& box) {
  // The 2 pixels below the base hold the lower half of the bottom ellipse, which is 4 high.
  const qreal base = box.bottom() - 2;
  const qreal width = box.width() / 4;
  const qreal heights[] = {0.45, 0.75, 0.6};
  for (int i = 0; i < 3; ++i) {
    // Columns are a quarter of the box wide with gaps of half a column: three quarters and two
    // eighths fill the width exactly.
    const qreal left = box.left() + i * (width + width / 2);
    const qreal top = base - heights[i] * (box.height() - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(left, top, width, base - top));
    p.drawEllipse(QRectF(left, base - 2, width, 4));
    // The lighter lid is drawn last so that it covers the upper edge of the body.
    p.setBrush(QColor(200, 230, 220));
    p.drawEllipse(QRectF(left, top - 2, width, 4));
  }
}

// List picture: a heading line and right-aligned number lines.
void ListIcon(QPainter& p, const QRectF& box) {
  p.setPen(Stroke(2.6));
  p.drawLine(QPointF(box.left() + 1, box.top() + 3), QPointF(box.right() - 1, box.top() + 3));
  p.setPen(Stroke(1.8));
  const qreal lengths[] = {0.5, 0.7, 0.35, 0.6};
  for (int i = 0; i < 4; ++i) {
    // The lines lie 9, 14.5, 20 and 25.5 below the top. These are fixed distances, and they fit
    // the 27 pixel high box that GraphText's 41 pixel tiles give.
    const qreal y = box.top() + 9 + i * 5.5;
    p.drawLine(QPointF(box.right() - 1 - lengths[i] * (box.width() - 2), y),
               QPointF(box.right() - 1, y));
  }
}

// Summary picture: a share circle with one slice taken out.
void SummaryIcon(QPainter& p, const QRectF& box) {
  const qreal d = std::min(box.width(), box.height()) - 4;
  const QRectF circle(box.left() + 1, box.top() + 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPie(circle, 90 * 16, 270 * 16);
  p.setBrush(QColor(200, 230, 220));
  p.drawPie(circle.translated(1.5, -1.5), 0, 90 * 16);
}

Painting IconWithCaption(const QString& caption, const Painting& icon) {
  return [caption, icon](QPainter& p, const QRectF& cell) {
    const QRectF iconBox(cell.left() + 9, cell.top() + 7, 26, cell.height() - 14);
    icon(p, iconBox);
    p.setPen(kInk);
    const QRectF room(iconBox.right() + 4, cell.top(), cell.right() - iconBox.right() - 6,
                      cell.height());
    // A longer caption (or a wider face) gets a smaller size, down to 9 pixels, to fit its room.
    for (int size = 13; size >= 9; --size) {
      p.setFont(CaptionFont(size));
      if (p.fontMetrics().horizontalAdvance(caption) <= room.width()) break;
    }
    p.drawText(room, Qt::AlignCenter, caption);
  };
}

void LogoPainting(QPainter& p, const QRectF& cell) {
  // Name along the tile, read bottom to top, above a small growing chart.
  p.translate(cell.center().x(), cell.top() + 34);
  // After the turn the 60 pixel long text box stands upright round the point 34 below the top, so
  // it covers 4 to 64.
  p.rotate(-90);
  p.setPen(kInk);
  p.setFont(CaptionFont(13));
  p.drawText(QRectF(-30, -10, 60, 20), Qt::AlignCenter, QStringLiteral("Vantrel"));
  // Without dropping the shift and the turn, the bars below would be drawn sideways and out of
  // place.
  p.resetTransform();
  // The offsets suit Logo's 33 by 89 cell: the bars end at x 28, and the tallest begins at 83 - 16
  // = 67, just below the name.
  const qreal heights[] = {6, 11, 16};
  for (int i = 0; i < 3; ++i) {
    const qreal left = cell.left() + 6 + i * 8;
    const qreal base = cell.bottom() - 6;
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(left, base - heights[i], 6, heights[i]));
  }
}

}  // namespace

QImage Refresh(qreal ratio) {
  return Single(72, 72, RefreshIcon, ratio);
}
QImage NewView(qreal ratio) {
  return Single(80, 20, Captioned(QCoreApplication::translate("vt::glyphs", "New"), PlusIcon),
                ratio);
}
QImage EditView(qreal ratio) {
  return Single(80, 20, Captioned(QCoreApplication::translate("vt::glyphs", "Edit"), PencilIcon),
                ratio);
}
QImage DeleteView(qreal ratio) {
  return Single(80, 20, Captioned(QCoreApplication::translate("vt::glyphs", "Delete"), CrossIcon),
                ratio);
}
QImage NavMode(qreal ratio) {
  return Strip(25, 25, {ShiftIcon, ExpandIcon, ContractIcon}, ratio);
}
QImage BigLeft(qreal ratio) {
  return Single(41, 25, Wedges(2, -1), ratio);
}
QImage BigRight(qreal ratio) {
  return Single(41, 25, Wedges(2, +1), ratio);
}
QImage Left(qreal ratio) {
  return Single(41, 25, Wedges(1, -1), ratio);
}
QImage Right(qreal ratio) {
  return Single(41, 25, Wedges(1, +1), ratio);
}
QImage GraphText(qreal ratio) {
  return Strip(89, 41,
               {IconWithCaption(QCoreApplication::translate("vt::glyphs", "Chart"), ChartIcon),
                IconWithCaption(QCoreApplication::translate("vt::glyphs", "List"), ListIcon),
                IconWithCaption(QCoreApplication::translate("vt::glyphs", "Summary"), SummaryIcon)},
               ratio);
}
QImage ArrowUp(qreal ratio) {
  return Single(25, 41, Spikes(-1), ratio);
}
QImage ArrowDown(qreal ratio) {
  return Single(25, 41, Spikes(+1), ratio);
}
QImage Logo(qreal ratio) {
  return Single(33, 89, LogoPainting, ratio);
}

}  // namespace vt::glyphs
