// Open and Save of a large project, measured against loading the log it came from.
//
//   bench_project LOG [PROJECT]
//
// Loads LOG, saves it as PROJECT (default: LOG.vtq), then opens and saves it a few times and
// prints the best figures. For the reference figures make the log with
//   genlog --lines 1000000 --seed 11 --end 2026-12-20 --days 40
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Error.h"
#include "ProjectFile.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <class F>
double Best(int runs, F&& run) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, Seconds(start));
  }
  return best;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Print(const char* what, double seconds, double bytes, double lines) {
  std::printf("%-6s %8.3f s  %8.1f MB/s  %10.0f lines/s equivalent\n", what, seconds,
              bytes / seconds / 1e6, lines / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_project LOG [PROJECT]\n");
    return 2;
  }
  std::string log = argv[1];
  std::string file = argc > 2 ? argv[2] : log + ".vtq";
  constexpr int kRuns = 3;
  try {
    vt::Project loaded;
    loaded.LogFileName = log;
    auto start = std::chrono::steady_clock::now();
    vt::LoadStats stats = vt::RefreshLog(loaded, vt::CivilTime{2026, 12, 20, 18, 0, 0}, {}).lines;
    double loadSeconds = Seconds(start);
    double logBytes = static_cast<double>(std::filesystem::file_size(log));
    double lines = static_cast<double>(stats.read);
    vt::VisitTally tally = vt::TallyVisits(loaded.VisitTree);
    std::printf("log: %.0f lines, %.1f MB; project: %lld visits, %lld hits\n", lines,
                logBytes / 1e6, static_cast<long long>(tally.visits),
                static_cast<long long>(tally.hits));
    Print("load", loadSeconds, logBytes, lines);

    double save = Best(kRuns, [&] { vt::SaveProject(loaded, file); });
    double fileBytes = static_cast<double>(std::filesystem::file_size(file));
    std::printf("project file: %.1f MB\n", fileBytes / 1e6);
    Print("save", save, fileBytes, lines);

    double open = Best(kRuns, [&] {
      vt::Project opened;
      vt::OpenProject(opened, file);
    });
    Print("open", open, fileBytes, lines);
    std::printf("open is %.2fx as fast as loading the log, save %.2fx\n", loadSeconds / open,
                loadSeconds / save);

    vt::Project opened;
    vt::OpenProject(opened, file);
    std::string again = file + ".again";
    vt::SaveProject(opened, again);
    bool same = FileBytes(file) == FileBytes(again);
    std::filesystem::remove(again);
    std::printf("saved again after open: %s\n", same ? "byte-identical" : "DIFFERENT");
    return same ? 0 : 1;
  } catch (const vt::Error& e) {
    std::fprintf(stderr, "bench_project: %s\n", e.what());
    return 1;
  }
}
