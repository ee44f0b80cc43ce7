// The mode button: a push button that shows one picture of a strip and no text. Glyph holds
// GlyphNum equally wide pictures side by side; CurrentGlyph (from 1) picks the one shown, and the
// owner changes it (the button never does). Pressed, the picture moves one pixel right and down
// beside a black line on the top and left edges. A left press followed by a release inside emits
// clicked() once. It takes no keyboard focus; hints go through QWidget::setToolTip.
// A strip may come from a maker that draws it at a device pixel ratio: the button then draws it
// again whenever its screen's ratio differs from the strip's, so the picture stays sharp.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace vt {

class TModeButton : public QWidget {
  Q_OBJECT
 public:
  explicit TModeButton(QWidget* parent = nullptr);

  using GlyphMaker = std::function<QImage(qreal ratio)>;

  // Copies the picture strip; null keeps the current one.
  void SetGlyph(const QImage* image);
  // Takes the strip from the maker, at the button's device pixel ratio.
  void SetGlyphMaker(GlyphMaker maker);
  const QImage& Glyph() const { return glyph_; }
  int GlyphNum() const { return glyphNum_; }
  void SetGlyphNum(int n);
  int CurrentGlyph() const { return currentGlyph_; }
  void SetCurrentGlyph(int k);
  bool Down() const { return down_; }
  void SetDown(bool d);
  bool Tracking() const { return tracking_; }

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A button given keyboard focus clicks on Space or Enter and shows a focus frame.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void PaintGlyph(QPainter& p);
  void PaintFocusRing(QPainter& p);
  static QImage Greyed(const QImage& picture);
  void DrawGlyph();
  void Click();

  int glyphNum_ = 1;
  int currentGlyph_ = 1;
  bool down_ = false;
  bool tracking_ = false;
  QImage glyph_;
  GlyphMaker maker_;
};

}  // namespace vt
