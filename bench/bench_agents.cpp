// Many distinct agents, in process: a log whose lines carry a couple of hundred thousand distinct
// agents against the same kind of log with its few dozen, both loaded on one thread.
//
//   bench_agents --tool vantrel-report NORMAL_LOG AGENTS_LOG [--rounds N] [--threads N]
//
// Prints the one-thread load of the agents log as a multiple of the normal log's, the report
// tool's whole process as a user runs it (alternating pairs, the order flipping each pair,
// medians), and, in process, what an agent Top 10 view (a category of base agent, others
// separate, the top 10 rows) costs over the plain series of the same view on each project. The
// view is also timed on the agents log loaded on --threads threads (default: one a core), whose
// agents come from several threads' text pools.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Breakdown.h"
#include "Project.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

const vt::CivilTime kNow{2026, 12, 21, 0, 0, 0};

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A project of the log, loaded on `threads` threads; the seconds the load took.
std::unique_ptr<vt::Project> Loaded(const std::string& log, int threads, double& seconds) {
  auto p = std::make_unique<vt::Project>();
  p->LogFileName = log;
  vt::RefreshOptions options;
  options.threads = threads;
  seconds = Seconds([&] { vt::RefreshLog(*p, kNow, options); });
  return p;
}

// The view of the last 30 days by day, and the same broken down by the agent category: its top
// 10 rows, every other agent its own row.
struct AgentViews {
  vt::AViews plain, top10;
};
AgentViews AddAgentViews(vt::Project& p) {
  vt::ACats cat;
  cat.Name = "agents";
  cat.Base = vt::AgentBase;
  cat.Others = vt::SeparateOthers;
  vt::AddCategory(p, cat);
  AgentViews views;
  views.plain = vt::RelativeView("days", vt::Days, vt::Days, 30, 0);
  views.top10 = views.plain;
  views.top10.UseCat = true;
  views.top10.Category = p.CatCount - 1;
  views.top10.WhichEles = vt::TopRows;
  views.top10.HowMany = 10;
  return views;
}

struct ViewCost {
  double plainMs = 0, top10Ms = 0;
  int32_t rows = 0;
  size_t visits = 0;
};
// The plain and Top 10 series of the project, alternating, medians.
ViewCost TimeViews(vt::Project& p, int rounds) {
  const AgentViews views = AddAgentViews(p);
  const vt::LogTime now = vt::Compose(kNow);
  ViewCost cost;
  std::vector<double> plain, top10;
  for (int round = 0; round < rounds; ++round) {
    auto timePlain = [&] {
      plain.push_back(1e3 * Seconds([&] { vt::ViewSeries(p, views.plain, now); }));
    };
    auto timeTop = [&] {
      top10.push_back(1e3 *
                      Seconds([&] { cost.rows = vt::ViewSeries(p, views.top10, now).Rows(); }));
    };
    if (round % 2 == 0) {
      timePlain();
      timeTop();
    } else {
      timeTop();
      timePlain();
    }
  }
  cost.plainMs = Median(plain);
  cost.top10Ms = Median(top10);
  cost.visits = vt::CountVisits(p.VisitTree, kNow).total;
  return cost;
}

struct Run {
  double seconds = 0, cpuSeconds = 0;
};
// A one-thread load of the log by the report tool, its output thrown away.
Run RunLoad(const std::string& tool, const std::string& log) {
  const std::vector<std::string> args = {
      tool, "--now", "2026-12-21T00:00:00", "--threads", "1", "--log", log, "--refresh"};
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(tool + " failed");
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct LoadRatio {
  double normal = 0, normalCpu = 0, agents = 0, agentsCpu = 0;
};
// Loads of the two logs in alternating pairs, the order flipping each pair; medians.
LoadRatio TimeLoads(const std::string& tool, const std::string& normal, const std::string& agents,
                    int pairs) {
  RunLoad(tool, normal);  // the page cache warm
  RunLoad(tool, agents);
  std::vector<double> n, nc, a, ac;
  for (int pair = 0; pair < pairs; ++pair) {
    Run first = RunLoad(tool, pair % 2 ? agents : normal);
    Run second = RunLoad(tool, pair % 2 ? normal : agents);
    if (pair % 2) std::swap(first, second);
    n.push_back(first.seconds), nc.push_back(first.cpuSeconds);
    a.push_back(second.seconds), ac.push_back(second.cpuSeconds);
  }
  return {Median(n), Median(nc), Median(a), Median(ac)};
}

void PrintView(const char* what, const ViewCost& c) {
  std::printf("  %-30s %8zu visits: plain %7.1f ms, Top 10 (%d rows) %7.1f ms: +%6.1f ms\n", what,
              c.visits, c.plainMs, c.rows, c.top10Ms, c.top10Ms - c.plainMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[1]) != "--tool") {
    std::fprintf(stderr,
                 "usage: bench_agents --tool vantrel-report NORMAL_LOG AGENTS_LOG [--rounds N] "
                 "[--threads N]\n");
    return 2;
  }
  const std::string tool = argv[2], normal = argv[3], agents = argv[4];
  int rounds = 11, threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 5; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--threads") threads = std::atoi(argv[i + 1]);
  }
  try {
    std::printf("load average before %.1f\n", LoadAverage());
    const LoadRatio load = TimeLoads(tool, normal, agents, rounds);
    std::printf(
        "one-thread load, whole process, median of %d alternating pairs: normal %.3f s "
        "(cpu %.3f s), agents %.3f s (cpu %.3f s): %.2fx (cpu %.2fx; at most 2.5)\n",
        rounds, load.normal, load.normalCpu, load.agents, load.agentsCpu, load.agents / load.normal,
        load.agentsCpu / load.normalCpu);
    std::printf("load average %.1f\n", LoadAverage());
    double ignored = 0;
    std::unique_ptr<vt::Project> normalProject = Loaded(normal, 1, ignored);
    std::unique_ptr<vt::Project> agentProject = Loaded(agents, 1, ignored);
    std::printf("agent Top 10 view over the plain view, median of %d alternating rounds:\n",
                rounds);
    PrintView("normal log, one thread", TimeViews(*normalProject, rounds));
    PrintView("agents log, one thread", TimeViews(*agentProject, rounds));
    if (threads > 1) {
      agentProject.reset();
      agentProject = Loaded(agents, threads, ignored);
      PrintView(("agents log, " + std::to_string(threads) + " threads").c_str(),
                TimeViews(*agentProject, rounds));
    }
    std::printf("  (the Top 10 view of the agents log: at most +200 ms)\n");
    std::printf("load average after %.1f\n", LoadAverage());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_agents: %s\n", e.what());
    return 1;
  }
  return 0;
}
