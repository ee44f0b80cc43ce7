#include "ReportChart.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "ReportHtml.h"

namespace vt {
namespace {

// The drawing's own units; the page scales it to its width.
constexpr double kWidth = 1000, kHeight = 260;
constexpr double kLeft = 56, kRight = 8, kTop = 12, kBottom = 34;
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;
// The most period captions under a chart, so that they never overlap.
constexpr size_t kMostCaptions = 12;
// Rows of a breakdown take these colours in turn (the style sheet defines .s0 to .s7).
constexpr size_t kColours = 8;

void Number(std::string& out, double v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1);
  size_t n = static_cast<size_t>(end - text);
  if (n >= 2 && text[n - 1] == '0' && text[n - 2] == '.') n -= 2;  // 12.0 reads 12
  out.append(text, n);
}

// What each period's bar reaches: the sum of its rows.
std::vector<int64_t> StackHeights(const ReportView& view) {
  std::vector<int64_t> heights(view.periods.size(), 0);
  for (const ReportRow& row : view.rows)
    for (size_t k = 0; k < heights.size() && k < row.counts.size(); ++k)
      heights[k] += row.counts[k];
  return heights;
}

// A step of 1, 2 or 5 times a power of ten that cuts the scale into at most 5 parts.
int64_t ScaleStep(int64_t top) {
  int64_t step = 1;
  for (;;) {
    for (int64_t m : {1, 2, 5}) {
      if (top <= step * m * 5) return step * m;
    }
    step *= 10;
  }
}

struct Scale {
  int64_t top = 1;   // the value at the top of the plot
  int64_t step = 1;  // between grid lines
  double Y(double v) const {
    return kTop + kPlotHeight - v * kPlotHeight / static_cast<double>(top);
  }
};

Scale ScaleOf(const std::vector<int64_t>& heights) {
  const int64_t highest = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
  Scale s;
  s.step = ScaleStep(std::max<int64_t>(highest, 1));
  s.top = (std::max<int64_t>(highest, 1) + s.step - 1) / s.step * s.step;
  return s;
}

void AppendGrid(std::string& out, const Scale& s) {
  out += "<g class=\"grid\">";
  for (int64_t v = 0; v <= s.top; v += s.step) {
    const double y = s.Y(static_cast<double>(v));
    out += "<line x1=\"" + std::to_string(static_cast<int>(kLeft)) + "\" x2=\"" +
           std::to_string(static_cast<int>(kWidth - kRight)) + "\" y1=\"";
    Number(out, y);
    out += "\" y2=\"";
    Number(out, y);
    out += "\"/><text x=\"" + std::to_string(static_cast<int>(kLeft - 6)) + "\" y=\"";
    Number(out, y + 4);
    out += "\">" + std::to_string(v) + "</text>";
  }
  out += "</g>";
}

// Every how many periods a caption goes: a step of whole days for hours and of whole weeks for
// days where one fits, so that captions fall on the same hour or weekday; at most kMostCaptions.
int64_t CaptionStep(const ReportView& view) {
  const auto n = static_cast<int64_t>(view.periods.size());
  const int64_t least = std::max<int64_t>(1, (n + kMostCaptions - 1) / kMostCaptions);
  static constexpr int64_t kHourSteps[] = {1, 2, 3, 4, 6, 12, 24, 48, 72, 168, 336, 672};
  static constexpr int64_t kDaySteps[] = {1, 2, 7, 14, 28, 56, 91, 182, 364};
  const std::span<const int64_t> steps =
      view.grouping == "hours"  ? std::span<const int64_t>(kHourSteps)
      : view.grouping == "days" ? std::span<const int64_t>(kDaySteps)
                                : std::span<const int64_t>();
  for (int64_t step : steps)
    if (step >= least) return step;
  return least;
}

void AppendCaptions(std::string& out, const ReportView& view) {
  const size_t n = view.periods.size();
  const int64_t every = CaptionStep(view);
  const double slot = kPlotWidth / static_cast<double>(n);
  out += "<g class=\"captions\">";
  for (size_t k = 0; k < n; ++k) {
    // Counted from the calendar's start, so a day step captions midnights.
    if (view.periods[k].ordinal % every != 0) continue;
    out += "<text x=\"";
    Number(out, kLeft + slot * (static_cast<double>(k) + 0.5));
    out += "\" y=\"" + std::to_string(static_cast<int>(kHeight - kBottom + 16)) + "\">" +
           HtmlText(view.periods[k].caption) + "</text>";
  }
  out += "</g>";
}

void AppendRect(std::string& out, double x, double y, double w, double h, const char* cls) {
  out += "<rect";
  out += cls;
  out += " x=\"";
  Number(out, x);
  out += "\" y=\"";
  Number(out, y);
  out += "\" width=\"";
  Number(out, w);
  out += "\" height=\"";
  Number(out, h);
  out += "\"/>";
}

// A bar per period: a plain view's bar is one rect of class "bar"; a breakdown's is a group of
// class "bar" holding a rect per row that counts something there, stacked in row order.
void AppendBars(std::string& out, const ReportView& view, const Scale& s) {
  const size_t n = view.periods.size();
  const double slot = kPlotWidth / static_cast<double>(n);
  const double width = std::max(slot * 0.8, 0.1);
  const bool stacked = !view.category.empty();
  for (size_t k = 0; k < n; ++k) {
    const double x = kLeft + slot * static_cast<double>(k) + (slot - width) / 2;
    if (!stacked) {
      const int64_t v = view.rows.empty() ? 0 : view.rows[0].counts[k];
      const double y = s.Y(static_cast<double>(v));
      AppendRect(out, x, y, width, kTop + kPlotHeight - y, " class=\"bar\"");
      continue;
    }
    out += "<g class=\"bar\">";
    int64_t below = 0;
    for (size_t r = 0; r < view.rows.size(); ++r) {
      const int64_t v = view.rows[r].counts[k];
      if (v == 0) continue;
      const double y = s.Y(static_cast<double>(below + v));
      const std::string cls = " class=\"s" + std::to_string(r % kColours) + "\"";
      AppendRect(out, x, y, width, s.Y(static_cast<double>(below)) - y, cls.c_str());
      below += v;
    }
    out += "</g>";
  }
}

// The previous span's value in each period's place, as an outline behind its bar.
void AppendOutlines(std::string& out, const ReportView& view, const Scale& s) {
  if (!view.previous) return;
  const size_t n = view.periods.size();
  const double slot = kPlotWidth / static_cast<double>(n);
  const double width = std::max(slot * 0.9, 0.1);
  for (size_t k = 0; k < n && k < view.previous->size(); ++k) {
    const int64_t v = (*view.previous)[k];
    if (v <= 0) continue;
    const double x = kLeft + slot * static_cast<double>(k) + (slot - width) / 2;
    const double y = s.Y(static_cast<double>(v));
    AppendRect(out, x, y, width, kTop + kPlotHeight - y, " class=\"prev\"");
  }
}

// One area per row, stacked in row order; the top row's outline is its area's edge.
void AppendAreas(std::string& out, const ReportView& view, const Scale& s) {
  const size_t n = view.periods.size();
  const double slot = kPlotWidth / static_cast<double>(n);
  std::vector<int64_t> below(n, 0), above(n, 0);
  for (size_t r = 0; r < view.rows.size(); ++r) {
    for (size_t k = 0; k < n; ++k) above[k] = below[k] + view.rows[r].counts[k];
    out += "<path class=\"area s" + std::to_string(r % kColours) + "\" d=\"M";
    for (size_t k = 0; k < n; ++k) {
      Number(out, kLeft + slot * (static_cast<double>(k) + 0.5));
      out += ',';
      Number(out, s.Y(static_cast<double>(above[k])));
      out += k + 1 < n ? "L" : "";
    }
    for (size_t k = n; k-- > 0;) {
      out += 'L';
      Number(out, kLeft + slot * (static_cast<double>(k) + 0.5));
      out += ',';
      Number(out, s.Y(static_cast<double>(below[k])));
    }
    out += "Z\"/>";
    below.swap(above);
  }
}

}  // namespace

void AppendChart(std::string& out, const ReportView& view, const std::string& table) {
  const size_t n = view.periods.size();
  const bool areas = n > kMostBars;
  out += "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         std::to_string(static_cast<int>(kWidth)) + " " +
         std::to_string(static_cast<int>(kHeight)) + "\" role=\"img\" data-table=\"" + table +
         "\" data-periods=\"" + std::to_string(n) + "\" data-drawn=\"" +
         (areas ? "areas" : "bars") + "\" aria-label=\"Chart of " + HtmlText(view.name) + "\">";
  if (n > 0) {
    std::vector<int64_t> heights = StackHeights(view);
    if (view.previous)
      for (size_t k = 0; k < heights.size() && k < view.previous->size(); ++k)
        heights[k] = std::max(heights[k], (*view.previous)[k]);
    const Scale scale = ScaleOf(heights);
    AppendGrid(out, scale);
    out += "<g class=\"plot\">";
    if (!areas) AppendOutlines(out, view, scale);
    areas ? AppendAreas(out, view, scale) : AppendBars(out, view, scale);
    out += "</g>";
    AppendCaptions(out, view);
  }
  out += "</svg>";
}

}  // namespace vt
