// The main window's status bar: a QStatusBar whose passing message, when it is longer than the
// room left of the permanent widgets (the span of the view, the load bar), ends in an ellipsis
// instead of running up against them, and reads whole as the bar's tooltip. currentMessage()
// keeps the whole text.
#pragma once

#include <QStatusBar>

namespace vt {

class TvtStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TvtStatusBar(QWidget* parent = nullptr);

  // Where the message is drawn: from the left margin to just before the first permanent widget
  // or the size grip.
  QRect MessageRect() const;
  // The message as drawn: elided to MessageRect's width.
  QString ShownMessage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vt
