#include "CoreUse.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "LoadTypes.h"

namespace vt {
namespace {

// The default thread count from what the machine reports: the free cores, within the allowed
// ones, never under half of them.
TEST(DefaultThreadsTest, TakesTheCoresFreeWithinTheAllowedOnes) {
  struct Case {
    const char* name;
    CoreUse use;
    int threads;
  } const cases[] = {
      {"idle machine: every core", {15, 15, 0.0}, 15},
      {"a little busy: the cores left", {15, 15, 2.4}, 13},
      {"half a thread rounds", {15, 15, 2.5}, 13},
      {"10 busy threads on 15 cores: half, not the 5 free", {15, 15, 10.0}, 8},
      {"busier than the cores: still half", {15, 15, 90.0}, 8},
      {"affinity of 4 cores on an idle 15-core machine", {4, 15, 0.0}, 4},
      {"affinity of 4, others busy on the rest", {4, 15, 11.0}, 4},
      {"affinity of 4, the machine all but full", {4, 15, 13.0}, 2},
      {"one core", {1, 1, 3.0}, 1},
      {"two cores, one busy", {2, 2, 1.0}, 1},
      {"three cores, one busy", {3, 3, 1.0}, 2},
      {"nothing known of the cores", {0, 0, 0.0}, 1},
      {"a negative load is none", {8, 8, -3.0}, 8},
      {"a load that is no number is none", {8, 8, std::numeric_limits<double>::quiet_NaN()}, 8},
      {"more cores than a load takes", {1000, 1000, 0.0}, kMaxLoadThreads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultThreads(c.use), c.threads);
  }
}

// What this machine reports is within reason: the count the default takes comes from it.
TEST(DefaultThreadsTest, ThisMachineReportsItsCores) {
  const CoreUse use = ReadCoreUse();
  EXPECT_GE(use.allowed, 1);
  EXPECT_GE(use.online, 1);
  EXPECT_GE(use.busy, 0.0);
  EXPECT_TRUE(std::isfinite(use.busy));
  const int threads = DefaultThreads(use);
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, use.allowed);
}

}  // namespace
}  // namespace vt
