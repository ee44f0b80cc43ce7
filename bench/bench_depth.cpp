// Height and recursion depth of big trees: ten million records inserted in ascending and in random
// order, and a million visits, all on a thread whose stack is only kStack bytes. Insert,
// WalkInOrder and FreeAll recurse once per level; a height that grew faster than
// log2(n + 1) would overflow that stack and crash. Prints the height, its bound and the times.
// Usage: bench_depth [records]
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "B23Verify.h"
#include "LogLoader.h"
#include "VisitIndex.h"

namespace {

// Ten million records allow a height of at most floor(log2(10,000,001)) = 23, which leaves each
// level of recursion less than 2.9 KB of this stack.
constexpr size_t kStack = 64 * 1024;

struct Key {
  int32_t value;
};
bool Before(const Key& a, const Key& b) {
  return a.value < b.value;
}
bool After(const Key& a, const Key& b) {
  return a.value > b.value;
}
bool Same(const Key& a, const Key& b) {
  return a.value == b.value;
}
// Keeps the stored record and frees the duplicate. Keys inserts distinct values, so a record lost
// to a merge would show up as a count below n.
void Merge(Key&, Key* incoming) {
  delete incoming;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A tree whose nodes have at least two children holds at least 2^h - 1 records at height h, hence
// the bound: a million records may be 19 levels high. It is worked out from `expected`, not from
// the count found, so missing records can't loosen or tighten it.
bool Report(const char* what, const vt::B23Check& check, size_t expected, double seconds) {
  int bound = static_cast<int>(std::floor(std::log2(static_cast<double>(expected) + 1)));
  std::printf("%-28s %10zu records  height %2d (bound %2d)  %6.2f s  %s\n", what, check.records,
              check.height, bound, seconds, check.ok() ? "ok" : check.fault.c_str());
  return check.ok() && check.records == expected && check.height <= bound;
}

bool Keys(size_t n, bool ascending) {
  std::vector<int32_t> keys(n);
  std::iota(keys.begin(), keys.end(), 0);
  // The fixed seed gives the same shuffled order in every run, so heights and times can be
  // compared.
  if (!ascending) std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  auto start = std::chrono::steady_clock::now();
  vt::B23Tree<Key> tree;
  for (int32_t k : keys) vt::Insert(new Key{k}, tree);
  double insert = Seconds(start);
  // The count and the check need the full tree, so they come before FreeAll, and neither falls
  // within the insert or free time.
  size_t walked = vt::CountRecords(tree);
  vt::B23Check check = vt::verify(tree, vt::B23Order::kStrict);
  start = std::chrono::steady_clock::now();
  vt::FreeAll(tree);
  std::printf("  (insert %.2f s, free %.2f s)\n", insert, Seconds(start));
  return Report(ascending ? "ascending keys" : "random keys", check, n, insert) && walked == n &&
         tree.empty();
}

bool Visits(size_t n) {
  auto start = std::chrono::steady_clock::now();
  vt::B23Tree<vt::AVisits> tree;
  vt::VisitIndex index(tree);
  for (size_t i = 0; i < n; ++i) {
    // Only the address differs from line to line, so it alone keeps the visits apart: i = 70000
    // gives 10.1.17.112.
    std::string line = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                       "." + std::to_string(i & 255) +
                       R"( - - [20/Dec/2026:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "A")";
    index.Add(line);
  }
  double insert = Seconds(start);
  int64_t counted = 0;
  vt::WalkInOrder(tree, [&](const vt::AVisits&) { ++counted; });
  vt::B23Check check = vt::verifyVisits(tree, true);
  return Report("visits", check, n, insert) && counted == static_cast<int64_t>(n);
}

struct Job {
  size_t records;
  bool ok = false;
};

void* Run(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Stops at the first tree that fails, leaving `ok` false.
  job->ok = Keys(job->records, true) && Keys(job->records, false) && Visits(job->records / 10);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Job job{argc > 1 ? static_cast<size_t>(std::atoll(argv[1])) : size_t{10'000'000}};
  std::printf("every tree below is built, walked and freed on a thread with a %zu KiB stack\n",
              kStack / 1024);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A thread's stack size is fixed when it is created, so this has to come before pthread_create.
  pthread_attr_setstacksize(&attr, kStack);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &Run, &job) != 0) {
    std::perror("pthread_create");
    return 2;
  }
  // `job` lives on main's stack and the thread writes to it, so the join must come before `ok` is
  // read and before main returns.
  pthread_join(thread, nullptr);
  std::puts(job.ok ? "depth: ok" : "depth: FAILED");
  return job.ok ? 0 : 1;
}
