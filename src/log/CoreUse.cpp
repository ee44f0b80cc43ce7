#include "CoreUse.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LoadTypes.h"

namespace vt {

// A load on threads that share their cores with other running threads still gains from more
// threads than the cores free: the scheduler shares a core among its running threads, so more
// threads take a larger share; but past the free cores the threads of a load wait on each other
// too. Half the allowed cores is where the loss of waiting begins to outweigh the share.
int DefaultThreads(const CoreUse& use) {
  const int allowed = std::clamp(use.allowed, 1, kMaxLoadThreads);
  const double busy = std::isfinite(use.busy) ? std::max(use.busy, 0.0) : 0.0;
  const double free = static_cast<double>(std::max(use.online, allowed)) - busy;
  const int atLeast = std::max(1, (allowed + 1) / 2);
  const int wanted = static_cast<int>(std::lround(std::clamp(free, 0.0, double(allowed))));
  return std::clamp(wanted, atLeast, allowed);
}

namespace {

int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int OnlineCores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(std::min<long>(n, kMaxLoadThreads));
}

// The one-minute average and the threads running now, from /proc/loadavg ("0.52 0.58 0.59
// 2/345 6789"); the running count includes the thread reading it.
double BusyThreads() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return 0;
  double average = 0;
  int running = 0, total = 0;
  const int got = std::fscanf(f, "%lf %*f %*f %d/%d", &average, &running, &total);
  std::fclose(f);
  if (got < 1) return 0;
  if (got < 2) return std::max(average, 0.0);
  return std::max(0.0, std::min(average, static_cast<double>(running - 1)));
}

}  // namespace

CoreUse ReadCoreUse() {
  return {AllowedCores(), OnlineCores(), BusyThreads()};
}

}  // namespace vt
