// The figures of the agent, address and status bases on a 1M-line log of 20k distinct agents and
// 200k hosts:
//
//   bench_insight LOG1M
//
// The first browser count runs with nothing remembered of the agents (once per round, after
// Forget), with the rules' literal filter and without; the others are medians of alternating
// rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AddressBook.h"
#include "AgentRules.h"
#include "Breakdown.h"
#include "Error.h"
#include "Project.h"
#include "Summary.h"

namespace {

using Clock = std::chrono::steady_clock;
// Odd, so that Median's middle element is the true median; the table heading repeats the 5 as text
// and has to change with it.
constexpr int kRounds = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int failures = 0;

// Passes only below the limit, not at it. `target` is the printed form of `limitMs`, so the two
// are kept equal by hand. Misses add up in `failures` and decide the exit status.
void Row(const std::string& figure, const std::string& target, double ms, double limitMs) {
  bool pass = ms < limitMs;
  std::printf("| %-52s | %-10s | %9.2f ms | %-4s |\n", figure.c_str(), target.c_str(), ms,
              pass ? "pass" : "FAIL");
  if (!pass) ++failures;
}

double Time(const std::function<void()>& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The top 10 rows by day for one category. The argument is an index in the order main adds the
// categories: 0 browser, 1 country, 2 status.
vt::AViews TopView(int32_t category) {
  vt::AViews view = vt::RelativeView("top", vt::Days, vt::Days, 29, 0);
  view.UseCat = true;
  view.Category = category;
  view.WhichEles = vt::TopRows;
  view.HowMany = 10;
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_insight LOG1M\n");
    return 2;
  }
  try {
    vt::Project p;
    p.LogFileName = argv[1];
    const vt::CivilTime now{2026, 12, 20, 18, 0, 0};
    // Timed once and printed above the table without a limit, since the views below all need the
    // loaded tree.
    double refresh = Time([&] { vt::RefreshLog(p, now, {}); });
    // The order here fixes the indexes passed to TopView.
    for (int32_t base : {vt::BrowserBase, vt::CountryBase, vt::StatusBase}) {
      vt::ACats cat;
      cat.Name = std::to_string(base);
      cat.Base = base;
      cat.Others = vt::SeparateOthers;
      vt::AddCategory(p, cat);
    }
    // Sets of copied strings, needed only for the counts of distinct agents and hosts in the
    // heading; they are filled before the timed rounds.
    std::set<std::string> agents, hosts;
    p.VisitTree.ForEach([&](const vt::AVisits& v) {
      agents.insert(v.Agent.str());
      hosts.insert(v.Host.str());
    });
    const vt::AgentRules& rules = vt::AgentRules::Installed();
    const vt::AddressBook& book = vt::AddressBook::Installed();
    vt::LogTime at = vt::Compose(now);
    std::vector<double> plain, first, unfiltered, cached, byBytes, country, byText, unremembered,
        status, summary;
    // The same span and buckets with the category switched off, so the difference from the other
    // figures is what a category adds to the walk.
    vt::AViews visits = TopView(0);
    visits.UseCat = false;
    // The steps in a round depend on each other, so unlike the order of the figures in
    // bench_breakdown, this one is fixed. Each switch is put back right after its measurement;
    // left off, it would slow or change the figures that follow.
    for (int round = 0; round < kRounds; ++round) {
      plain.push_back(Time([&] { vt::ViewSeries(p, visits, at); }));
      // Starts the unfiltered run with no agents remembered, as the filtered first run below does,
      // so that the two differ only in the literal filter.
      rules.Forget();
      rules.SetFiltering(false);
      unfiltered.push_back(Time([&] { vt::ViewSeries(p, TopView(0), at); }));
      rules.SetFiltering(true);
      // The unfiltered run has just filled the memory of agents. Without forgetting again, `first`
      // would measure remembered agents instead of a first count.
      rules.Forget();
      first.push_back(Time([&] { vt::ViewSeries(p, TopView(0), at); }));
      // Has to follow `first` with no Forget between them, since that run is what fills the memory
      // this one measures.
      cached.push_back(Time([&] { vt::ViewSeries(p, TopView(0), at); }));
      // Still runs on remembered agents; only the way they are found changes.
      rules.SetFindingCopies(false);
      byBytes.push_back(Time([&] { vt::ViewSeries(p, TopView(0), at); }));
      rules.SetFindingCopies(true);
      country.push_back(Time([&] { vt::ViewSeries(p, TopView(1), at); }));
      book.SetByNumber(false);
      byText.push_back(Time([&] { vt::ViewSeries(p, TopView(1), at); }));
      book.SetByNumber(true);
      // Comes after the two other country runs, so those are measured with hosts being remembered.
      book.SetRemembering(false);
      unremembered.push_back(Time([&] { vt::ViewSeries(p, TopView(1), at); }));
      book.SetRemembering(true);
      status.push_back(Time([&] { vt::ViewSeries(p, TopView(2), at); }));
      summary.push_back(
          Time([&] { vt::SummarizeSpan(TopView(0), p.VisitTree, at, p.Exclude, p.Pages); }));
    }
    std::printf("log: %zu distinct agents, %zu distinct hosts; refresh %.0f ms\n", agents.size(),
                hosts.size(), refresh);
    std::printf("| %-52s | %-10s | %12s | %-4s |\n", "figure (median of 5 rounds)", "target",
                "measured", "");
    // Rows printed directly are there for comparison: they have no target and leave `failures`
    // alone.
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "Visits, 30 days, no category (the walk alone)", "", Median(plain));
    Row("Browser Top 10, 30 days, first (nothing remembered)", "< 100 ms", Median(first), 100);
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "  the same, every rule tried (no literal filter)", "", Median(unfiltered));
    Row("Browser Top 10, 30 days, agents remembered", "< 30 ms", Median(cached), 30);
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "  the same, agents found by their bytes, not copies", "", Median(byBytes));
    Row("Country Top 10, 30 days", "< 100 ms", Median(country), 100);
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "  the same, addresses remembered by text, not number", "", Median(byText));
    std::printf("| %-52s | %-10s | %9.2f ms |      |\n",
                "  the same, every host looked up (none remembered)", "", Median(unremembered));
    Row("Status Top 10, 30 days", "< 100 ms", Median(status), 100);
    Row("Summary of 30 days (totals and nine tables)", "< 300 ms", Median(summary), 300);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_insight: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
