#include "HostTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// Enough hosts to make the table grow several times; every host must keep one entry, with its
// text and its finger, through the growth.
TEST(HostTable, KeepsOneEntryPerHostAsItGrows) {
  HostTable table;
  B23Node<AVisits> node;
  Text agent("Agent");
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
  for (const std::string& h : hosts) {
    HostTable::Entry& e = table.Find(h);
    EXPECT_EQ(e.host.view(), h);
    if (h.back() == '7') e.PointFinger(agent, &node);
    first.push_back(e.host);
  }
  EXPECT_EQ(table.size(), hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    HostTable::Entry& e = table.Find(hosts[i]);
    ASSERT_TRUE(e.host.SharesWith(first[i])) << hosts[i];
    EXPECT_EQ(e.Finger(agent) != nullptr, hosts[i].back() == '7') << hosts[i];
  }
  EXPECT_EQ(table.size(), hosts.size());
}

TEST(HostTable, AFingerHoldsForItsAgentUntilItsNodeSplits) {
  HostTable table;
  B23Node<AVisits> node;
  Text agent("Agent"), other("Agent");  // equal bytes, another copy: not the interned text
  HostTable::Entry& e = table.Find("192.0.2.1");
  EXPECT_EQ(e.Finger(agent), nullptr);
  e.PointFinger(agent, &node);
  EXPECT_EQ(e.Finger(agent), &node);
  EXPECT_EQ(e.Finger(other), nullptr);
  ++node.Splits;
  EXPECT_EQ(e.Finger(agent), nullptr);
  e.PointFinger(agent, &node);
  EXPECT_EQ(table.Find("192.0.2.1").Finger(agent), &node);
  e.DropFinger();
  EXPECT_EQ(e.Finger(agent), nullptr);
}

}  // namespace
}  // namespace vt
