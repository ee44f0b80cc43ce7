// A navigation step of the main window on a large log: recompute the selected view's series and
// redraw the chart, as one press of an arrow button does; the counters of a Refresh; and a view
// of 100000 hours: selecting it (compute and first paint) and scrolling its chart and its list.
//
//   bench_navigation LOG        (run with QT_QPA_PLATFORM=offscreen where there is no desktop)
//
// Prints table rows in the form of bench_targets.
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Graph.h"
#include "Platform.h"
#include "Project.h"
#include "ProjectFile.h"
#include "VTMain.h"

namespace {

using Clock = std::chrono::steady_clock;

// A platform that answers nothing and makes no sound.
class QuietPlatform : public vt::Platform {
 public:
  void Beep() override {}
  void PlaySound(const QString&) override {}
  void ShowError(QWidget*, const QString& message, const QString&) override {
    std::fprintf(stderr, "error: %s\n", message.toLocal8Bit().constData());
  }
  vt::Answer AskYesNoCancel(QWidget*, const QString&, const QString&) override {
    return vt::Answer::No;
  }
  bool Confirm(QWidget*, const QString&, const QString&) override { return false; }
  vt::DiskChoice AskChangedOnDisk(QWidget*, const QString&, const QString&) override {
    return vt::DiskChoice::Cancel;
  }
  bool ChoosePrinter(QWidget*, QPrinter&) override { return false; }
  std::optional<QString> OpenFileName(QWidget*, const vt::FileDialogSetup&) override { return {}; }
  std::optional<QString> SaveFileName(QWidget*, const vt::FileDialogSetup&) override { return {}; }
  vt::CivilTime Now() override { return {2026, 12, 20, 18, 0, 0}; }
  vt::CoreUse Cores() override { return vt::ReadCoreUse(); }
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

void Row(const char* figure, double ms, double target = 16) {
  const std::string goal = "< " + std::to_string(static_cast<int>(target)) + " ms";
  std::printf("| %-46s | %-22s | %-26s | %-4s |\n", figure, goal.c_str(),
              (std::to_string(ms).substr(0, 5) + " ms").c_str(), ms < target ? "pass" : "FAIL");
}

// The median of the times of single runs.
template <class F>
double MedianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One frame of scrolling: the bar moves by `by` pixels (back to the start at the end) and the
// box paints its view, as a drag or a wheel turn makes it. The view is rendered into a picture
// of its own, which runs the same paint events as the screen does (the offscreen platform shows
// nothing).
void PaintView(QScrollArea* box) {
  static QImage frame;
  if (frame.size() != box->viewport()->size()) {
    frame = QImage(box->viewport()->size(), QImage::Format_RGB32);
  }
  box->viewport()->render(&frame);
}

void ScrollFrame(QScrollArea* box, QScrollBar* bar, int by) {
  const int next = bar->value() + by > bar->maximum() ? 0 : bar->value() + by;
  bar->setValue(next);
  PaintView(box);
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
  // The Refresh runs on the window's worker: the figures need the tree it reads.
  while (window.Loading()) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::fprintf(stderr, "%s: %lld visits\n", argv[1],
               static_cast<long long>(vt::TallyVisits(project.VisitTree).visits));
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

  // A view of 100000 hours: selecting it computes the series and paints the chart's first frame.
  vt::AddView(project, vt::RelativeView("100000 hours", vt::Hours, vt::Hours, 99999, 0));
  window.FillViewList();
  const auto selectLong = [&] {
    window.viewList()->setCurrentRow(2);
    window.ViewListClick();
    PaintView(window.scrollBox());
  };
  double longSelect = MedianMs(11, selectLong);
  Row("compute + first paint, 100000 buckets, 1M log", longSelect, 50);
  for (int tick = 0; tick < 20; ++tick) window.AnimateTimer();
  QScrollArea* box = window.scrollBox();
  double chartFrame = MedianMs(200, [&] { ScrollFrame(box, box->horizontalScrollBar(), 40); });
  Row("scroll frame, chart of 100000 buckets", chartFrame, 16.7);
  window.GraphTextClick();
  selectLong();
  window.AnimateTimer();
  double listFrame = MedianMs(200, [&] { ScrollFrame(box, box->verticalScrollBar(), 45); });
  Row("scroll frame, list of 100000 lines", listFrame, 16.7);
  return 0;
}
