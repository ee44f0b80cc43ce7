// Open and Save of a large project, measured against a fresh load of the log it came from on the
// default threads, in rounds that alternate each figure; medians of the rounds.
//
//   bench_project LOG [PROJECT] [--threads N] [--rounds N]
//
// Loads LOG, saves it as PROJECT (default: LOG.vtq), then in each round loads the log again,
// opens the project on one thread and on N (default: the cores free now) and writes it on one
// thread and on N. A save's writing (the records into the new file) is timed apart from its
// flush to the disk. The saves of every thread count must give the same bytes. For the reference
// figures make the log with
//   genlog --lines 10000000 --seed 11 --end 2026-12-20 --days 40
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CoreUse.h"
#include "Error.h"
#include "ProjectFile.h"
#include "ReplacingFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Binary mode keeps every byte as stored, which the comparison at the end of main depends on.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct SaveTimes {
  double writing = 0, flush = 0;
};

SaveTimes TimedSave(const vt::Project& p, const std::string& path, int threads) {
  vt::ReplacingFile file(path);
  auto start = Clock::now();
  vt::WriteProjectFile(p, file, threads);
  SaveTimes t;
  t.writing = Seconds(start);
  start = Clock::now();
  file.Commit();
  t.flush = Seconds(start);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_project LOG [PROJECT] [--threads N] [--rounds N]\n");
    return 2;
  }
  std::string log = argv[1];
  std::string file = log + ".vtq";
  int threads = vt::DefaultThreads(vt::ReadCoreUse());
  int rounds = 5;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      file = argv[i];
    }
  }
  const vt::CivilTime now{2026, 12, 21, 0, 0, 0};
  try {
    vt::Project loaded;
    loaded.LogFileName = log;
    vt::RefreshOptions options;
    options.threads = threads;
    vt::RefreshLog(loaded, now, options);
    vt::SaveProject(loaded, file);
    const std::string again = file + ".again";
    vt::VisitTally tally = vt::TallyVisits(loaded.VisitTree);
    std::printf("%lld visits, %lld hits; project file %.1f MB; %d threads\n",
                static_cast<long long>(tally.visits), static_cast<long long>(tally.hits),
                static_cast<double>(std::filesystem::file_size(file)) / 1e6, threads);
    std::vector<double> load, open1, openN, write1, writeN, flush;
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
      {
        vt::Project fresh;
        fresh.LogFileName = log;
        auto start = Clock::now();
        vt::RefreshLog(fresh, now, options);
        load.push_back(Seconds(start));
      }
      for (int t : {1, threads}) {
        vt::Project opened;
        auto start = Clock::now();
        vt::OpenProject(opened, file, t);
        (t == 1 ? open1 : openN).push_back(Seconds(start));
      }
      for (int t : {1, threads}) {
        SaveTimes s = TimedSave(loaded, again, t);
        (t == 1 ? write1 : writeN).push_back(s.writing);
        flush.push_back(s.flush);
        same = same && FileBytes(again) == FileBytes(file);
      }
    }
    std::filesystem::remove(again);
    const double l = Median(load);
    auto row = [&](const char* what, double s) {
      std::printf("  %-28s %8.3f s  %5.2fx the load\n", what, s, s / l);
    };
    std::printf("medians of %d rounds:\n", rounds);
    row("load of the log, N threads", l);
    row("open, 1 thread", Median(open1));
    row("open, N threads", Median(openN));
    row("save's writing, 1 thread", Median(write1));
    row("save's writing, N threads", Median(writeN));
    row("save's flush to disk", Median(flush));
    std::printf("saved bytes of every thread count: %s\n", same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
  } catch (const vt::Error& e) {
    std::fprintf(stderr, "bench_project: %s\n", e.what());
    return 1;
  }
}
