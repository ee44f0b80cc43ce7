// The rates of the line formats: the same requests written as combined lines, read through an
// Apache format string of the combined layout, as vhost_combined lines and as Caddy's JSON lines,
// loaded from memory into a new tree on one thread and on several; the variants alternate, round
// after round, so that a change in the machine's load falls on all of them alike. Prints the
// median lines per second of each and its share of combined's, and the time detection takes on a
// file's first 64 KiB.
//
//   bench_formats LOG [--rounds N] [--threads 1,8]
//
// With --compare OLD_TOOL NEW_TOOL it instead times two builds of the report tool reading LOG as
// combined (`--refresh`, the new one with --format combined), alternating: the rate of today's
// combined reading against the build before.
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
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
#include "CombinedFormat.h"
#include "FormatDetection.h"
#include "LineFormat.h"
#include "LogLoader.h"

namespace vt {
namespace {

// Seconds on a steady clock with an arbitrary start, so only the difference of two calls means
// anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string JsonText(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
      continue;
    }
    out += c;
  }
  return out;
}

// Counts days in years that start in March, so that a leap day comes last and needs no special
// case. For 20 December 2026, era is 5, yoe 26 and doy 294, which gives 730485 + 9490 + 6 - 0 +
// 294 - 719468 = 20807 days since 1970. No zone offset is applied; the clock fields are used as
// they stand.
int64_t EpochOf(LogTime t) {
  CivilTime c = Decompose(t);
  int64_t y = c.year - (c.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, where plain division would round towards zero.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (c.month + (c.month > 2 ? -3 : 9)) + 2) / 5 + c.day - 1;
  int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

struct Variant {
  std::string name;
  std::string text;
  LineFormatPtr format;
  // The number of visits a load of `text` must add; LoadRate ends the program if the loader
  // reports another.
  int64_t lines = 0;
  std::vector<double> rates[2];  // by thread choice
};

// Builds the texts from one log so that the variants carry the same requests. The vhost text takes
// over each line whole, while the JSON text leaves out lines that can't be split into method,
// address and protocol, and so has a count of its own.
void MakeVariants(const std::string& combined, std::vector<Variant>& v) {
  std::string vhost, caddy;
  int64_t lines = 0, jsonLines = 0;
  size_t start = 0;
  // Only lines ended by a newline are counted and copied.
  for (size_t end; (end = combined.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(combined.data() + start, end - start);
    ++lines;
    vhost += "shop.test:443 ";
    vhost.append(line);
    vhost += '\n';
    LineFields f = CombinedFormat().Read(line);
    if (!f.IsRequest()) continue;
    std::string_view r = f.request;
    size_t a = r.find(' '), b = r.rfind(' ');
    // The method ends at the first space and the protocol starts after the last, so "GET /a b
    // HTTP/1.1" keeps "/a b" as its address. With no space, or just one, there is no middle part
    // and the line is skipped.
    if (a == std::string_view::npos || a == b) continue;
    caddy +=
        R"({"level":"info","ts":)" + std::to_string(EpochOf(f.time.clock)) +
        R"(.1234,"logger":"http.log.access","msg":"handled request","request":{"remote_ip":")" +
        JsonText(f.host) + R"(","remote_port":"51234","client_ip":")" + JsonText(f.host) +
        R"(","proto":")" + JsonText(r.substr(b + 1)) + R"(","method":")" +
        JsonText(r.substr(0, a)) + R"(","host":"shop.test","uri":")" +
        JsonText(r.substr(a + 1, b - a - 1)) + R"(","headers":{"Accept":["*/*"],"User-Agent":[")" +
        JsonText(f.agent) + R"("],"Referer":[")" + JsonText(f.referrer) +
        R"("]}},"bytes_read":0,"duration":0.0012,"size":)" + std::to_string(f.bytes) +
        R"(,"status":)" + std::to_string(f.status) + "}\n";
    ++jsonLines;
  }
  // Names the fields of the combined layout, so this variant reads the very same text as the first
  // and only the reader differs.
  const std::string apache = R"(apache:%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")";
  // Must stay first: main takes variants[0] as the base of the percentages.
  v.push_back({"combined", combined, MakeLineFormat("combined"), lines, {}});
  v.push_back({"apache: combined string", combined, MakeLineFormat(apache), lines, {}});
  v.push_back({"vhost_combined", vhost, MakeLineFormat("vhost_combined"), lines, {}});
  v.push_back({"caddy", caddy, MakeLineFormat("caddy"), jsonLines, {}});
}

