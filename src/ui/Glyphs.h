// The button pictures, drawn in code at the size each button has. Each picture sits on its own
// mid-tone tile with light symbols, so it reads the same on light and dark desktop themes; the
// corners outside the tile are transparent. Strips hold several equally wide pictures side by
// side for buttons that switch between states. Sizes are in device-independent pixels; a ratio
// above 1 draws the picture at that many device pixels per pixel, for high-density screens.
#pragma once

#include <QImage>

namespace vt::glyphs {

QImage Refresh(qreal ratio = 1);     // 72 x 72
QImage NewView(qreal ratio = 1);     // 80 x 20, captioned "New"
QImage EditView(qreal ratio = 1);    // 80 x 20, captioned "Edit"
QImage DeleteView(qreal ratio = 1);  // 80 x 20, captioned "Delete"
QImage NavMode(qreal ratio = 1);     // 75 x 25: Shift, Expand, Contract, 25 x 25 each
QImage BigLeft(qreal ratio = 1);     // 41 x 25
QImage BigRight(qreal ratio = 1);    // 41 x 25
QImage Left(qreal ratio = 1);        // 41 x 25
QImage Right(qreal ratio = 1);       // 41 x 25
QImage GraphText(qreal ratio = 1);   // 267 x 41: chart, list, summary, 89 x 41 each
QImage ArrowUp(qreal ratio = 1);     // 25 x 41
QImage ArrowDown(qreal ratio = 1);   // 25 x 41
QImage Logo(qreal ratio = 1);        // 33 x 89

}  // namespace vt::glyphs
