// A Refresh read on the window's worker thread against the same Refresh on the calling thread:
// the worker must cost nothing beyond noise. Each round reads the log into a fresh project both
// ways, in alternating order; the figure is the median ratio of the rounds.
//
//   bench_refresh_worker LOG [ROUNDS]
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BackgroundRefresh.h"
#include "Project.h"

namespace {

using Clock = std::chrono::steady_clock;
const vt::CivilTime kNow{2026, 12, 20, 18, 0, 0};

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double OnThisThread(const std::string& log) {
  vt::Project project;
  project.LogFileName = log;
  auto start = Clock::now();
  vt::RefreshLog(project, kNow);
  return Seconds(start);
}

double OnTheWorker(const std::string& log) {
  vt::Project project;
  project.LogFileName = log;
  vt::BackgroundRefresh worker;
  auto start = Clock::now();
  worker.Start(project, kNow);
  worker.Finish(project);
  return Seconds(start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_refresh_worker LOG [ROUNDS]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const std::string log = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<double> plain, worker, ratio;
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = OnThisThread(log);
      b = OnTheWorker(log);
    } else {
      b = OnTheWorker(log);
      a = OnThisThread(log);
    }
    plain.push_back(a);
    worker.push_back(b);
    ratio.push_back(b / a);
  }
  const double r = Median(ratio);
  std::printf("| %-46s | %-22s | %-26s | %-4s |\n", "Refresh on the worker / on the caller",
              "<= 1.05 (noise)",
              (std::to_string(r).substr(0, 5) + " (" + std::to_string(Median(worker)).substr(0, 5) +
               " s / " + std::to_string(Median(plain)).substr(0, 5) + " s)")
                  .c_str(),
              r <= 1.05 ? "ok" : "FAIL");
  return 0;
}
