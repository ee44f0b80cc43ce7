// Tests of the mode button: which part of the strip it shows, the pressed look, and the mouse
// rules that decide when a click fires.
#include "ModeBtn.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Indexed from 0, while the button counts pictures from 1, so picture k has the body colour
// kSlice[k - 1].
const QRgb kSlice[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
const QRgb kCorner = qRgb(255, 255, 0);  // top-left pixel of every picture
const QRgb kEdge = qRgb(255, 0, 255);    // last column of every picture
const QRgb kLeftover = qRgb(0, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// A strip of three 25 x 25 pictures plus two leftover columns that must never show.
QImage Strip() {
  // 77 is 3 * 25 + 2, so columns 75 and 76 belong to no picture; a whole-number split of 77 by 3
  // still gives 25.
  QImage strip(77, 25, QImage::Format_RGB32);
  strip.fill(kLeftover);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 25; ++x) strip.setPixel(25 * k + x, y, kSlice[k]);
      // Set after the row is filled, because it overwrites the body colour in the picture's column
      // 24. With the corner pixel it marks both ends of a picture, so a slice cut one column off
      // shows up.
      strip.setPixel(25 * k + 24, y, kEdge);
    }
    strip.setPixel(25 * k, 0, kCorner);
  }
  return strip;
}

class ModeButtonTest : public ::testing::Test {
 protected:
  // The button is exactly one picture in size, so when released its pixel (x, y) is the picture's
  // pixel (x, y).
  ModeButtonTest() : button_(&window_), clicks_(&button_, &TModeButton::clicked) {
    window_.resize(200, 200);
    const QImage strip = Strip();
    button_.SetGlyph(&strip);
    button_.SetGlyphNum(3);
    button_.setGeometry(50, 50, 25, 25);
    window_.show();
  }
  // Grabbing paints the button afresh, so no event loop has to run first; RGB32 makes every pixel
  // opaque and so comparable with the qRgb constants.
  QImage Shown() { return button_.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  bool ShowsAnyPicture() {
    const QImage image = Shown();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (p == kSlice[0] || p == kSlice[1] || p == kSlice[2] || p == kCorner) return true;
      }
    return false;
  }
  // Points are in the button's own coordinates: 0 to 24 is inside, and negative or larger values
  // stand for a mouse outside it.
  void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(&button_, b, {}, at);
  }
  void Move(QPoint at) { QTest::mouseMove(&button_, at); }
  void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(&button_, b, {}, at);
  }

  // The order matters: members are destroyed in reverse, so the button leaves its parent before
  // the window goes. Otherwise the window would delete a child that is a member here.
  QWidget window_;
  TModeButton button_;
  // Counts add up over one test and start at 0 in the next, since each test gets a new fixture.
  QSignalSpy clicks_;
};

TEST(ModeButton, StartsReleasedWithOnePictureAndTakesNoFocus) {
  TModeButton button;
  EXPECT_EQ(button.GlyphNum(), 1);
  EXPECT_EQ(button.CurrentGlyph(), 1);
  EXPECT_FALSE(button.Down());
  EXPECT_FALSE(button.Tracking());
  EXPECT_TRUE(button.Glyph().isNull());
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST_F(ModeButtonTest, ShowsTheCurrentPictureOfTheStrip) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    button_.SetCurrentGlyph(k);
    const QImage image = Shown();
    EXPECT_EQ(image.pixel(0, 0), kCorner);
    EXPECT_EQ(image.pixel(10, 10), kSlice[k - 1]);
    EXPECT_EQ(image.pixel(24, 10), kEdge);
  }
}

TEST_F(ModeButtonTest, PressedLookMovesThePictureBesideABlackLine) {
  button_.SetCurrentGlyph(2);
  button_.SetDown(true);
  const QImage image = Shown();
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(image.pixel(0, i), kBlack) << i;
    EXPECT_EQ(image.pixel(i, 0), kBlack) << i;
  }
  // The picture starts at (1, 1), so button column 24 shows picture column 23, which has the body
  // colour and not the edge's.
  EXPECT_EQ(image.pixel(1, 1), kCorner);
  EXPECT_EQ(image.pixel(24, 10), kSlice[1]);  // the picture's last column is cut off
  EXPECT_EQ(image.pixel(24, 24), kSlice[1]);
}

TEST_F(ModeButtonTest, WholeStripIsThePictureWithOneGlyph) {
  button_.SetGlyphNum(1);
  button_.resize(77, 25);
  const QImage image = Shown();
  // With one glyph nothing is cut: x 60 lies in the third picture's columns 50 to 74, and x 76 is
  // a leftover column.
  EXPECT_EQ(image.pixel(60, 10), kSlice[2]);
  EXPECT_EQ(image.pixel(76, 10), kLeftover);
}

TEST_F(ModeButtonTest, LeftoverColumnsNeverShow) {
  button_.resize(77, 25);
  button_.SetCurrentGlyph(3);
  const QImage image = Shown();
  EXPECT_EQ(image.pixel(24, 10), kEdge);
  // Picture 3 ends at strip column 74, so copying too much would put the leftover columns at x 25
  // and 26.
  for (int x = 25; x < 77; ++x) EXPECT_NE(image.pixel(x, 10), kLeftover) << x;
}

