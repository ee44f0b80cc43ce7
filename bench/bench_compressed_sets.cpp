// Compressed logs against the plain one, measured on the whole process as a user runs it: the
// report tool loading a rotated set (access.log and access.log.N.gz) and a multi-block .xz file
// (xz -T0 writes one), each of the same lines as one plain log, with --threads N. The runs go
// round in alternating order (reversed each round), so that a change in the machine's load falls
// on every input alike; medians of the wall time. With --base, an older build runs every input in
// the same rounds: its figures are the "before".
//
//   bench_compressed_sets --tool vantrel-report --plain LOG --set 'DIR/access.log*' --xz LOG.xz
//                         [--base OLD_TOOL] [--threads 8] [--rounds 10]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the tool with `args`, its output thrown away; its wall time.
double RunTool(const std::string& tool, const std::vector<std::string>& args) {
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
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_compressed_sets: %s failed\n", tool.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  if (!opt.count("--tool") || !opt.count("--plain") || !opt.count("--set") || !opt.count("--xz")) {
    std::fprintf(stderr,
                 "usage: bench_compressed_sets --tool vantrel-report --plain LOG --set PATTERN "
                 "--xz LOG.xz [--base OLD_TOOL] [--threads 8] [--rounds 10]\n");
    return 2;
  }
  const std::string threads = opt.count("--threads") ? opt["--threads"] : "8";
  const int rounds = opt.count("--rounds") ? std::atoi(opt["--rounds"].c_str()) : 10;
  std::vector<std::pair<std::string, std::string>> tools{{"this build", opt["--tool"]}};
  if (opt.count("--base")) tools.insert(tools.begin(), {"base", opt["--base"]});
  const std::vector<std::pair<std::string, std::string>> inputs{
      {"plain", opt["--plain"]}, {"set", opt["--set"]}, {"xz", opt["--xz"]}};
  auto args = [&](const std::string& log) {
    return std::vector<std::string>{
        "--now", "2026-12-20T12:00:00", "--threads", threads, "--log", log, "--refresh"};
  };
  std::vector<std::pair<size_t, size_t>> order;  // (tool, input)
  for (size_t t = 0; t < tools.size(); ++t)
    for (size_t i = 0; i < inputs.size(); ++i) order.emplace_back(t, i);
  const double loadBefore = LoadAverage();
  for (auto [t, i] : order) RunTool(tools[t].second, args(inputs[i].second));  // page cache warm
  std::map<std::pair<size_t, size_t>, std::vector<double>> seconds;
  for (int round = 0; round < rounds; ++round) {
    for (auto [t, i] : order)
      seconds[{t, i}].push_back(RunTool(tools[t].second, args(inputs[i].second)));
    std::reverse(order.begin(), order.end());
  }
  std::printf("threads %s, median of %d alternating rounds, load average %.1f before, %.1f after\n",
              threads.c_str(), rounds, loadBefore, LoadAverage());
  for (size_t t = 0; t < tools.size(); ++t) {
    const double plain = Median(seconds[{t, 0}]);
    const double set = Median(seconds[{t, 1}]), xz = Median(seconds[{t, 2}]);
    std::printf(
        "  %-10s plain %.3f s  rotated set %.3f s = %.2fx (at most 1.3)  "
        "xz %.3f s = %.2fx (at most 1.5)\n",
        tools[t].first.c_str(), plain, set, set / plain, xz, xz / plain);
  }
  return 0;
}
