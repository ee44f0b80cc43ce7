#include "StatusBar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>

#include <algorithm>

namespace vt {

namespace {
constexpr int kLeftMargin = 6;  // as the plain status bar leaves them
constexpr int kRightMargin = 12;
constexpr int kGap = 2;
}  // namespace

TvtStatusBar::TvtStatusBar(QWidget* parent) : QStatusBar(parent) {
  connect(this, &QStatusBar::messageChanged, this, &QWidget::setToolTip);
}

// While a message shows, the bar hides its other widgets, so the visible children are the
// permanent widgets and the size grip.
QRect TvtStatusBar::MessageRect() const {
  int right = width() - kRightMargin;
  for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    if (qobject_cast<const QSizeGrip*>(child))
      right = std::min(right, child->x());
    else
      right = std::min(right, child->x() - kGap);
  }
  return QRect(kLeftMargin, 0, std::max(0, right - kLeftMargin), height());
}

QString TvtStatusBar::ShownMessage() const {
  return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, MessageRect().width());
}

// The plain bar's painting, with the message elided.
void TvtStatusBar::paintEvent(QPaintEvent* event) {
  const QString message = currentMessage();
  if (message.isEmpty()) {
    QStatusBar::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOption panel;
  panel.initFrom(this);
  style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &p, this);
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible() || qobject_cast<QSizeGrip*>(child)) continue;
    const QRect frame = child->geometry().adjusted(-2, -1, 2, 1);
    if (!event->rect().intersects(frame)) continue;
    QStyleOption item;
    item.rect = frame;
    item.palette = palette();
    item.state = QStyle::State_None;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &p, child);
  }
  p.setPen(palette().windowText().color());
  p.drawText(MessageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
             ShownMessage());
}

}  // namespace vt
