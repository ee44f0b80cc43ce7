// The breakdown and exclusion figures on the 1M-line log, in process:
//
//   bench_breakdown LOG1M
//
// Each round times the three figures once, in an order that turns round by round, so that a
// slow moment of the shared machine falls on each of them alike; a figure is the median of its
// rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Breakdown.h"
#include "Error.h"
#include "Project.h"

namespace {

using Clock = std::chrono::steady_clock;
// Odd, so that Median's one middle element is the true median. The table heading in main spells
// out 21 by itself, so the two have to change together.
constexpr int kRounds = 21;

// Sorts its own copy and takes index size / 2, which is 10 for 21 samples. The list must not be
// empty; main gives each figure one sample per round.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int failures = 0;

// The limit is strict: a median of exactly 100 ms misses a limit of 100. `target` is only printed
// and `limitMs` decides, so a new target means changing both. A miss is counted in `failures`,
// which main turns into exit status 1.
void Row(const std::string& figure, const std::string& target, double ms, double limitMs) {
  bool pass = ms < limitMs;
  std::printf("| %-52s | %-10s | %9.2f ms | %-4s |\n", figure.c_str(), target.c_str(), ms,
              pass ? "pass" : "FAIL");
  if (!pass) ++failures;
}

// Numbers the elements 0, 1, 2 in the order listed. The views in main pick a category by its
// index, so the order of the calls matters: "files" is 0 and "agents" is 1.
void AddCategory(vt::Project& p, const char* name, int32_t base, int32_t others,
                 std::vector<std::pair<std::string, std::string>> elements) {
  vt::ACats cat;
  cat.Name = name;
  cat.Base = base;
  cat.Others = others;
  int32_t i = 0;
  for (auto& [text, where] : elements) {
    auto* e = new vt::AEles(text, i++);
    e->Where = where;
    cat.Elements.Insert(e);
  }
  vt::AddCategory(p, cat);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_breakdown LOG1M\n");
    return 2;
  }
  try {
    vt::Project p;
    p.LogFileName = argv[1];
    const vt::CivilTime now{2026, 12, 20, 18, 0, 0};
    vt::RefreshLog(p, now, {});
    AddCategory(p, "files", vt::FileBase, vt::SeparateOthers,
                {{"Pages", ".html"}, {"Images", "/images/"}, {"Feeds", "*.xml"}});
    AddCategory(p, "agents", vt::AgentBase, vt::SeparateOthers,
                {{"Firefox", "firefox"}, {"Chrome", "chrome"}, {"Robots", "bot"}});
    vt::AViews files = vt::RelativeView("files", vt::Hours, vt::Hours, 999, 0);
    files.UseCat = true;
    files.Category = 0;
    // Copied after UseCat is set, so the agent view has the same span and buckets as the file view
    // and differs only in its category and its choice of rows.
    vt::AViews agents = files;
    agents.Category = 1;
    agents.WhichEles = vt::TopRows;
    agents.HowMany = 10;

    vt::Exclusions robots;
    robots.LeaveOutRobots = true;
    // Filled in by the lambdas below and read only after the last round, when they go into the row
    // labels.
    int32_t fileRows = 0, buckets = 0, agentRows = 0;
    vt::VisitCounts kept;
    // The positions in this list are the indexes into `ms` when the rows are printed, so a figure
    // put in the middle shifts the ones after it.
    std::vector<std::function<void()>> figures = {
        [&] {
          vt::Series s = vt::ViewSeries(p, files, vt::Compose(now));
          fileRows = s.Rows();
          buckets = s.Buckets();
        },
        [&] { agentRows = vt::ViewSeries(p, agents, vt::Compose(now)).Rows(); },
        [&] { kept = vt::CountVisits(p.VisitTree, now, robots); },
        // For scale on a busy machine: the same walks without a category or an exclusion.
        [&] { vt::ComputeSeries(files, p.VisitTree, vt::Compose(now)); },
        [&] { vt::CountVisits(p.VisitTree, now); },
    };
    std::vector<std::vector<double>> ms(figures.size());
    for (int round = 0; round < kRounds; ++round) {
      for (size_t i = 0; i < figures.size(); ++i) {
        // With five figures, round 1 runs them as 1, 2, 3, 4, 0, and round 5 starts with 0 again.
        size_t f = (i + round) % figures.size();
        auto start = Clock::now();
        figures[f]();
        ms[f].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    // Counted once, outside the timed rounds, because only its total is needed for a label.
    vt::VisitCounts all = vt::CountVisits(p.VisitTree, now);
    std::printf("| %-52s | %-10s | %12s | %-4s |\n", "figure (median of 21 alternating rounds)",
                "target", "measured", "");
    Row("File breakdown, Separate, " + std::to_string(buckets) + " buckets, " +
            std::to_string(fileRows) + " rows",
        "< 100 ms", Median(ms[0]), 100);
    Row("Agent breakdown, Top 10 (" + std::to_string(agentRows) + " rows)", "< 50 ms",
        Median(ms[1]), 50);
    Row("counters, robots left out (" + std::to_string(kept.total) + " of " +
            std::to_string(all.total) + " visits)",
        "< 16 ms", Median(ms[2]), 16);
    // The two rows for scale are printed without Row, so they have no limit and can't change the
    // exit status.
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n", "for scale: the plain series of that view",
                "", Median(ms[3]));
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "for scale: the counters, nothing left out", "", Median(ms[4]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_breakdown: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