// Valid choices run from 1 to the number of glyphs. The last two cases keep choice 1, so there the
// count alone must hide the picture.
TEST_F(ModeButtonTest, OutOfRangeChoicesShowNoPicture) {
  struct Case {
    const char* name;
    int glyphNum, current;
  } cases[] = {
      {"picture 0", 3, 0},
      {"picture past the strip", 3, 4},
      {"no pictures", 0, 1},
      {"negative count", -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button_.SetGlyphNum(c.glyphNum);
    button_.SetCurrentGlyph(c.current);
    EXPECT_FALSE(ShowsAnyPicture());
  }
}

TEST_F(ModeButtonTest, NullGlyphKeepsThePicture) {
  button_.SetGlyph(nullptr);
  EXPECT_EQ(button_.Glyph().width(), 77);
  QImage strip = Strip();
  button_.SetGlyph(&strip);
  strip.fill(Qt::white);  // the button holds its own copy
  EXPECT_EQ(button_.Glyph().pixel(10, 10), kSlice[0]);
}

TEST_F(ModeButtonTest, PressAndReleaseInsideClicksOnce) {
  Press({5, 5});
  EXPECT_TRUE(button_.Down());
  EXPECT_TRUE(button_.Tracking());
  EXPECT_EQ(clicks_.count(), 0);
  Release({5, 5});
  EXPECT_EQ(clicks_.count(), 1);
  EXPECT_FALSE(button_.Down());
  EXPECT_FALSE(button_.Tracking());
}

TEST_F(ModeButtonTest, DragOutAndBackTogglesThePressedLook) {
  Press({5, 5});
  Move({40, 5});
  EXPECT_FALSE(button_.Down());
  EXPECT_TRUE(button_.Tracking());
  // Going from one outside point to another, past the opposite side, must not bring the pressed
  // look back.
  Move({-1, 5});
  EXPECT_FALSE(button_.Down());
  Move({12, 12});
  EXPECT_TRUE(button_.Down());
  Release({12, 12});
  EXPECT_EQ(clicks_.count(), 1);
}

TEST_F(ModeButtonTest, ReleaseOutsideAfterDraggingOutDoesNotClick) {
  Press({5, 5});
  Move({5, 60});
  Release({5, 60});
  EXPECT_EQ(clicks_.count(), 0);
  EXPECT_FALSE(button_.Down());
  EXPECT_FALSE(button_.Tracking());
}

TEST_F(ModeButtonTest, ReleaseOnTheRightOrBottomEdgeDoesNotClick) {
  const QPoint edges[] = {{25, 5}, {5, 25}, {25, 25}};
  for (QPoint edge : edges) {
    SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
    Press({5, 5});
    // At 25 the two checks differ: a move accepts 0 to 25, a release only 0 to 24. The button
    // therefore still looks pressed, yet letting go there fires nothing.
    Move(edge);
    EXPECT_TRUE(button_.Down());  // moves count the edge as inside
    Release(edge);
    EXPECT_EQ(clicks_.count(), 0);
    EXPECT_FALSE(button_.Down());
    EXPECT_FALSE(button_.Tracking());
  }
  Press({5, 5});
  Release({24, 24});  // the last pixel inside
  EXPECT_EQ(clicks_.count(), 1);
}

TEST_F(ModeButtonTest, RightButtonDoesNothing) {
  Press({5, 5}, Qt::RightButton);
  EXPECT_FALSE(button_.Down());
  EXPECT_FALSE(button_.Tracking());
  Release({5, 5}, Qt::RightButton);
  EXPECT_EQ(clicks_.count(), 0);
}

TEST_F(ModeButtonTest, AnyReleaseEndsTheTracking) {
  Press({5, 5});
  // A second button's press neither restarts nor ends the tracking begun by the left one.
  Press({5, 5}, Qt::RightButton);
  Release({5, 5}, Qt::RightButton);
  // The right button's release fires the click, since it comes inside while tracking; the left
  // release after it finds no tracking and adds none.
  EXPECT_EQ(clicks_.count(), 1);
  EXPECT_FALSE(button_.Tracking());
  Release({5, 5});
  EXPECT_EQ(clicks_.count(), 1);
}

TEST_F(ModeButtonTest, NewPictureWhilePressedShowsPressed) {
  Press({5, 5});
  button_.SetCurrentGlyph(3);
  const QImage image = Shown();
  EXPECT_EQ(image.pixel(0, 5), kBlack);
  EXPECT_EQ(image.pixel(1, 1), kCorner);
  // The pressed shift applies to the new picture too: this is its pixel (9, 9).
  EXPECT_EQ(image.pixel(10, 10), kSlice[2]);
  Release({5, 5});
  EXPECT_EQ(clicks_.count(), 1);
  EXPECT_EQ(button_.CurrentGlyph(), 3);  // the button never changes it by itself
}

// SetDown changes the look alone. A click needs the tracking that a left press starts, so this
// release only clears the look.
TEST_F(ModeButtonTest, DownSetFromOutsideIsClearedByTheNextRelease) {
  button_.SetDown(true);
  EXPECT_FALSE(button_.Tracking());
  Release({5, 5});
  EXPECT_FALSE(button_.Down());
  EXPECT_EQ(clicks_.count(), 0);
}

}  // namespace
}  // namespace vt
