#include "HostInterner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectCache.h"

namespace vt {
namespace {

// Enough hosts to make the table grow several times and fill several chunks; every host must keep
// its number and its text through the growth, and the text a number refers to must stay where it
// was.
TEST(HostInterner, NumbersEachHostOnceAsItGrows) {
  HostInterner table;
  std::vector<std::string> hosts;
  for (int i = 0; i < 40000; ++i)
    hosts.push_back("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                    std::to_string(i % 256));
  // Long names that share long beginnings.
  for (int i = 0; i < 1000; ++i)
    hosts.push_back("dyn-" + std::string(30, 'x') + std::to_string(i) + ".example.net");
  std::vector<const Text*> first;
  for (size_t i = 0; i < hosts.size(); ++i) {
    ASSERT_EQ(table.Find(hosts[i]), i);
    const Text& host = table[static_cast<HostInterner::Id>(i)];
    EXPECT_EQ(host.view(), hosts[i]);
    first.push_back(&host);
    ASSERT_EQ(table.Find(hosts[i]), i);  // the host just met again
  }
  EXPECT_EQ(table.size(), hosts.size());
  for (size_t i = hosts.size(); i-- > 0;) {
    ASSERT_EQ(table.Find(hosts[i]), i) << hosts[i];
    EXPECT_EQ(&table[static_cast<HostInterner::Id>(i)], first[i]) << hosts[i];
  }
  EXPECT_EQ(table.size(), hosts.size());
}

// Below its cap a cache keeps every number's slot; past it a number takes over the line of the one
// a cap before it, whose slot starts over when that one is asked for again.
TEST(DirectCache, KeepsEveryNumberBelowItsCapAndTheLatestPastIt) {
  DirectCache<int> cache(100);  // rounded up to 128 lines
  for (uint32_t id = 0; id < 128; ++id) cache[id] = static_cast<int>(id) + 1;
  EXPECT_EQ(cache.lines(), 128u);
  for (uint32_t id = 0; id < 128; ++id) ASSERT_EQ(cache[id], static_cast<int>(id) + 1) << id;

  cache[128 + 5] = -1;  // takes the line of 5
  EXPECT_EQ(cache.lines(), 128u);
  EXPECT_EQ(cache[6], 7);
  EXPECT_EQ(cache[5], 0);
  EXPECT_EQ(cache[128 + 5], 0);  // 5 took it back
  EXPECT_EQ(cache[1000], 0);     // never kept
}

}  // namespace
}  // namespace vt
