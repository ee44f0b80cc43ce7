/*
 * Makes Qt widgets that belong to the parent passed in, with font, colours and place set in one
 * call. The face depends on what the machine has installed, so labels and fitted controls are
 * measured through their size hints and given more room when the text needs it. MakeHeading builds
 * on MakeLabel and adds the tile.
 */
#include "FormKit.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPalette>

#include <algorithm>

namespace vt {
namespace {

// The installed faces are searched once, at the first call, which needs a running QApplication. An
// empty result means neither face was found, and FormFont then keeps the default family.
QString FormFamily() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* wanted : {"RussellSquare", "DejaVu Sans"}) {
      if (installed.contains(wanted, Qt::CaseInsensitive)) return QString(wanted);
    }
    return QString();
  }();
  return family;
}

}  // namespace

QFont FormFont(int pixelHeight, bool bold) {
  QFont font;
  if (!FormFamily().isEmpty()) font.setFamily(FormFamily());
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QFrame* MakePanel(QWidget* parent, const QRect& place, Bevel bevel) {
  auto* panel = new QFrame(parent);
  panel->setGeometry(place);
  switch (bevel) {
    case Bevel::None:
      panel->setFrameStyle(QFrame::NoFrame);
      break;
    case Bevel::Raised:
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      break;
    case Bevel::Lowered:
      panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      break;
    case Bevel::Groove:
      panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
      break;
    case Bevel::DoubleLowered:
      panel->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
      break;
  }
  return panel;
}

void UseWindowColour(QWidget* widget) {
  widget->setAutoFillBackground(true);
  widget->setBackgroundRole(QPalette::Base);
}

QLabel* MakeLabel(QWidget* parent, const QRect& place, const QString& text, const QFont& font,
                  const QColor& colour, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setAlignment(align | Qt::AlignVCenter);
  if (colour.isValid()) {
    // The disabled colours stay the theme's, so that a disabled label looks disabled.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
  }
  QRect box = place;
  // The floor is four fifths of the size but at least 8: a 16 pixel face may shrink to 12. A font
  // sized in points reports -1 here and is not shrunk.
  const int smallest = std::max(8, font.pixelSize() * 4 / 5);
  for (int size = font.pixelSize(); label->sizeHint().width() > box.width() && size > smallest;) {
    QFont smaller = label->font();
    smaller.setPixelSize(--size);
    label->setFont(smaller);
  }
  const int needed = label->sizeHint().width();
  if (needed > box.width()) {
    // Keep the side the text is aligned to; centred texts grow on both sides.
    const int extra = needed - box.width();
    if (align & Qt::AlignRight) {
      // setLeft() keeps the right edge where it is, so the box grows to the left.
      box.setLeft(box.left() - extra);
    } else if (align & Qt::AlignLeft) {
      box.setWidth(needed);
    } else {
      // Moving the left edge by half comes before the width is set. A box at 100, 50 wide, for a
      // text of 60 starts at 95 and ends at 155.
      box.setLeft(box.left() - extra / 2);
      box.setWidth(needed);
    }
  }
  label->setGeometry(box);
  return label;
}

QLabel* MakeHeading(QWidget* parent, const QRect& place, const QString& text, const QFont& font) {
  QLabel* label = MakeLabel(parent, place, text, font, Qt::white);
  QPalette palette = label->palette();
  // Without a colour group this sets all of them, so the tile stays green on a disabled heading.
  // Starting from the label's own palette keeps the white text.
  palette.setColor(QPalette::Window, QColor(40, 112, 95));
  label->setPalette(palette);
  label->setAutoFillBackground(true);
  return label;
}

void PlaceFitting(QWidget* widget, const QRect& place) {
  QRect box = place;
  // The left edge stays and the width never falls below the place's. Text and font must be set
  // before the call, as the size hint depends on them.
  box.setWidth(std::max(place.width(), widget->sizeHint().width()));
  widget->setGeometry(box);
}

int SelectedRow(const QListWidget* list) {
  // The selection is asked rather than the current row, since a list can have a current line that
  // is not selected.
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectRow(QListWidget* list, int row) {
  if (row < 0 || row >= list->count()) {
    list->clearSelection();
    // Clearing the selection alone would leave the old line current.
    list->setCurrentRow(-1);
    return;
  }
  list->setCurrentRow(row);
}

}  // namespace vt
