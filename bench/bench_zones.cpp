// What putting every line on a zone's wall clock costs a load: the same combined log loaded from
// memory into a new tree as written and onto Europe/Berlin's clock, on one thread and on
// several; the two alternate, round after round, so that a change in the machine's load falls on
// both alike. Prints the median seconds of each and how much slower the zone is. Then the price
// of changing a loaded project's zone in place (ZoneShift), against the load.
//
//   bench_zones LOG [--rounds N] [--threads 1,8] [--zone NAME]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "LogLoader.h"
#include "ZoneShift.h"

namespace vt {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Loads the text into the tree; the seconds it took.
double Load(const std::string& text, int threads, const std::string& zone, B23Tree<AVisits>& tree) {
  const double start = Now();
  {
    LogLoader loader(tree, threads);
    loader.BeginText(MakeLineFormat("combined"));
    if (!zone.empty()) loader.UseZone(ZoneClock(zone));
    constexpr size_t kBlock = size_t(2) << 20;
    for (size_t at = 0; at < text.size(); at += kBlock)
      loader.Feed(std::string_view(text).substr(at, kBlock));
    if (loader.Stats().added == 0) {
      std::fprintf(stderr, "bench_zones: no line was added\n");
      std::exit(1);
    }
  }
  return Now() - start;
}

std::vector<int> ThreadList(const std::string& text) {
  std::vector<int> list;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');) list.push_back(std::atoi(item.c_str()));
  return list;
}

}  // namespace
}  // namespace vt

int main(int argc, char** argv) {
  using namespace vt;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_zones LOG [--rounds N] [--threads 1,8] [--zone NAME]\n");
    return 2;
  }
  int rounds = 7;
  std::vector<int> threads = {1, 8};
  std::string zone = "Europe/Berlin";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--threads") threads = ThreadList(argv[i + 1]);
    if (option == "--zone") zone = argv[i + 1];
  }
  const std::string text = ReadAll(argv[1]);
  const long long lines = std::count(text.begin(), text.end(), '\n');
  std::printf("%lld lines, %d rounds, zone %s\n", lines, rounds, zone.c_str());
  for (int t : threads) {
    std::vector<double> written, zoned, shifts;
    for (int r = 0; r < rounds; ++r) {
      // Alternate which goes first, so that neither always finds the caches warm.
      for (int k = 0; k < 2; ++k) {
        const bool zonedNow = (r + k) % 2 == 1;
        B23Tree<AVisits> tree;
        const double seconds = Load(text, t, zonedNow ? zone : "", tree);
        (zonedNow ? zoned : written).push_back(seconds);
        if (zonedNow && t == threads.front()) {
          const double start = Now();
          ZoneShift(zone, "America/New_York").ShiftTree(tree);
          shifts.push_back(Now() - start);
        }
        tree.Clear();
      }
    }
    const double w = Median(written), z = Median(zoned);
    std::printf("%d thread%s: as written %.3f s, on the zone's clock %.3f s: %+.1f%%\n", t,
                t == 1 ? "" : "s", w, z, (z / w - 1) * 100);
    if (!shifts.empty())
      std::printf("  moving the loaded visits to another zone: %.3f s (%.0f%% of the load)\n",
                  Median(shifts), Median(shifts) / z * 100);
  }
  return 0;
}
