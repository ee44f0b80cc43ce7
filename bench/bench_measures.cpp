// The figures of a view's measures, calendar units and comparison on the 1M-line log, in process:
//
//   bench_measures LOG1M
//
// Each round times every figure once, in an order that turns round by round, so that a slow
// moment of the shared machine falls on each of them alike; a figure is the median of its rounds.
// The hit measures are also timed with each shortcut of their count taken away (CountShortcuts),
// and what each shortcut gains is printed below the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Error.h"
#include "Exclusions.h"
#include "Project.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 21;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int failures = 0;

void Row(const std::string& figure, const std::string& target, double ms, double limitMs) {
  const bool pass = ms < limitMs;
  std::printf("| %-52s | %-10s | %9.2f ms | %-4s |\n", figure.c_str(), target.c_str(), ms,
              pass ? "pass" : "FAIL");
  if (!pass) ++failures;
}

vt::AViews Hourly(vt::Measure measure, bool compare = false) {
  vt::AViews v = vt::RelativeView(vt::MeasureWord(measure), vt::Hours, vt::Hours, 999, 0);
  v.Count = measure;
  v.Compare = compare;
  return v;
}

// The view's series as ViewSeries counts it, with only the given shortcuts.
void CountWith(const vt::Project& p, const vt::AViews& view, vt::LogTime at,
               vt::CountShortcuts shortcuts) {
  vt::VisitFilter filter(p.Exclude);
  vt::ComputeSeries(view, p.VisitTree, at, filter, p.Pages, shortcuts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_measures LOG1M\n");
    return 2;
  }
  try {
    vt::Project p;
    p.LogFileName = argv[1];
    const vt::CivilTime now{2026, 12, 20, 18, 0, 0};
    vt::RefreshLog(p, now, {});
    const vt::LogTime at = vt::Compose(now);
    const vt::AViews months =
        vt::RelativeView("10 years", vt::CalendarMonths, vt::CalendarMonths, 119, 0);
    struct Figure {
      std::string name, target;
      double limit;
      std::function<void()> run;
    };
    std::vector<Figure> figures;
    for (vt::Measure m : {vt::Measure::Visits, vt::Measure::Visitors, vt::Measure::Hits,
                          vt::Measure::Pages, vt::Measure::Bytes}) {
      figures.push_back({std::string(vt::MeasureWord(m)) + ", 1000 hours", "< 50 ms", 50,
                         [&p, at, m] { vt::ViewSeries(p, Hourly(m), at); }});
    }
    figures.push_back({"hits, 1000 hours, with the previous span", "< 2x hits", 100, [&p, at] {
                         const vt::AViews v = Hourly(vt::Measure::Hits, true);
                         vt::ViewSeries(p, v, at);
                         vt::PreviousViewSeries(p, v, at);
                       }});
    figures.push_back({"visits, calendar months of 10 years", "< 20 ms", 20,
                       [&p, at, &months] { vt::ViewSeries(p, months, at); }});
    const size_t measured = figures.size();
    // For each hit measure: with every shortcut, without the sums, without the stream.
    const vt::Measure byHit[] = {vt::Measure::Hits, vt::Measure::Pages, vt::Measure::Bytes};
    const vt::CountShortcuts ways[] = {{true, true}, {false, true}, {true, false}};
    for (vt::Measure m : byHit) {
      for (vt::CountShortcuts way : ways) {
        figures.push_back({"", "", 0, [&p, at, m, way] { CountWith(p, Hourly(m), at, way); }});
      }
    }
    std::vector<std::vector<double>> ms(figures.size());
    for (int round = 0; round < kRounds; ++round) {
      for (size_t i = 0; i < figures.size(); ++i) {
        const size_t f = (i + round) % figures.size();
        const auto start = Clock::now();
        figures[f].run();
        ms[f].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    std::printf("| %-52s | %-10s | %12s | %-4s |\n", "figure (median of 21 alternating rounds)",
                "target", "measured", "");
    for (size_t f = 0; f < measured; ++f) {
      double limit = figures[f].limit;
      if (figures[f].target == "< 2x hits") limit = 2 * Median(ms[2]) * 1.05;
      Row(figures[f].name, figures[f].target, Median(ms[f]), limit);
    }
    std::printf("\n| %-8s | %12s | %14s | %6s | %14s | %6s |\n", "measure", "all", "without sums",
                "gain", "without stream", "gain");
    for (size_t i = 0; i < std::size(byHit); ++i) {
      const double all = Median(ms[measured + 3 * i]);
      const double noSums = Median(ms[measured + 3 * i + 1]);
      const double noStream = Median(ms[measured + 3 * i + 2]);
      std::printf("| %-8s | %9.2f ms | %11.2f ms | %5.0f%% | %11.2f ms | %5.0f%% |\n",
                  vt::MeasureWord(byHit[i]), all, noSums, (noSums / all - 1) * 100, noStream,
                  (noStream / all - 1) * 100);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_measures: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
