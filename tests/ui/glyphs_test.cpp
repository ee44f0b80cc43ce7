// Tests of the button pictures: each has the size its button is laid out with and is not blank.
// GraphShots (disabled; run with --gtest_also_run_disabled_tests) writes the chart, the list and
// every picture on a light and a dark palette into the shot folder (ShotFolder.h) for looking at
// them.
#include "Glyphs.h"
#include "Graph.h"
#include "ModeBtn.h"
#include "Series.h"
#include "SeriesOf.h"
#include "ShotFolder.h"

#include <QPainter>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vt {
namespace {

struct NamedGlyph {
  const char* name;
  std::function<QImage(qreal)> make;
  QSize size;
};

const std::vector<NamedGlyph>& AllGlyphs() {
  static const std::vector<NamedGlyph> all = {
      {"refresh", glyphs::Refresh, {72, 72}},   {"new", glyphs::NewView, {80, 20}},
      {"edit", glyphs::EditView, {80, 20}},     {"delete", glyphs::DeleteView, {80, 20}},
      {"navmode", glyphs::NavMode, {75, 25}},   {"bigleft", glyphs::BigLeft, {41, 25}},
      {"bigright", glyphs::BigRight, {41, 25}}, {"left", glyphs::Left, {41, 25}},
      {"right", glyphs::Right, {41, 25}},       {"graphtext", glyphs::GraphText, {267, 41}},
      {"arrowup", glyphs::ArrowUp, {25, 41}},   {"arrowdown", glyphs::ArrowDown, {25, 41}},
      {"logo", glyphs::Logo, {33, 89}},
  };
  return all;
}

// Counts the pixels of the light ink on the tiles, so a picture without its symbol fails.
int InkPixels(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) > 200;
  return ink;
}

TEST(GraphGlyphs, SizesAndSymbols) {
  for (const NamedGlyph& g : AllGlyphs()) {
    SCOPED_TRACE(g.name);
    const QImage image = g.make(1);
    EXPECT_EQ(image.size(), g.size);
    EXPECT_GT(InkPixels(image), 10);
  }
}

// At ratio 2 a picture keeps its size in device-independent pixels and has four times the pixels,
// with the symbol drawn at the finer pixels rather than enlarged.
TEST(GraphGlyphs, RatioTwoDrawsAtTwiceThePixels) {
  for (const NamedGlyph& g : AllGlyphs()) {
    SCOPED_TRACE(g.name);
    const QImage one = g.make(1);
    const QImage two = g.make(2);
    EXPECT_EQ(two.size(), g.size * 2);
    EXPECT_EQ(two.devicePixelRatio(), 2);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(g.size));
    const int inkOne = InkPixels(one), inkTwo = InkPixels(two);
    EXPECT_GT(inkTwo, 3 * inkOne);
    EXPECT_LT(inkTwo, 6 * inkOne);
    EXPECT_NE(two, one.scaled(g.size * 2));  // not the small picture blown up
  }
  // A button shows a strip of ratio 2 at its own size.
  TModeButton button;
  const QImage strip = glyphs::NavMode(2);
  button.SetGlyph(&strip);
  button.SetGlyphNum(3);
  EXPECT_EQ(button.sizeHint(), QSize(25, 25));
  button.resize(25, 25);
  const QImage shown = button.grab().toImage();
  EXPECT_EQ(shown.size(), QSize(25, 25));
  EXPECT_GT(InkPixels(shown), 10);
}

TEST(GraphGlyphs, MirroredPicturesDiffer) {
  EXPECT_NE(glyphs::BigLeft(), glyphs::BigRight());
  EXPECT_NE(glyphs::Left(), glyphs::Right());
  EXPECT_NE(glyphs::Left(), glyphs::BigLeft());
  EXPECT_NE(glyphs::ArrowUp(), glyphs::ArrowDown());
  const QImage nav = glyphs::NavMode();
  EXPECT_NE(nav.copy(0, 0, 25, 25), nav.copy(25, 0, 25, 25));
  EXPECT_NE(nav.copy(25, 0, 25, 25), nav.copy(50, 0, 25, 25));
}

