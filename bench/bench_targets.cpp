// The speed and memory figures of the program, each against its target, as one table.
//
//   bench_targets --tool REPORT_TOOL --log10k F --log1m F --log5m F --work DIR [--log10m F]
//
// Whole-process figures run the report tool as a child and read its wall time and peak resident
// memory; in-process figures time the core's functions on the loaded 1M-line log. Every figure is
// the best of a few runs after a warm-up run (page cache warm); see MeasureLoads for the loads.
// bench/run makes the logs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Error.h"
#include "ProjectFile.h"
#include "Series.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  double peakMB = 0;
};

// Runs a program to its end with its output thrown away; wall time and peak resident memory.
Run Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    throw vt::Error("cannot start " + argv[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.peakMB = usage.ru_maxrss / 1024.0;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw vt::Error(argv[0] + " failed");
  return r;
}

Run BestOf(int runs, const std::vector<std::string>& argv) {
  Spawn(argv);  // warm the page cache
  Run best{1e300, 0};
  for (int i = 0; i < runs; ++i) {
    Run r = Spawn(argv);
    best.seconds = std::min(best.seconds, r.seconds);
    best.peakMB = std::max(best.peakMB, r.peakMB);
  }
  return best;
}

// The loading figures. This machine's speed drifts from second to second and minute to minute
// (other tenants share its host), and the best of short runs catches quicker moments than the
// best of long ones would. So the per-line cost of the 5M log is compared with that of five 1M
// runs in a row, the same lines over about the same span, in rounds that alternate which comes
// first; the figure is the median of the rounds' ratios.
constexpr int kLoadRounds = 10;

struct Loads {
  Run single;                       // the best 1M run
  Run batch;                        // the best five 1M runs in a row
  Run five;                         // the best 5M run
  std::vector<double> roundRatios;  // per round: five 1M runs' seconds over the 5M run's
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How many times as fast as `slow` the program `fast` runs: the median over rounds of the two run
// one after the other, which comes first alternating, so that both meet the same moments of the
// machine.
double PairedSpeedup(const std::vector<std::string>& fast, const std::vector<std::string>& slow,
                     int rounds) {
  Spawn(fast), Spawn(slow);  // warm the page cache
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double f = 0, s = 0;
    if (round % 2 == 0) f = Spawn(fast).seconds;
    s = Spawn(slow).seconds;
    if (round % 2 == 1) f = Spawn(fast).seconds;
    ratios.push_back(s / f);
  }
  return Median(ratios);
}

Loads MeasureLoads(const std::string& tool, const std::string& log1, const std::string& log5) {
  const std::vector<std::string> one = {tool, "--threads", "1", "--log", log1, "--refresh"};
  const std::vector<std::string> five = {tool, "--threads", "1", "--log", log5, "--refresh"};
  Spawn(one), Spawn(five);  // warm the page cache
  Loads best{{1e300, 0}, {1e300, 0}, {1e300, 0}, {}};
  auto keep = [](Run& best, const Run& r) {
    best.seconds = std::min(best.seconds, r.seconds);
    best.peakMB = std::max(best.peakMB, r.peakMB);
  };
  auto runBatch = [&] {
    Run batch{0, 0};
    for (int i = 0; i < 5; ++i) {
      Run r = Spawn(one);
      keep(best.single, r);
      batch.seconds += r.seconds;
      batch.peakMB = std::max(batch.peakMB, r.peakMB);
    }
    keep(best.batch, batch);
    return batch.seconds;
  };
  for (int round = 0; round < kLoadRounds; ++round) {
    double batchSeconds = round % 2 == 0 ? runBatch() : 0;
    Run r = Spawn(five);
    keep(best.five, r);
    if (round % 2 == 1) batchSeconds = runBatch();
    best.roundRatios.push_back(batchSeconds / r.seconds);
  }
  return best;
}

template <class F>
double BestSeconds(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

int failures = 0;

void Row(const std::string& figure, const std::string& target, const std::string& measured,
         bool pass) {
  std::printf("| %-44s | %-22s | %-26s | %-4s |\n", figure.c_str(), target.c_str(),
              measured.c_str(), pass ? "pass" : "FAIL");
  if (!pass) ++failures;
}

std::string Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Lines of a file, counted as the loader counts terminated lines (the generator writes LF).
double Lines(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw vt::Error("cannot open " + path);
  std::vector<char> block(1 << 20);
  double n = 0;
  while (size_t got = std::fread(block.data(), 1, block.size(), f))
    n += std::count(block.data(), block.data() + got, '\n');
  std::fclose(f);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  for (const char* key : {"--tool", "--log10k", "--log1m", "--log5m", "--work"}) {
    if (!opt.count(key)) {
      std::fprintf(stderr,
                   "usage: bench_targets --tool T --log10k F --log1m F --log5m F --work DIR"
                   " [--log10m F]\n");
      return 2;
    }
  }
  try {
    const std::string tool = opt["--tool"], work = opt["--work"];
    std::filesystem::create_directories(work);
    std::printf("| %-44s | %-22s | %-26s | %-4s |\n", "figure", "target", "measured", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
                std::string(28, '-').c_str(), std::string(6, '-').c_str());

    // 1 and 2: loading, whole process.
    double lines1 = Lines(opt["--log1m"]), lines5 = Lines(opt["--log5m"]);
    Loads loads = MeasureLoads(tool, opt["--log1m"], opt["--log5m"]);
    const Run &load1 = loads.single, &load5 = loads.five;
    double rate1 = lines1 / load1.seconds, rate5 = lines5 / load5.seconds;
    double rateBatch = 5 * lines1 / loads.batch.seconds;
    double pairedRatio = Median(loads.roundRatios) * lines5 / (5 * lines1);
    Row("load 1M lines, whole process", ">= 1,000,000 lines/s", Format("%.0f lines/s", rate1),
        rate1 >= 1e6);
    Row("load 5M lines, whole process", ">= 1,000,000 lines/s", Format("%.0f lines/s", rate5),
        rate5 >= 1e6);
    Row("5M rate / 1M rate (median of " + std::to_string(kLoadRounds) + " rounds)", ">= 90%",
        Format("%.1f%%", 100 * pairedRatio), pairedRatio >= 0.9);
    double mb1 = load1.peakMB / (lines1 / 1e6), mb5 = load5.peakMB / (lines5 / 1e6);
    Row("peak memory per 1M lines (1M log)", "<= 120 MB", Format("%.1f MB", mb1), mb1 <= 120);
    Row("peak memory per 1M lines (5M log)", "<= 120 MB", Format("%.1f MB", mb5), mb5 <= 120);
    // A big log on one thread and on the default threads, every hit kept: the shards' trees and
    // text pools come on top of what one thread holds.
    if (opt.count("--log10m")) {
      const double lines10 = Lines(opt["--log10m"]) / 1e6;
      for (const char* threads : {"1", ""}) {
        std::vector<std::string> argv = {tool, "--log", opt["--log10m"], "--refresh"};
        if (*threads) argv.insert(argv.begin() + 1, {"--threads", threads});
        const double mb = BestOf(2, argv).peakMB / lines10;
        Row(std::string("peak memory per 1M lines (10M, ") + (*threads ? "1 thread)" : "default)"),
            "<= 55 MB", Format("%.1f MB", mb), mb <= 55);
      }
    }

    // 5: a small log.
    Run load10k = BestOf(5, {tool, "--threads", "1", "--log", opt["--log10k"], "--refresh"});
    Row("load 10k lines, whole process", "< 20 ms", Format("%.1f ms", load10k.seconds * 1e3),
        load10k.seconds < 0.020);

    // 3: series and counters on the 1M log, in process.
    vt::Project project;
    project.LogFileName = opt["--log1m"];
    vt::CivilTime now{2026, 12, 20, 18, 0, 0};
    double loadInProcess = BestSeconds(1, [&] { vt::RefreshLog(project, now, {}); });
    vt::AViews view = vt::RelativeView("six weeks of hours", vt::Hours, vt::Days, 41, 0);
    int32_t count = 0;
    double series = BestSeconds(20, [&] {
      count = vt::ComputeSeries(view, project.VisitTree, vt::Compose(now)).Buckets();
    });
    Row("series of " + std::to_string(count) + " buckets, 1M-line log", "< 16 ms",
        Format("%.2f ms", series * 1e3), series < 0.016 && count == 1000);
    double today = BestSeconds(20, [&] { vt::CountVisits(project.VisitTree, now); });
    Row("Visits Total and Today, 1M-line log", "< 16 ms", Format("%.2f ms", today * 1e3),
        today < 0.016);

    // 4: the project saved from that log.
    std::string saved = work + "/bench-1m.vtq";
    double save = BestSeconds(3, [&] { vt::SaveProject(project, saved); });
    vt::Project opened;
    double open = BestSeconds(3, [&] { vt::OpenProject(opened, saved); });
    Row("Open vs loading the log, in process", ">= 2x as fast",
        Format("%.2fx", loadInProcess / open), loadInProcess / open >= 2);
    Row("Save vs loading the log, in process", ">= 1x as fast",
        Format("%.2fx", loadInProcess / save), loadInProcess / save >= 1);
    double openSpeedup = PairedSpeedup(
        {tool, "--open", saved}, {tool, "--threads", "1", "--log", opt["--log1m"], "--refresh"}, 9);
    Row("Open vs loading the log, whole process", ">= 2x as fast",
        Format("%.2fx (median of 9)", openSpeedup), openSpeedup >= 2);

    // A reference: counting the lines alone.
    Run wc = BestOf(3, {"/usr/bin/wc", "-l", opt["--log1m"]});
    std::printf(
        "\nreference: wc -l reads the 1M log in %.3f s; loading takes %.1f times as long "
        "(in-process load %.3f s, open %.3f s, save %.3f s)\n"
        "5M rate against the best single 1M run: %.1f%%; best 5M run against the best five 1M "
        "runs in a row: %.1f%%\n",
        wc.seconds, load1.seconds / wc.seconds, loadInProcess, open, save, 100 * rate5 / rate1,
        100 * rate5 / rateBatch);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_targets: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 3;
}
