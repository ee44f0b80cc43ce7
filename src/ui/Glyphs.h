// The button pictures, drawn in code at the size each button has. Each picture sits on its own
// mid-tone tile with light symbols, so it reads the same on light and dark desktop themes; the
// corners outside the tile are transparent. Strips hold several equally wide pictures side by
// side for buttons that switch between states.
#pragma once

#include <QImage>

namespace vt::glyphs {

QImage Refresh();     // 72 x 72
QImage NewView();     // 80 x 20, captioned "New"
QImage EditView();    // 80 x 20, captioned "Edit"
QImage DeleteView();  // 80 x 20, captioned "Delete"
QImage NavMode();     // 75 x 25: Shift, Expand, Contract, 25 x 25 each
QImage BigLeft();     // 41 x 25
QImage BigRight();    // 41 x 25
QImage Left();        // 41 x 25
QImage Right();       // 41 x 25
QImage GraphText();   // 178 x 41: chart, then list, 89 x 41 each
QImage ArrowUp();     // 25 x 41
QImage ArrowDown();   // 25 x 41
QImage Logo();        // 33 x 89

}  // namespace vt::glyphs
