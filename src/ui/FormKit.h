// Helpers the forms share to build their controls at fixed places: the text face (the program's
// own face when it is installed, a common sans face otherwise), panels with raised, lowered or
// grooved bevels, labels, and the selected line of a list box. Each form gives its controls'
// rectangles in pixels inside the parent, so that it looks the same whatever the desktop's style.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QListWidget;
class QWidget;

namespace vt {

// A face of the given pixel height; "RussellSquare" where installed, else DejaVu Sans or the
// desktop's sans face.
QFont FormFont(int pixelHeight, bool bold = false);

enum class Bevel {
  None,           // flat
  Raised,         // one raised edge (a plain panel)
  Lowered,        // one lowered edge
  Groove,         // lowered outside, raised inside
  DoubleLowered,  // lowered outside and inside
};

QFrame* MakePanel(QWidget* parent, const QRect& place, Bevel bevel);
// The panel paints the window (text field) colour instead of the button face.
void UseWindowColour(QWidget* widget);

// A label in its box. A text too wide for the box first gets a face up to a fifth smaller (the
// fallback face is wider than the designed one), then widens the box on the side away from its
// alignment, so nothing is cut off. Without a colour (an invalid one) the text takes the
// palette's WindowText, so it reads on light and dark themes.
QLabel* MakeLabel(QWidget* parent, const QRect& place, const QString& text, const QFont& font,
                  const QColor& colour = QColor(), Qt::Alignment align = Qt::AlignCenter);
// A heading: white text on a tile of the buttons' green, so it reads on light and dark desktop
// themes alike.
QLabel* MakeHeading(QWidget* parent, const QRect& place, const QString& text, const QFont& font);

// Sets the geometry and widens the control to its size hint when its text needs more room.
void PlaceFitting(QWidget* widget, const QRect& place);

// The selected line of a single-selection list, -1 when none is selected.
int SelectedRow(const QListWidget* list);
// Selects line `row` (makes it current); -1 or a line outside the list clears the selection.
void SelectRow(QListWidget* list, int row);

}  // namespace vt
