// Loading on several threads, measured on the whole process as a user runs it: the report tool
// reading a log with --threads N, page cache warm, runs of different thread counts alternating so
// that a change in the machine's load falls on all of them alike; medians of the runs, and the
// highest peak resident size of each thread count's runs per million lines. Also the memory of
// one-hit visits: the peak resident size of a load of a log whose every line has a host
// of its own, less that of a load of an empty log, per visit.
//
// With --shuffled, also a one-thread load of the log's lines in another order against the log's
// own, in alternating pairs: the shuffled load's time and processor time as a multiple of the
// in-order load's.
//
//   bench_threads --tool vantrel-report --log LOG --distinct LOG [--runs N] [--threads 1,2,4,8]
//                 [--shuffled LOG]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct RunResult {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system
  double peakBytes = 0;
};

// Runs the tool with `args`, its output thrown away; its time and peak resident size.
RunResult RunTool(const std::string& tool, const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  RunResult r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  r.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_threads: %s failed\n", tool.c_str());
    std::exit(1);
  }
  return r;
}

std::vector<std::string> Load(const std::string& log, int threads) {
  return {"--now",    "2026-12-20T12:00:00", "--threads", std::to_string(threads), "--log", log,
          "--refresh"};
}
// A load by a build that may not know --threads.
std::vector<std::string> LoadWithoutThreads(const std::string& log) {
  return {"--now", "2026-12-20T12:00:00", "--log", log, "--refresh"};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

long Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  long n = 0;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    n += std::count(buffer, buffer + in.gcount(), '\n');
  return n;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  if (!opt.count("--tool") || !opt.count("--log")) {
    std::fprintf(
        stderr,
        "usage: bench_threads --tool vantrel-report --log LOG [--distinct LOG] "
        "[--runs N] [--threads 1,2,4,8] [--shuffled LOG] [--baseline TOOL [--baseline-log LOG]]\n");
    return 2;
  }
  const std::string tool = opt["--tool"], log = opt["--log"];
  const int runs = opt.count("--runs") ? std::atoi(opt["--runs"].c_str()) : 3;
  std::vector<int> counts;
  std::stringstream list(opt.count("--threads") ? opt["--threads"] : "1,2,4,8");
  for (std::string item; std::getline(list, item, ',');) counts.push_back(std::stoi(item));

  const long lines = Lines(log);
  std::printf("cores %u, load average before %.1f\n", std::thread::hardware_concurrency(),
              LoadAverage());
  RunTool(tool, Load(log, counts.front()));  // the page cache warm
  std::map<int, std::vector<double>> seconds, cpu;
  std::map<int, double> peak;
  for (int round = 0; round < runs; ++round)
    for (int threads : counts) {
      RunResult r = RunTool(tool, Load(log, threads));
      seconds[threads].push_back(r.seconds);
      cpu[threads].push_back(r.cpuSeconds);
      peak[threads] = std::max(peak[threads], r.peakBytes);
    }
  const double one = Median(seconds[counts.front()]);
  std::printf("%ld lines, median of %d alternating runs, whole process:\n", lines, runs);
  for (int threads : counts) {
    double s = Median(seconds[threads]);
    std::printf("  threads %3d  %7.3f s (cpu %7.3f s)  %6.2f M lines/s  %5.2fx the %d-thread rate",
                threads, s, Median(cpu[threads]), lines / s / 1e6, one / s, counts.front());
    std::printf("  peak %4.0f MiB, %5.1f MB per million lines (at most 120)\n",
                peak[threads] / 1048576, peak[threads] / 1e6 / (lines / 1e6));
  }
  std::printf("load average after %.1f\n", LoadAverage());

  if (opt.count("--distinct")) {
    const std::string distinct = opt["--distinct"];
    const long visits = Lines(distinct);
    char empty[] = "/tmp/vantrel-bench-empty-XXXXXX";
    int fd = mkstemp(empty);
    close(fd);
    for (int threads : counts) {
      double base = RunTool(tool, Load(empty, threads)).peakBytes;
      double peak = RunTool(tool, Load(distinct, threads)).peakBytes;
      std::printf(
          "%ld one-hit visits of distinct hosts, threads %d: peak %.0f MiB, %.0f MiB over "
          "an empty load, %.0f bytes a visit (at most 200 MiB and 200 bytes)\n",
          visits, threads, peak / 1048576, (peak - base) / 1048576, (peak - base) / visits);
    }
    unlink(empty);
  }

  if (opt.count("--shuffled")) {
    const std::string shuffled = opt["--shuffled"];
    const int pairs = std::max(runs, 10);
    std::vector<double> inOrder, outOfOrder, inOrderCpu, outOfOrderCpu;
    for (int round = 0; round < pairs; ++round) {
      // The order flips each pair, so that a drift of the machine's load falls on both alike.
      const bool first = round % 2 == 0;
      RunResult a = RunTool(tool, Load(first ? log : shuffled, 1));
      RunResult b = RunTool(tool, Load(first ? shuffled : log, 1));
      if (!first) std::swap(a, b);
      inOrder.push_back(a.seconds);
      inOrderCpu.push_back(a.cpuSeconds);
      outOfOrder.push_back(b.seconds);
      outOfOrderCpu.push_back(b.cpuSeconds);
    }
    const double o = Median(inOrder), x = Median(outOfOrder);
    const double oc = Median(inOrderCpu), xc = Median(outOfOrderCpu);
    std::printf(
        "shuffled lines on one thread, median of %d alternating pairs: in order %.3f s (cpu "
        "%.3f s), shuffled %.3f s (cpu %.3f s): %.2fx (cpu %.2fx; at most 2.5)\n"
        "load average after %.1f\n",
        pairs, o, oc, x, xc, x / o, xc / oc, LoadAverage());
  }

  if (opt.count("--baseline")) {
    const std::string baseline = opt["--baseline"];
    const std::string on = opt.count("--baseline-log") ? opt["--baseline-log"] : log;
    const int pairs = std::max(runs, 9);
    RunTool(baseline, LoadWithoutThreads(on));
    std::vector<double> oldSeconds, newSeconds, oldCpu, newCpu;
    for (int round = 0; round < pairs; ++round) {
      RunResult a = RunTool(baseline, LoadWithoutThreads(on));
      RunResult b = RunTool(tool, Load(on, 1));
      oldSeconds.push_back(a.seconds);
      oldCpu.push_back(a.cpuSeconds);
      newSeconds.push_back(b.seconds);
      newCpu.push_back(b.cpuSeconds);
    }
    const double o = Median(oldSeconds), n = Median(newSeconds);
    std::printf(
        "one thread against the baseline, %ld lines, median of %d alternating pairs:\n"
        "  baseline %.3f s (cpu %.3f s), this build %.3f s (cpu %.3f s): %+.1f%%\n"
        "load average after %.1f\n",
        Lines(on), pairs, o, Median(oldCpu), n, Median(newCpu), (n / o - 1) * 100, LoadAverage());
  }
  return 0;
}
