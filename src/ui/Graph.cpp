// The graph control: layout arithmetic, the off-screen rendering of chart and list, and the
// following of the parent's size when aligned to it.
#include "Graph.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "SeriesText.h"
#include "SpanText.h"

namespace vt {
namespace {

struct StripeShape {
  double from;
  double to;
  int below;  // rows past the base line, so the stripe ends on the bottom ellipse's curve
};
constexpr std::array<StripeShape, 3> kStripes{{{0.14, 0.17, 6}, {0.30, 0.38, 9}, {0.49, 0.52, 10}}};

constexpr int kLabelWidth = 30;
constexpr int kLabelHeight = 12;
// Bars beyond this distance from the picture are invisible; keeping them there avoids
// overflowing painter coordinates for huge steps or values.
constexpr int kOffPicture = 64;
// How many buckets' texts are measured for the widest caption or period name: the texts of one
// grouping differ only in their digits, so a spread sample finds the widest.
constexpr int32_t kMeasured = 64;

// Rectangle with a one-pixel outline inside its box; right and bottom edges exclusive.
void OutlinedRect(QPainter& p, QRect box, const QColor& pen, const QColor& brush) {
  box = box.normalized();
  if (box.isEmpty()) return;
  p.fillRect(box, pen);
  p.fillRect(box.adjusted(1, 1, -1, -1), brush);
}

// Ellipse filling its box; right and bottom edges exclusive. The raster engine's aliased ellipse
// with a cosmetic pen reaches past the sides of a wide box (2 pixels at 78 wide, 13 at 494),
// clipping or not; a one-pixel pen on the pixel centres of the box's edges stays inside.
void OutlinedEllipse(QPainter& p, QRect box, const QColor& pen, const QColor& brush) {
  box = box.normalized();
  if (box.isEmpty()) return;
  p.setPen(QPen(pen, 1));
  p.setBrush(brush);
  p.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Boxes from (left, top, right, bottom) with exclusive right and bottom edges.
QRect Box(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void DrawTextAt(QPainter& p, int x, int y, const QString& text) {
  p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

// Fills the label image white and writes the number on it in black at the top-left of its cell.
void PaintLabel(QImage& label, const QString& text) {
  label.fill(Qt::white);
  QPainter p(&label);
  p.setFont(TvtGraph::LabelFont());
  p.setPen(Qt::black);
  DrawTextAt(p, 0, 0, text);
}

// Floor division, for columns and lines left of or above the origin.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The widest of the texts of a spread sample of the buckets.
template <class Text>
int WidestText(const QFontMetrics& metrics, int32_t count, Text text) {
  int widest = 0;
  const int32_t stride = std::max<int32_t>(1, count / kMeasured);
  for (int32_t k = 0; k < count; k += stride) {
    widest = std::max(widest, metrics.horizontalAdvance(text(k)));
  }
  if (count > 0) widest = std::max(widest, metrics.horizontalAdvance(text(count - 1)));
  return widest;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

GraphGeometry GraphGeometry::For(int width, int height, int count, int64_t step) {
  GraphGeometry g;
  if (count <= 0) return g;
  g.count = count;
  g.gap = 60 / count;
  g.barWidth = static_cast<int>((width - int64_t{g.gap} * (int64_t{count} + 1)) / count);
  g.baseLine = height - 30;
  g.span = int64_t{height - 60} * step / 100;
  return g;
}

int GraphGeometry::MinimumWidth(int count) {
  if (count <= 0) return 0;
  const int64_t gap = 60 / count;
  const int64_t width = gap * (int64_t{count} + 1) + int64_t{kMinBarWidth} * count;
  return static_cast<int>(std::min<int64_t>(width, QWIDGETSIZE_MAX));
}

std::pair<int, int> GraphGeometry::ColumnsIn(int left, int right) const {
  if (!HasBars() || right <= left) return {0, 0};
  // Column c covers [Left(c), Left(c) + barWidth).
  const int64_t first = FloorDiv(int64_t{left} - gap - barWidth, Pitch()) + 1;
  const int64_t last = FloorDiv(int64_t{right} - 1 - gap, Pitch()) + 1;
  return {static_cast<int>(std::clamp<int64_t>(first, 0, count)),
          static_cast<int>(std::clamp<int64_t>(last, 0, count))};
}

int GraphGeometry::ColumnAt(int x) const {
  if (!HasBars() || x < gap) return -1;
  const int64_t column = (int64_t{x} - gap) / Pitch();
  if (column >= count || x - Left(static_cast<int>(column)) >= barWidth) return -1;
  return static_cast<int>(column);
}

int GraphGeometry::CaptionStride(int textWidth) const {
  if (Pitch() <= 0) return 1;
  return std::max(1, (textWidth + 4 + Pitch() - 1) / Pitch());
}

int GraphGeometry::Top(int64_t value, int64_t max) const {
  const int64_t lowest = int64_t{baseLine} + 30 + kOffPicture;
  int64_t product = 0;
  if (__builtin_mul_overflow(value, span, &product)) {
    return (value < 0) == (span < 0) ? -kOffPicture : static_cast<int>(lowest);
  }
  return static_cast<int>(std::clamp<int64_t>(baseLine - product / max, -kOffPicture, lowest));
}

BarBox GraphGeometry::Bar(int column, int64_t value, int64_t max) const {
  BarBox bar;
  bar.x1 = Left(column);
  bar.x2 = bar.x1 + barWidth;
  bar.top = Top(value, max);
  bar.base = baseLine;
  for (size_t i = 0; i < kStripes.size(); ++i) {
    const StripeShape& s = kStripes[i];
    bar.stripes[i] = {static_cast<int>(bar.x1 + s.from * barWidth),
                      static_cast<int>(bar.x1 + s.to * barWidth), bar.top, baseLine + s.below};
  }
  return bar;
}

StackedColumn StackBars(const GraphGeometry& g, int column, std::span<const int64_t> counts,
                        int64_t max) {
  StackedColumn stack;
  for (size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] <= 0) continue;
    BarBox bar = g.Bar(column, stack.total + counts[r], max);
    bar.base = g.Top(stack.total, max);
    for (StripeBox& s : bar.stripes) s.bottom += bar.base - g.baseLine;
    stack.total += counts[r];
    stack.bars.push_back(bar);
    stack.rows.push_back(static_cast<int32_t>(r));
  }
  return stack;
}

namespace {

using Kind = CaptionMarks::Kind;

struct MarkStep {
  Kind kind;
  int spacing;  // the fewest buckets between two marks of the kind
};

// Finest first, per grouping.
std::span<const MarkStep> MarkSteps(int32_t grouping) {
  static constexpr MarkStep kHours[] = {
      {Kind::Any, 1},        {Kind::Hours2, 2},    {Kind::Hours3, 3},   {Kind::Hours6, 6},
      {Kind::Hours12, 12},   {Kind::Midnight, 24}, {Kind::Monday, 168}, {Kind::Month, 672},
      {Kind::Quarter, 2136}, {Kind::Year, 8760}};
  static constexpr MarkStep kDays[] = {
      {Kind::Any, 1}, {Kind::Monday, 7}, {Kind::Month, 28}, {Kind::Quarter, 89}, {Kind::Year, 365}};
  static constexpr MarkStep kWeeks[] = {
      {Kind::Any, 1}, {Kind::Month, 4}, {Kind::Quarter, 12}, {Kind::Year, 52}};
  static constexpr MarkStep kMonths[] = {{Kind::Any, 1}, {Kind::Quarter, 3}, {Kind::Year, 13}};
  switch (grouping) {
    case Hours:
      return kHours;
    case Days:
      return kDays;
    case Weeks:
      return kWeeks;
    case Months:
      return kMonths;
    default:
      return std::span<const MarkStep>(kDays, 1);
  }
}

// The month (1 to 12) whose 1st at midnight lies in the period, or 0.
int FirstOfMonthIn(const Period& period) {
  const CivilTime& from = period.start;
  if (from.day == 1 && from.hour == 0 && from.minute == 0 && from.second == 0) return from.month;
  const CivilTime& to = period.last;
  return to.month != from.month || to.year != from.year ? to.month : 0;
}

}  // namespace

CaptionMarks::CaptionMarks(const BucketLayout& layout, int stride) : layout_(layout) {
  const std::span<const MarkStep> steps = MarkSteps(layout.Grouping());
  kind_ = steps.back().kind;
  for (const MarkStep& step : steps) {
    if (step.spacing >= stride) {
      kind_ = step.kind;
      break;
    }
  }
}

bool CaptionMarks::Captioned(int32_t k) const {
  const Period period = layout_.PeriodOf(k);
  const CivilTime& c = period.start;
  switch (kind_) {
    case Kind::Any:
      return true;
    case Kind::Hours2:
      return c.hour % 2 == 0;
    case Kind::Hours3:
      return c.hour % 3 == 0;
    case Kind::Hours6:
      return c.hour % 6 == 0;
    case Kind::Hours12:
      return c.hour % 12 == 0;
    case Kind::Midnight:
      return c.hour == 0;
    case Kind::Monday:
      return c.hour == 0 && period.weekday == 0;
    case Kind::Month:
      return FirstOfMonthIn(period) != 0;
    case Kind::Quarter:
      return FirstOfMonthIn(period) % 3 == 1;
    case Kind::Year:
      return FirstOfMonthIn(period) == 1;
  }
  return false;
}

int LegendEntriesThatFit(std::span<const int> widths, int moreWidth, int width) {
  int used = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    used += widths[i];
    const bool last = i + 1 == widths.size();
    if (used + (last ? 0 : moreWidth) > width) {
      // This one does not fit with the "+N more" after it: stop before it.
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(widths.size());
}

int64_t ScaleMax(std::span<const int64_t> values) {
  int64_t m = 0;
  for (int64_t v : values) m = std::max(m, v);
  int64_t unit = 10;
  if (m > 0) {
    unit = 1;
    while (unit * 10 <= m) unit *= 10;
  }
  return (m + unit) / unit * unit;
}

int ListGeometry::CountRight(int row) const {
  const int first = std::max(180, 10 + periodWidth + 14 + countWidth);
  return first + row * (countWidth + 14);
}

std::pair<int, int> ListGeometry::LinesIn(int64_t top, int64_t bottom) const {
  if (bottom <= top) return {0, 0};
  const int64_t first = FloorDiv(top - 55, 15) + 1;
  const int64_t last = FloorDiv(bottom - 1 - 40, 15) + 1;
  return {static_cast<int>(std::clamp<int64_t>(first, 0, lines)),
          static_cast<int>(std::clamp<int64_t>(last, 0, lines))};
}

BarColours RowColours(int row) {
  BarColours c{QColor(34, 123, 101), QColor(4, 93, 71), QColor(64, 153, 131)};
  if (row == 0) return c;
  // Turning the hue by a step unrelated to the circle keeps any number of rows apart.
  const int turn = (row * 67) % 360;
  for (QColor* colour : {&c.body, &c.bottom, &c.top}) {
    const QColor hsv = colour->toHsv();
    *colour = QColor::fromHsv((hsv.hsvHue() + turn) % 360, hsv.hsvSaturation(), hsv.value());
  }
  return c;
}

TvtGraph::TvtGraph(QWidget* parent) : QWidget(parent) {}

QFont TvtGraph::LabelFont() {
  static const QFont font = [] {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
  }();
  return font;
}

QFont TvtGraph::ListFont(bool heading) {
  QFont font;
  // The condensed face keeps the bold "Time Period" clear of "Visits" at x 140.
  font.setFamilies({QStringLiteral("RussellSquare"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(heading ? 14 : 10);
  font.setBold(heading);
  return font;
}

void TvtGraph::SetSeries(Series series, std::optional<Series> previous) {
  series_ = std::move(series);
  previous_ = std::move(previous);
  // Stacked cylinders reach as high as their column's total, outlines as the previous span's.
  std::vector<int64_t> heights(series_.Buckets(), 0);
  for (int32_t k = 0; k < series_.Buckets(); ++k)
    heights[k] = std::max(ColumnTotal(k), PreviousColumn(k));
  max_ = ScaleMax(heights);
  const BucketLayout& layout = series_.Layout();
  const int32_t count = series_.Buckets();
  captionWidth_ = WidestText(QFontMetrics(LabelFont()), count,
                             [&](int32_t k) { return PeriodCaption(layout.PeriodOf(k)); });
  periodWidth_ = WidestText(QFontMetrics(ListFont(false)), count,
                            [&](int32_t k) { return PeriodName(layout.PeriodOf(k)); });
  FitToSeries();
}

void TvtGraph::FitToSeries() {
  setMinimumWidth(mode_ == 0 ? GraphGeometry::MinimumWidth(series_.Buckets()) : 0);
}

void TvtGraph::Redraw() {
  if (mode_ == 1) {
    const ListGeometry list = List();
    resize(list.Width(), static_cast<int>(std::min<int64_t>(list.Height(), QWIDGETSIZE_MAX)));
  }
  Render();
  repaint();
}

void TvtGraph::SetStep(long value) {
  step_ = static_cast<int32_t>(value);
  Redraw();
}

void TvtGraph::SetMode(int value) {
  mode_ = value;
  FitToSeries();
  Redraw();
}

void TvtGraph::SetAlign(Align a) {
  align_ = a;
  FollowParent();
}

GraphGeometry TvtGraph::Chart() const {
  GraphGeometry g = GraphGeometry::For(width(), height(), series_.Buckets(), step_);
  // A breakdown's legend takes a line above the highest cylinder.
  if (series_.Rows() > 1) g.span = int64_t{height() - 60 - kLegendHeight} * step_ / 100;
  return g;
}

int TvtGraph::ListColumns() const {
  return (series_.Rows() > 1 ? series_.Rows() + 1 : 1) + (previous_ ? 3 : 0);
}

ListGeometry TvtGraph::List() const {
  ListGeometry list;
  // The periods, then a line of the span's totals.
  list.lines = series_.Buckets() > 0 ? series_.Buckets() + 1 : 0;
  // A breakdown's list ends in a column of each period's total; a comparison adds the previous
  // span's, the change and the change in percent.
  list.rows = ListColumns();
  list.periodWidth =
      std::max(periodWidth_, QFontMetrics(ListFont(false)).horizontalAdvance(tr("Total")));
  const QFontMetrics numbers(ListFont(false));
  int widest = numbers.horizontalAdvance(ValueText(series_.GrandTotal()));
  widest = std::max(widest, numbers.horizontalAdvance(ValueText(max_)));
  const QFontMetrics headings(ListFont(true));
  if (series_.Rows() > 1) {
    for (int32_t r = 0; r < series_.Rows(); ++r) {
      widest = std::max(widest, headings.horizontalAdvance(Q(series_.Caption(r))));
    }
    widest = std::max(widest, headings.horizontalAdvance(tr("Total")));
  }
  if (previous_) {
    for (const QString& heading : {tr("Previous"), tr("Change"), QStringLiteral("%")})
      widest = std::max(widest, headings.horizontalAdvance(heading));
  }
  list.countWidth = widest;
  return list;
}

QRect TvtGraph::AreaInSight() const {
  const QWidget* parent = parentWidget();
  const auto* area = qobject_cast<const QScrollArea*>(parent ? parent->parentWidget() : nullptr);
  if (!area || area->widget() != this) return rect();
  return rect() & QRect(-pos(), parent->size());
}

void TvtGraph::Render() {
  stale_ = false;
  imageArea_ = AreaInSight();
  image_ = Picture(imageArea_, devicePixelRatioF());
}

QImage TvtGraph::Picture(const QRect& area, qreal ratio) const {
  const QSize pixels(static_cast<int>(std::ceil(area.width() * ratio)),
                     static_cast<int>(std::ceil(area.height() * ratio)));
  QImage image(pixels, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(ratio);
  image.fill(palette().color(QPalette::Base));
  QPainter p(&image);
  p.translate(-area.topLeft());
  if (mode_ == 0) {
    DrawChart(p, area, ratio);
  } else {
    DrawList(p, area);
  }
  return image;
}

void TvtGraph::DrawChart(QPainter& p, const QRect& area, qreal ratio) const {
  const GraphGeometry g = Chart();
  // No values gives no layout: the background alone, rather than a division by zero.
  if (!g.HasBars() || series_.Rows() <= 0) return;
  const auto [first, last] = g.ColumnsIn(area.left(), area.right() + 1);
  QImage label(QSize(kLabelWidth, kLabelHeight) * ratio, QImage::Format_RGB32);
  label.setDevicePixelRatio(ratio);
  const QFontMetrics metrics(LabelFont());
  const std::vector<RaisedLabel> raised = RaisedLabels(g);
  std::vector<QRect> boxes;
  for (const RaisedLabel& r : raised) boxes.push_back(r.box);
  DrawOutlines(p, g, first, last);
  if (series_.Rows() > 1) {
    DrawStacked(p, label, metrics, g, first, last, boxes);
  } else {
    const BarColours colours = RowColours(0);
    for (int32_t c = first; c < last; ++c) {
      const int64_t v = series_.At(0, c);
      DrawBar(p, label, metrics, g, g.Bar(c, v, max_), colours, v, true, boxes);
    }
  }
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(LabelFont());
  p.setPen(palette().color(QPalette::Text));
  for (const RaisedLabel& r : raised) DrawTextAt(p, r.box.left(), r.box.top(), r.text);
  // Captions may reach past their bar, so those of bars just out of sight are drawn too.
  const int reach = g.Pitch() > 0 ? captionWidth_ / g.Pitch() + 1 : 0;
  DrawCaptions(p, g, std::max(0, first - reach), std::min(g.count, last + reach));
  if (series_.Rows() > 1) DrawLegend(p, area);
}

int64_t TvtGraph::PreviousColumn(int32_t column) const {
  if (!previous_ || column >= previous_->Buckets()) return 0;
  int64_t total = 0;
  for (int32_t r = 0; r < previous_->Rows(); ++r) total += previous_->At(r, column);
  return total;
}

QString TvtGraph::ValueText(int64_t value) const {
  return QString::fromStdString(AmountText(value, series_.Counted()));
}

// The previous span's values as dashed outlines, behind the bars they compare with.
void TvtGraph::DrawOutlines(QPainter& p, const GraphGeometry& g, int first, int last) const {
  if (!previous_) return;
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPen pen(palette().color(QPalette::Text), 1.5, Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  for (int32_t c = first; c < last; ++c) {
    const int64_t v = PreviousColumn(c);
    if (v <= 0) continue;
    const BarBox bar = g.Bar(c, v, max_);
    p.drawRect(QRectF(bar.x1 - 2, bar.top - 10, bar.x2 - bar.x1 + 4, bar.base - bar.top + 10));
  }
}

int64_t TvtGraph::ColumnTotal(int32_t column) const {
  int64_t total = 0;
  for (int32_t r = 0; r < series_.Rows(); ++r) total += series_.At(r, column);
  return total;
}

// The newest bucket is the one that starts last (the first when the periods run newest first);
// the largest the first of the highest totals.
std::vector<TvtGraph::RaisedLabel> TvtGraph::RaisedLabels(const GraphGeometry& g) const {
  const int32_t n = series_.Buckets();
  if (n == 0 || !g.HasBars()) return {};
  const int32_t newest = series_.Layout().Forward() ? n - 1 : 0;
  int32_t largest = 0;
  int64_t most = ColumnTotal(0);
  for (int32_t c = 1; c < n; ++c) {
    const int64_t total = ColumnTotal(c);
    if (total > most) std::tie(largest, most) = std::pair{c, total};
  }
  const QFontMetrics metrics(LabelFont());
  std::vector<RaisedLabel> raised;
  for (int32_t c : {newest, largest}) {
    if (!raised.empty() && raised.front().column == c) continue;
    const int64_t total = ColumnTotal(c);
    const QString text = ValueText(total);
    const int width = metrics.horizontalAdvance(text);
    if (g.LabelFits(std::min(width, kLabelWidth))) continue;  // it shows on its bar
    const BarBox bar = g.Bar(c, total, max_);
    // Above the top ellipse, kept inside the control.
    const int left = std::clamp(g.LabelLeft(bar.x1, width), 0, std::max(0, this->width() - width));
    const int top = std::max(0, bar.top - 10 - kLabelHeight - 1);
    raised.push_back({c, text, QRect(left, top, width, kLabelHeight)});
  }
  return raised;
}

// Each column's cylinders bottom up; the number on the top one is the column's total (the
// tooltip tells each row's count).
void TvtGraph::DrawStacked(QPainter& p, QImage& label, const QFontMetrics& metrics,
                           const GraphGeometry& g, int first, int last,
                           std::span<const QRect> raised) const {
  std::vector<int64_t> counts(series_.Rows());
  for (int32_t c = first; c < last; ++c) {
    for (int32_t r = 0; r < series_.Rows(); ++r) counts[r] = series_.At(r, c);
    const StackedColumn stack = StackBars(g, c, counts, max_);
    if (stack.bars.empty()) {
      DrawBar(p, label, metrics, g, g.Bar(c, 0, max_), RowColours(0), 0, true, raised);
      continue;
    }
    for (size_t i = 0; i < stack.bars.size(); ++i) {
      const bool top = i + 1 == stack.bars.size();
      DrawBar(p, label, metrics, g, stack.bars[i], RowColours(stack.rows[i]), stack.total, top,
              raised);
    }
  }
}

int64_t TvtGraph::RowTotal(int32_t row) const {
  int64_t total = 0;
  for (int64_t n : series_.Row(row)) total += n;
  return total;
}

// The legend stays at the left of the part in sight while a long chart scrolls. It shows as many
// rows as fit: a caption longer than its share of the line (an agent's whole text) is cut in the
// middle, so that its start and end both show; rows that still do not fit are summed up as
// "+N more".
void TvtGraph::DrawLegend(QPainter& p, const QRect& area) const {
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(LabelFont());
  const QFontMetrics metrics(LabelFont());
  constexpr int kSwatch = 10, kPad = 4, kSpace = 12, kNarrowestCaption = 90;
  const int rows = series_.Rows();
  const int room = std::max(0, area.width() - 2 * kPad);
  const int moreWidth = metrics.horizontalAdvance(tr("+%1 more").arg(rows));
  std::vector<QString> totals;
  for (int32_t r = 0; r < rows; ++r) totals.push_back(QStringLiteral(" (%1)").arg(RowTotal(r)));
  // The first n entries, their captions cut to an equal share of the line (less a "+N more"
  // when n leaves rows out); how many of them fit.
  std::vector<QString> texts;
  std::vector<int> widths;
  const auto fit = [&](int n) {
    const int line = room - (n < rows ? moreWidth : 0);
    const int share = line / n;
    texts.clear();
    widths.clear();
    for (int r = 0; r < n; ++r) {
      const int fixed = kSwatch + kPad + metrics.horizontalAdvance(totals[r]) + kSpace;
      const int captionRoom = std::max(kNarrowestCaption, share - fixed);
      texts.push_back(metrics.elidedText(Q(series_.Caption(r)), Qt::ElideMiddle, captionRoom) +
                      totals[r]);
      widths.push_back(kSwatch + kPad + metrics.horizontalAdvance(texts.back()) + kSpace);
    }
    return LegendEntriesThatFit(widths, 0, line);
  };
  // No entry is narrower than a swatch, a short caption and its spaces; a caption is cut to no
  // less than kNarrowestCaption, so that it still says something.
  int shown = 0;
  for (int n = std::min(rows, std::max(1, room / (kSwatch + kPad + kSpace + 20))); n >= 1; --n) {
    shown = fit(n);
    if (shown >= n) break;
  }
  int x = area.left() + kPad;
  const int y = area.top() + 3;
  p.setPen(palette().color(QPalette::Text));
  for (int r = 0; r < shown; ++r) {
    OutlinedRect(p, QRect(x, y, kSwatch, kSwatch), Qt::black, RowColours(r).body);
    DrawTextAt(p, x + kSwatch + kPad, y - 1, texts[r]);
    x += widths[r];
  }
  if (shown < rows) DrawTextAt(p, x, y - 1, tr("+%1 more").arg(rows - shown));
}

void TvtGraph::DrawCaptions(QPainter& p, const GraphGeometry& g, int first, int last) const {
  const CaptionMarks marks(series_.Layout(), g.CaptionStride(captionWidth_));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(LabelFont());
  p.setPen(palette().color(QPalette::Text));
  const QFontMetrics metrics(LabelFont());
  for (int c = first; c < last; ++c) {
    if (!marks.Captioned(c)) continue;
    const QString text = PeriodCaption(series_.Layout().PeriodOf(c));
    const int width = metrics.horizontalAdvance(text);
    const int left = g.CaptionLeft(c, width);
    if (left < 0 || left + width > this->width()) continue;
    DrawTextAt(p, left, g.CaptionTop(), text);
  }
}

void TvtGraph::DrawBar(QPainter& p, QImage& label, const QFontMetrics& metrics,
                       const GraphGeometry& g, const BarBox& bar, const BarColours& colours,
                       int64_t value, bool labelled, std::span<const QRect> raised) const {
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  OutlinedRect(p, Box(bar.x1, bar.top, bar.x2, bar.base), Qt::black, colours.body);
  OutlinedEllipse(p, Box(bar.x1, bar.base - 10, bar.x2, bar.base + 10), Qt::black, colours.bottom);
  for (const StripeBox& s : bar.stripes) {
    p.fillRect(Box(s.left, s.top, s.right, s.bottom).normalized(), Qt::white);
  }
  OutlinedEllipse(p, Box(bar.x1, bar.top - 10, bar.x2, bar.top + 10), Qt::black, colours.top);
  if (!labelled) return;

  const QString text = ValueText(value);
  const int width = metrics.horizontalAdvance(text);
  // A label wider than its share of the chart would run into its neighbours: the tooltip has it.
  if (!g.LabelFits(std::min(width, kLabelWidth))) return;
  const int left = bar.x1 + (bar.x2 - bar.x1) / 2 - width / 2;
  const QRect box(left - 1, bar.top - 9, width + 2, kLabelHeight + 1);
  for (const QRect& kept : raised) {
    if (kept.intersects(box)) return;
  }
  // Black text ANDed twice gives the shadow; white text ORed on top gives the number.
  PaintLabel(label, text);
  p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  p.drawImage(left, bar.top - 8, label);
  p.drawImage(left - 1, bar.top - 9, label);
  label.invertPixels();  // the same text, white on black: the glyphs are not antialiased
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  p.drawImage(left - 1, bar.top - 9, label);
}

void TvtGraph::DrawList(QPainter& p, const QRect& area) const {
  const ListGeometry list = List();
  p.setPen(palette().color(QPalette::Text));
  p.setFont(ListFont(true));
  DrawTextAt(p, 10, 10, tr("Time Period"));
  QStringList headings;
  if (series_.Rows() <= 1) {
    headings << (series_.Rows() == 1 ? Q(series_.Caption(0)) : tr("Visits"));
  } else {
    for (int32_t r = 0; r < series_.Rows(); ++r) headings << Q(series_.Caption(r));
    headings << tr("Total");
  }
  if (previous_) headings << tr("Previous") << tr("Change") << QStringLiteral("%");
  for (int i = 0; i < headings.size(); ++i) {
    DrawTextAt(p, list.CountRight(i) - p.fontMetrics().horizontalAdvance(headings[i]), 10,
               headings[i]);
  }
  p.setFont(ListFont(false));
  const auto [first, last] = list.LinesIn(area.top(), int64_t{area.bottom()} + 1);
  std::vector<int64_t> counts(series_.Rows());
  for (int32_t c = first; c < last; ++c) {
    const int y = static_cast<int>(list.LineTop(c));
    if (c == series_.Buckets()) {
      for (int32_t r = 0; r < series_.Rows(); ++r) counts[r] = series_.Total(r);
      std::optional<int64_t> before;
      if (previous_) before = previous_->GrandTotal();
      p.setFont(ListFont(true));
      DrawListLine(p, list, y, tr("Total"), counts, before, series_.GrandTotal());
      p.setFont(ListFont(false));
      continue;
    }
    for (int32_t r = 0; r < series_.Rows(); ++r) counts[r] = series_.At(r, c);
    std::optional<int64_t> before;
    if (previous_) before = PreviousColumn(c);
    DrawListLine(p, list, y, PeriodName(series_.Layout().PeriodOf(c)), counts, before,
                 std::nullopt);
  }
}

// One line of the list: the name, the counts of the rows and, for several rows, their total (or
// `whole`, where it is not their sum: visitors); with a comparison the previous value, the change
// and the change in percent of the whole.
void TvtGraph::DrawListLine(QPainter& p, const ListGeometry& list, int y, const QString& name,
                            const std::vector<int64_t>& counts, std::optional<int64_t> previous,
                            std::optional<int64_t> whole) const {
  DrawTextAt(p, 10, y, name);
  int column = 0;
  auto put = [&](const QString& text) {
    DrawTextAt(p, list.CountRight(column++) - p.fontMetrics().horizontalAdvance(text), y, text);
  };
  int64_t total = 0;
  for (int64_t n : counts) {
    put(ValueText(n));
    total += n;
  }
  if (whole) total = *whole;
  if (counts.size() > 1) put(ValueText(total));
  if (!previous) return;
  put(ValueText(*previous));
  const int64_t change = total - *previous;
  put((change > 0 ? QStringLiteral("+") : QString()) + ValueText(change));
  put(*previous == 0 ? QStringLiteral("–")
                     : QString::number(100.0 * double(change) / double(*previous), 'f', 1));
}

QString TvtGraph::ToolTipAt(const QPoint& point) const {
  // The legend's line names every row with its total, also those summed up as "+N more".
  if (mode_ == 0 && series_.Rows() > 1 && point.y() < kLegendHeight) {
    QString text;
    for (int32_t r = 0; r < series_.Rows(); ++r) {
      if (r > 0) text += '\n';
      text += QStringLiteral("%1 (%2)").arg(Q(series_.Caption(r))).arg(RowTotal(r));
    }
    return text;
  }
  int32_t k = -1;
  if (mode_ == 0) {
    k = Chart().ColumnAt(point.x());
  } else if (point.y() >= 40) {
    const auto [first, last] = List().LinesIn(point.y(), int64_t{point.y()} + 1);
    if (first < last) k = first;
  }
  if (k < 0 || k >= series_.Buckets()) return {};
  QString text = PeriodName(series_.Layout().PeriodOf(k));
  for (int32_t r = 0; r < series_.Rows(); ++r) {
    const int64_t n = series_.At(r, k);
    if (series_.Rows() == 1 && series_.Counted() == Measure::Visits) {
      text += QStringLiteral("\n%1 %2").arg(n).arg(n == 1 ? tr("visit") : tr("visits"));
    } else {
      text += QStringLiteral("\n%1: %2").arg(Q(series_.Caption(r)), ValueText(n));
    }
  }
  if (previous_)
    text += QStringLiteral("\n%1: %2").arg(tr("Previous"), ValueText(PreviousColumn(k)));
  return text;
}

QString WrapLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList out;
  for (const QString& line : text.split('\n')) {
    QString rest = line;
    while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
      // The longest start that fits, ended at its last space when it has one.
      int fits = 1;
      while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width) ++fits;
      const int space = rest.left(fits + 1).lastIndexOf(' ');
      const int cut = space > 0 ? space : fits;
      out << rest.left(cut);
      rest = rest.mid(space > 0 ? cut + 1 : cut);
    }
    out << rest;
  }
  return out.join('\n');
}

void TvtGraph::ScrollToBucket(int32_t k) {
  QWidget* parent = parentWidget();
  auto* area = qobject_cast<QScrollArea*>(parent ? parent->parentWidget() : nullptr);
  if (!area || area->widget() != this || k < 0 || k >= series_.Buckets()) return;
  // A new minimum width reaches the box through a posted layout request: handle it now, so that
  // the control has its width and the box its scroll range.
  QCoreApplication::sendPostedEvents(parent, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(area, QEvent::LayoutRequest);
  const GraphGeometry g = Chart();
  if (!g.HasBars()) return;
  // Centred where the chart allows; the ends of the chart stop at the ends of the box.
  area->ensureVisible(g.Left(k) + g.barWidth / 2, height() / 2, area->viewport()->width() / 2, 0);
}

bool TvtGraph::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = ToolTipAt(help->pos());
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    // A tooltip of long captions (agents' texts) is wrapped at the screen's width.
    const QScreen* shown = screen();
    const int width = shown ? shown->availableGeometry().width() * 9 / 10 : 1000;
    QToolTip::showText(help->globalPos(), WrapLines(text, QFontMetrics(QToolTip::font()), width),
                       this);
  }
  return true;
}

void TvtGraph::paintEvent(QPaintEvent*) {
  if (stale_ || AreaInSight() != imageArea_ || image_.devicePixelRatio() != devicePixelRatioF()) {
    Render();
  }
  QPainter p(this);
  p.drawImage(imageArea_.topLeft(), image_);
}

void TvtGraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) stale_ = true;
  if (event->type() == QEvent::ParentChange) FollowParent();
  QWidget::changeEvent(event);
}

bool TvtGraph::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && align_ == Align::Client) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void TvtGraph::FollowParent() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const bool client = align_ == Align::Client;
  auto* area = qobject_cast<QScrollArea*>(parent->parentWidget());
  if (area && area->widget() == this) {
    area->setWidgetResizable(client);
    return;
  }
  parent->removeEventFilter(this);
  if (!client) return;
  parent->installEventFilter(this);
  setGeometry(parent->rect());
}

}  // namespace vt