// Lines per second of one load into a fresh tree. The loader lives in an inner scope so that its
// destruction falls within the measured time, while emptying the tree comes after the clock is
// read.
double LoadRate(const Variant& v, int threads) {
  B23Tree<AVisits> tree;
  double start = Now();
  {
    LogLoader loader(tree, threads);
    loader.BeginText(v.format);
    constexpr size_t kBlock = size_t(2) << 20;
    // Blocks are cut by size, not at line ends, so a line may be spread over two Feed calls.
    // substr shortens the last block: 5 MiB goes in as 2, 2 and 1.
    for (size_t at = 0; at < v.text.size(); at += kBlock)
      loader.Feed(std::string_view(v.text).substr(at, kBlock));
    const LoadStats& stats = loader.Stats();
    // A rate over lines that were not all added would not compare with the others, so a wrong
    // count ends the run.
    if (stats.added != v.lines) {
      std::fprintf(stderr, "bench_formats: %s added %lld of %lld lines\n", v.name.c_str(),
                   static_cast<long long>(stats.added), static_cast<long long>(v.lines));
      std::exit(1);
    }
  }
  double seconds = Now() - start;
  tree.Drain([](AVisits* visit) { delete visit; });
  return static_cast<double>(v.lines) / seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Times 200 detections together, since one may be too short to measure well, and prints the mean:
// 0.2 s in all would be 1 ms a file. A text shorter than 64 KiB is used whole.
void DetectionTime(const std::vector<Variant>& variants) {
  for (const Variant& v : variants) {
    std::string_view head = std::string_view(v.text).substr(0, 64 << 10);
    const int runs = 200;
    double start = Now();
    for (int i = 0; i < runs; ++i) {
      Detection d = DetectLineFormat(head, HostChoice::Client);
      if (!d.format) std::exit(1);
    }
    std::printf("detection of %-24s %.3f ms a file\n", v.name.c_str(),
                (Now() - start) / runs * 1e3);
  }
}

// Wall time of a whole process, from before the fork until it has been waited for. args[0] is both
// the program's path and its argv[0]; execv does not search PATH.
double RunTool(const std::vector<std::string>& args) {
  double start = Now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    // Only standard output is discarded, so the tool's error messages still reach the terminal.
    dup2(null, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, and the status 127 makes the parent report the failure.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_formats: %s failed\n", args[0].c_str());
    std::exit(1);
  }
  return Now() - start;
}

int Compare(const std::string& before, const std::string& after, const std::string& log, int rounds,
            const std::vector<int>& threads) {
  for (int t : threads) {
    std::vector<double> a, b;
    const std::string n = std::to_string(t);
    // One run of each tool per round, back to back, so that both meet much the same machine load.
    for (int i = 0; i < rounds; ++i) {
      a.push_back(RunTool({before, "--threads", n, "--log", log, "--refresh"}));
      b.push_back(
          RunTool({after, "--threads", n, "--format", "combined", "--log", log, "--refresh"}));
    }
    std::printf("combined, %d thread(s), %d pairs: before %.3f s, now %.3f s (now/before %.1f%%)\n",
                t, rounds, Median(a), Median(b), 100 * Median(a) / Median(b));
  }
  return 0;
}

}  // namespace
}  // namespace vt

int main(int argc, char** argv) {
  using namespace vt;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_formats LOG [--rounds N] [--threads 1,8]\n"
                 "       bench_formats --compare OLD_TOOL NEW_TOOL LOG [--rounds N]\n");
    return 2;
  }
  int rounds = 10;
  std::vector<int> threads{1, 8};
  std::vector<std::string> rest;
  // Options may stand anywhere. What is not an option with its value goes to `rest` in order,
  // "--compare" included, which is why the comparison is recognized by four entries starting with
  // that word.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      threads.clear();
      std::stringstream list(argv[++i]);
      for (std::string t; std::getline(list, t, ',');) threads.push_back(std::atoi(t.c_str()));
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() == 4 && rest[0] == "--compare")
    return Compare(rest[1], rest[2], rest[3], rounds, threads);
  const std::string combined = ReadAll(rest.at(0));
  std::vector<Variant> variants;
  MakeVariants(combined, variants);
  // Variant::rates has two slots, so thread counts after the second are dropped; the min keeps the
  // resize from adding zeros to a shorter list.
  threads.resize(std::min<size_t>(threads.size(), 2));
  for (int round = 0; round < rounds; ++round) {
    // Each round starts with another variant.
    for (size_t k = 0; k < variants.size(); ++k) {
      // With four variants, round 1 runs 1, 2, 3, 0 and round 4 starts with 0 again.
      Variant& v = variants[(k + round) % variants.size()];
      for (size_t t = 0; t < threads.size(); ++t) v.rates[t].push_back(LoadRate(v, threads[t]));
    }
  }
  for (size_t t = 0; t < threads.size(); ++t) {
    const double base = Median(variants[0].rates[t]);
    for (const Variant& v : variants) {
      std::printf("%-26s %d thread(s): %6.3f M lines/s (%5.1f%% of combined; %d rounds)\n",
                  v.name.c_str(), threads[t], Median(v.rates[t]) / 1e6,
                  100 * Median(v.rates[t]) / base, rounds);
    }
  }
  DetectionTime(variants);
  return 0;
}
