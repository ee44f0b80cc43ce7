// A fleet's merge: per-server projects merged into one, against opening them all.
//
//   bench_merge [--threads N] [--append] PROJECT.vtq...
//
// Opens every project one after another (the projects kept, as a desktop holding them all
// would), then merges them all into an empty project with --merge's engine on N threads (default:
// one a core) and on one, and with --append also Append of each (the plain way). Prints the
// times, the merged visits and the peak memory. For the reference figures make 16 servers' logs
// and their projects with
//   genlog --lines 1000000 --seed S --end 2026-12-20 --days 40 --out hostS.log   (S = 1..16)
//   vantrel-report --log hostS.log --refresh --save hostS.vtq
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CoreUse.h"
#include "Error.h"
#include "LoadTypes.h"
#include "ProjectFile.h"
#include "ProjectMerge.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A digest of the project's bytes (FNV-1a), to compare two merges without holding their files.
uint64_t Digest(const vt::Project& project) {
  uint64_t h = 1469598103934665603ull;
  vt::WriteProject(project, [&](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  });
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int threads = vt::DefaultThreads(vt::ReadCoreUse());
  bool append = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--append") == 0) {
      append = true;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_merge [--threads N] [--append] PROJECT.vtq...\n");
    return 2;
  }
  try {
    double open = 0;
    {
      std::vector<std::unique_ptr<vt::Project>> opened;
      auto start = std::chrono::steady_clock::now();
      for (const std::string& f : files) {
        opened.push_back(std::make_unique<vt::Project>());
        vt::OpenProject(*opened.back(), f);
      }
      open = Seconds(start);
      std::printf("open all %zu projects:       %8.3f s  (peak %.0f MiB)\n", files.size(), open,
                  PeakMiB());
    }
    uint64_t mergedDigest = 0;
    for (int n : {threads, 1}) {
      vt::Project merged;
      vt::MergeOptions options;
      options.threads = n;
      auto start = std::chrono::steady_clock::now();
      vt::MergeOutcome outcome = vt::MergeProjects(merged, files, options);
      double seconds = Seconds(start);
      vt::VisitTally tally = vt::TallyVisits(merged.VisitTree);
      std::printf(
          "merge on %2d threads:         %8.3f s  = %.2fx open  (%zu visits read, %lld "
          "merged, %lld hits; peak %.0f MiB)\n",
          n, seconds, seconds / open, outcome.visitsRead, static_cast<long long>(tally.visits),
          static_cast<long long>(tally.hits), PeakMiB());
      if (n == threads) mergedDigest = Digest(merged);
      if (threads == 1) break;
    }
    if (append) {
      vt::Project plain;
      auto start = std::chrono::steady_clock::now();
      for (const std::string& f : files) vt::AppendProject(plain, f);
      double seconds = Seconds(start);
      const bool same = Digest(plain) == mergedDigest;
      std::printf("append of each (plain way):  %8.3f s  = %.2fx open  (%s)\n", seconds,
                  seconds / open, same ? "the same bytes as the merge" : "DIFFERENT");
      if (!same) return 1;
    }
    return 0;
  } catch (const vt::Error& e) {
    std::fprintf(stderr, "bench_merge: %s\n", e.what());
    return 1;
  }
}
