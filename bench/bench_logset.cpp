// The log-set figures: compressed logs against the plain one, a gzip file of many members against
// one of one member, Refresh of an unchanged log after Open, Refresh after 1% new lines, and a
// rotated set of 8 files against one file of their lines.
//
//   bench_logset LOG WORKDIR     (LOG: a log of about a million lines; bench/run makes one)
//
// Each figure is the median of alternating runs (the machine may be shared), after a warm-up.
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Error.h"
#include "ProjectFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
std::string Zstd(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

double Seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A full Refresh of the entries into a new project.
double Load(const std::vector<std::string>& entries) {
  vt::Project p;
  p.LogFileName = entries.front();
  p.MoreLogFiles.assign(entries.begin() + 1, entries.end());
  return Seconds([&] { vt::RefreshLog(p, {2026, 12, 20, 0, 0, 0}); });
}

// Medians of `a` and `b`, run alternately.
std::pair<double, double> Alternate(const std::function<double()>& a,
                                    const std::function<double()>& b) {
  a();
  b();
  std::vector<double> as, bs;
  for (int i = 0; i < kRounds; ++i) {
    as.push_back(a());
    bs.push_back(b());
  }
  return {Median(as), Median(bs)};
}

void Row(const char* what, double figure, const char* unit, const char* target, bool met) {
  std::printf("%-48s %8.1f %-4s %-12s %s\n", what, figure, unit, target, met ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_logset LOG WORKDIR\n");
    return 2;
  }
  try {
    const std::string text = ReadAll(argv[1]);
    const fs::path work = fs::path(argv[2]) / "logset";
    fs::create_directories(work);
    const std::string plain = (work / "plain.log").string();
    WriteAll(plain, text);
    WriteAll((work / "log.gz").string(), Gzip(text));
    WriteAll((work / "log.zst").string(), Zstd(text));

    // Compressed against plain: the rate of a load, plain time over compressed time.
    auto [plainS, gzS] = Alternate([&] { return Load({plain}); },
                                   [&] { return Load({(work / "log.gz").string()}); });
    auto [plainS2, zstS] = Alternate([&] { return Load({plain}); },
                                     [&] { return Load({(work / "log.zst").string()}); });
    Row(".gz load rate, % of the plain file's", 100 * plainS / gzS, "%", ">= 75%",
        plainS / gzS >= 0.75);
    Row(".zst load rate, % of the plain file's", 100 * plainS2 / zstS, "%", ">= 85%",
        plainS2 / zstS >= 0.85);

    // A gzip file of many small members (a server that compresses as it writes, a member a
    // buffer) against one member of the same text: each member's lines are held apart until its
    // check has passed, and then join the file's visits.
    std::string members;
    for (size_t at = 0; at < text.size(); at += 64 << 10)
      members += Gzip(text.substr(at, 64 << 10));
    WriteAll((work / "members.gz").string(), members);
    auto [oneMemberS, membersS] = Alternate([&] { return Load({(work / "log.gz").string()}); },
                                            [&] { return Load({(work / "members.gz").string()}); });
    std::printf("%-48s %8.1f %-4s (%.2f s against %.2f s)\n",
                "64 KiB gzip members, time % of one member's", 100 * membersS / oneMemberS, "%",
                membersS, oneMemberS);

    // A set of 8 rotated files, 7 of them gzip, against one plain file of the same lines.
    std::vector<size_t> cuts{0};
    for (int k = 1; k < 8; ++k) cuts.push_back(text.find('\n', text.size() * k / 8) + 1);
    cuts.push_back(text.size());
    const fs::path rotated = work / "rotated";
    fs::create_directories(rotated);
    for (int k = 0; k < 8; ++k) {
      std::string part = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
      // The newest part is the plain access.log; older ones access.log.N.gz.
      std::string name = k == 7 ? "access.log" : "access.log." + std::to_string(7 - k) + ".gz";
      WriteAll((rotated / name).string(), k == 7 ? part : Gzip(part));
    }
    auto [oneS, setS] = Alternate([&] { return Load({plain}); },
                                  [&] { return Load({(rotated / "access.log*").string()}); });
    Row("8 rotated files (7 .gz), time % of one file", 100 * setS / oneS, "%", "<= 110%",
        setS <= oneS * 1.10);

    // Refresh of an unchanged log after Open, against the Open.
    const std::string project = (work / "p.vtq").string();
    {
      vt::Project p;
      p.LogFileName = plain;
      vt::RefreshLog(p, {2026, 12, 20, 0, 0, 0});
      vt::SaveProject(p, project);
    }
    std::vector<double> opens, refreshes;
    for (int i = 0; i <= kRounds; ++i) {
      vt::Project p;
      double open = Seconds([&] { vt::OpenProject(p, project); });
      double refresh = Seconds([&] { vt::RefreshLog(p, {2026, 12, 20, 0, 0, 0}); });
      if (i == 0) continue;  // warm-up
      opens.push_back(open);
      refreshes.push_back(refresh);
    }
    double openS = Median(opens), unchangedS = Median(refreshes);
    Row("Refresh of an unchanged log, % of the Open", 100 * unchangedS / openS, "%", "<= 5%",
        unchangedS <= openS * 0.05);

    // Refresh after 1% new lines, against a full load of the grown log.
    const size_t onePercent = text.find('\n', text.size() / 100) + 1;
    const std::string grown = (work / "grown.log").string();
    std::vector<double> fulls, incrementals;
    for (int i = 0; i <= kRounds; ++i) {
      WriteAll(grown, text);
      vt::Project p;
      p.LogFileName = grown;
      vt::RefreshLog(p, {2026, 12, 20, 0, 0, 0});
      std::ofstream(grown, std::ios::binary | std::ios::app) << text.substr(0, onePercent);
      double incremental = Seconds([&] { vt::RefreshLog(p, {2026, 12, 20, 0, 0, 0}); });
      double full = Load({grown});
      if (i == 0) continue;
      incrementals.push_back(incremental);
      fulls.push_back(full);
    }
    double fullS = Median(fulls), newS = Median(incrementals);
    Row("Refresh after 1% new lines, % of a full load", 100 * newS / fullS, "%", "<= 5%",
        newS <= fullS * 0.05);
    std::printf(
        "(plain load %.3f s, .gz %.3f s, .zst %.3f s, set %.3f s, open %.3f s, "
        "unchanged refresh %.4f s, 1%% refresh %.4f s, full load %.3f s)\n",
        plainS, gzS, zstS, setS, openS, unchangedS, newS, fullS);
    fs::remove_all(work);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_logset: %s\n", e.what());
    return 1;
  }
  return 0;
}
