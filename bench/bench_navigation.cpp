// A navigation step of the main window on a large log: recompute the selected view's series and
// redraw the chart, as one press of an arrow button does; and the counters of a Refresh.
//
//   bench_navigation LOG        (run with QT_QPA_PLATFORM=offscreen where there is no desktop)
//
// Prints table rows in the form of bench_targets.
#include <QApplication>
#include <QListWidget>

#include <chrono>
#include <cstdio>
#include <optional>

#include "Graph.h"
#include "Platform.h"
#include "Project.h"
#include "VTMain.h"

namespace {

using Clock = std::chrono::steady_clock;

// A platform that answers nothing and makes no sound.
class QuietPlatform : public vt::Platform {
 public:
  void Beep() override {}
  void PlaySound(const QString&) override {}
  void ShowError(QWidget*, const QString& message) override {
    std::fprintf(stderr, "error: %s\n", message.toLocal8Bit().constData());
  }
  vt::Answer AskYesNoCancel(QWidget*, const QString&, const QString&) override {
    return vt::Answer::No;
  }
  std::optional<QString> OpenFileName(QWidget*, const vt::FileDialogSpec&) override { return {}; }
  std::optional<QString> SaveFileName(QWidget*, const vt::FileDialogSpec&) override { return {}; }
  vt::CivilTime Now() override { return {2026, 12, 20, 18, 0, 0}; }
  int ShowModal(QDialog&) override { return 0; }
};

template <class F>
double BestMs(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void Row(const char* figure, double ms) {
  std::printf("| %-46s | %-22s | %-26s | %-4s |\n", figure, "< 16 ms",
              (std::to_string(ms).substr(0, 5) + " ms").c_str(), ms < 16 ? "pass" : "FAIL");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_navigation LOG\n");
    return 2;
  }
  QApplication app(argc, argv);
  QuietPlatform platform;
  vt::TfrmVTMain window(platform);
  window.show();
  vt::Project& project = window.project();
  project.LogFileName = argv[1];
  window.RefreshClick();
  vt::AddView(project, vt::RelativeView("Hours of six weeks", vt::Hours, vt::Days, 41, 0));
  vt::AddView(project, vt::RelativeView("Last 7 days", vt::Days, vt::Days, 6, 0));
  window.FillViewList();
  window.viewList()->setCurrentRow(0);
  window.ViewListClick();
  double step = BestMs(20, [&] {
    window.LeftClick();  // shift mode: one day into the past, recomputed and redrawn
  });
  Row("navigation step, chart (1000 buckets, 1M log)", step);
  window.GraphTextClick();  // the value list: 1000 lines of text
  double listStep = BestMs(20, [&] { window.LeftClick(); });
  Row("navigation step, list (1000 buckets, 1M log)", listStep);
  window.GraphTextClick();
  window.viewList()->setCurrentRow(1);
  window.ViewListClick();
  double weekStep = BestMs(20, [&] { window.LeftClick(); });
  Row("navigation step, chart (7 days, 1M log)", weekStep);
  double counters = BestMs(5, [&] { vt::CountVisits(project.VisitTree, platform.Now()); });
  Row("Visits Total and Today (1M-line log)", counters);
  return 0;
}
