#include "HostInterner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// Enough hosts to make the table grow several times; every host must keep one entry, with its
// text, its hint and the caller's slot, through the growth.
TEST(HostInterner, KeepsOneEntryPerHostAsItGrows) {
  HostInterner<int> table;
  std::vector<std::string> hosts;
  for (int i = 0; i < 5000; ++i)
    hosts.push_back("10." + std::to_string(i / 256) + ".0." + std::to_string(i % 256));
  // Around the inline length, and long names that share long beginnings.
  for (int i = 0; i < 1000; ++i) {
    std::string n = std::to_string(i);
    hosts.push_back("h" + std::string(14 - n.size(), '0') + n);  // 15 bytes: inline
    hosts.push_back("h" + std::string(15 - n.size(), '0') + n);  // 16 bytes: not
    hosts.push_back("dyn-" + std::string(30, 'x') + n + ".example.net");
  }
  std::vector<Text> first;
  for (size_t i = 0; i < hosts.size(); ++i) {
    auto& e = table.Find(hosts[i]);
    EXPECT_EQ(e.host.view(), hosts[i]);
    EXPECT_EQ(e.hint, HostHint(hosts[i]));
    EXPECT_EQ(e.slot, 0);
    e.slot = static_cast<int>(i) + 1;
    first.push_back(e.host);
  }
  EXPECT_EQ(table.size(), hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    auto& e = table.Find(hosts[i]);
    ASSERT_TRUE(e.host.SharesWith(first[i])) << hosts[i];
    EXPECT_EQ(e.slot, static_cast<int>(i) + 1) << hosts[i];
  }
  EXPECT_EQ(table.size(), hosts.size());
}

}  // namespace
}  // namespace vt
