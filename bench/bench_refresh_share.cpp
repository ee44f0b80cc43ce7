// A small Refresh of a big project: the log grew by a share of its lines since the project was
// saved. Measured in the process, in rounds that alternate: the Refresh of the new lines on one
// thread and on the default threads (each after an Open of the saved project, not timed), and a
// fresh load of the whole log on the default threads; medians of the rounds.
//
//   bench_refresh_share LOG [--share 0.01] [--rounds 10] [--threads N] [--work DIR]
//
// Makes in DIR (default: LOG's folder) a copy of the first lines of LOG, loads and saves it, then
// puts the whole of LOG in its place, so that each Refresh reads the share of lines after it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CoreUse.h"
#include "Error.h"
#include "ProjectFile.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const vt::CivilTime kNow{2026, 12, 21, 0, 0, 0};

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The first bytes of `from` up to the line end at or after `bytes` into `to`.
void CopyHead(const std::string& from, const std::string& to, uint64_t bytes) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::vector<char> block(8 << 20);
  uint64_t copied = 0;
  while (copied < bytes && in) {
    in.read(block.data(),
            static_cast<std::streamsize>(std::min<uint64_t>(block.size(), bytes - copied)));
    out.write(block.data(), in.gcount());
    copied += static_cast<uint64_t>(in.gcount());
  }
  for (char c; in.get(c);) {
    out.put(c);
    if (c == '\n') break;
  }
}

double TimedRefresh(vt::Project& p, int threads, vt::LoadStats* lines = nullptr) {
  vt::RefreshOptions options;
  options.threads = threads;
  auto start = Clock::now();
  vt::RefreshOutcome r = vt::RefreshLog(p, kNow, options);
  double seconds = Since(start);
  if (lines) *lines = r.lines;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_refresh_share LOG [--share F] [--rounds N] [--threads N]\n");
    return 2;
  }
  const std::string log = fs::absolute(argv[1]).string();
  double share = 0.01;
  int rounds = 10;
  int threads = vt::DefaultThreads(vt::ReadCoreUse());
  std::string work = fs::path(log).parent_path().string();
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--share")) share = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--work")) work = argv[i + 1];
  }
  try {
    const std::string grown = (fs::path(work) / "share-grown.log").string();
    const std::string saved = (fs::path(work) / "share-base.vtq").string();
    const uint64_t size = fs::file_size(log);
    CopyHead(log, grown, static_cast<uint64_t>(static_cast<double>(size) * (1 - share)));
    {
      vt::Project base;
      base.LogFileName = grown;
      TimedRefresh(base, threads);
      vt::SaveProject(base, saved);
    }
    fs::copy_file(log, grown, fs::copy_options::overwrite_existing);
    std::printf("log %.1f MB, %.1f%% new, default threads %d\n", double(size) / 1e6, share * 100,
                threads);

    std::vector<double> one, many, full;
    vt::LoadStats lines;
    for (int r = 0; r < rounds; ++r) {
      for (int which : {0, 1}) {
        vt::Project p;
        vt::OpenProject(p, saved);
        (which == 0 ? one : many).push_back(TimedRefresh(p, which == 0 ? 1 : threads, &lines));
      }
      vt::Project fresh;
      fresh.LogFileName = grown;
      full.push_back(TimedRefresh(fresh, threads));
    }
    const double load = Median(full);
    std::printf("new lines %lld; medians of %d rounds:\n", static_cast<long long>(lines.read),
                rounds);
    std::printf("  full load, %2d threads    %8.3f s\n", threads, load);
    std::printf("  Refresh, 1 thread         %8.3f s  %5.1f%% of the load\n", Median(one),
                100 * Median(one) / load);
    std::printf("  Refresh, %2d threads       %8.3f s  %5.1f%% of the load\n", threads,
                Median(many), 100 * Median(many) / load);
    fs::remove(grown);
    fs::remove(saved);
    return 0;
  } catch (const vt::Error& e) {
    std::fprintf(stderr, "bench_refresh_share: %s\n", e.what());
    return 1;
  }
}