QPalette Theme(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Base, dark ? QColor(30, 30, 34) : QColor(255, 255, 255));
  palette.setColor(QPalette::Window, dark ? QColor(45, 45, 50) : QColor(239, 239, 239));
  palette.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(0, 0, 0));
  return palette;
}

// Every picture at twice its size on the theme's window colour, one per row.
QImage GlyphSheet(const QPalette& palette) {
  QImage sheet(2 * 200, 2 * (72 + 20 * 3 + 25 * 5 + 41 * 3 + 89) + 2 * 14 * 8,
               QImage::Format_RGB32);
  sheet.fill(palette.color(QPalette::Window));
  QPainter p(&sheet);
  p.scale(2, 2);
  int y = 6;
  for (const NamedGlyph& g : AllGlyphs()) {
    p.drawImage(8, y, g.make(1));
    y += g.size.height() + 6;
  }
  return sheet;
}

TEST(GraphShots, DISABLED_SaveScreenshots) {
  std::vector<int32_t> values = {12, 30, 37, 8, 0, 21, 15, 33, 5, 26, 150, 9};
  for (bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    TvtGraph graph;
    graph.setPalette(Theme(dark));
    graph.resize(610, 155);
    graph.SetSeries(test::SeriesOf(values));
    graph.SetStep(100);
    graph.Image().save(test::ShotPath(QStringLiteral("chart-%1.png").arg(theme)));
    graph.SetSeries(test::SeriesOf(std::vector<int32_t>(values.begin(), values.begin() + 7)));
    graph.SetStep(100);
    graph.Image().save(test::ShotPath(QStringLiteral("chart7-%1.png").arg(theme)));
    graph.Image()
        .copy(0, 30, 100, 110)
        .scaled(400, 440)
        .save(test::ShotPath(QStringLiteral("chart7-zoom-%1.png").arg(theme)));
    graph.SetMode(1);
    graph.Image().save(test::ShotPath(QStringLiteral("list-%1.png").arg(theme)));
    GlyphSheet(Theme(dark)).save(test::ShotPath(QStringLiteral("glyphs-%1.png").arg(theme)));
  }
  // Charts of real periods, at ratios 1 and 2.
  const LogTime now = Compose(2026, 12, 22, 12, 0, 0);
  for (bool dark : {false, true}) {
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (int days : {7, 61, 365}) {
      Series s(LayBuckets(RelativeView("", Days, Days, days - 1, 0), now), {kVisitsCaption});
      for (int k = 0; k < days; ++k) s.At(0, k) = (k * 37) % 50;
      TvtGraph graph;
      graph.setPalette(Theme(dark));
      graph.resize(610, 155);
      graph.SetSeries(s);
      graph.SetStep(100);
      for (int ratio : {1, 2}) {
        graph.Picture(graph.rect(), ratio)
            .save(test::ShotPath(
                QStringLiteral("days%1-%2-x%3.png").arg(days).arg(theme).arg(ratio)));
      }
      graph.SetMode(1);
      graph.Picture(QRect(0, 0, graph.width(), 200), 2)
          .save(test::ShotPath(QStringLiteral("daylist%1-%2-x2.png").arg(days).arg(theme)));
    }
  }
  // The pressed look of a real picture, released beside pressed, at three times the size.
  QWidget window;
  window.resize(100, 60);
  TModeButton button(&window);
  const QImage strip = glyphs::GraphText();
  button.SetGlyph(&strip);
  button.SetGlyphNum(2);
  button.setGeometry(0, 0, 89, 41);
  window.show();
  const QImage released = button.grab().toImage();
  button.SetDown(true);
  const QImage pressed = button.grab().toImage();
  QImage pair(2 * 89 + 8, 41, QImage::Format_RGB32);
  pair.fill(QColor(239, 239, 239));
  QPainter p(&pair);
  p.drawImage(0, 0, released);
  p.drawImage(89 + 8, 0, pressed);
  p.end();
  pair.scaled(pair.size() * 3).save(test::ShotPath(QStringLiteral("button-pressed.png")));
  for (const NamedGlyph& g : AllGlyphs()) {
    g.make(1).save(test::ShotPath(QStringLiteral("glyph-%1.png").arg(g.name)));
  }
}

}  // namespace
}  // namespace vt
