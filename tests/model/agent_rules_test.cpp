#include "AgentRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Error.h"

namespace vt {
namespace {

struct AgentCase {
  const char* agent;
  AgentFacts want;
};

// Agents of the common browsers, systems and devices, robots and tools among them, with what the
// installed rules give them.
const AgentCase kAgents[] = {
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0",
     {"Firefox", "121", "Windows", "10", "Other"}},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36",
     {"Chrome", "120", "Windows", "10", "Other"}},
    {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91",
     {"Edge", "120", "Windows", "10", "Other"}},
    {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
     "Gecko) Version/17.1 Mobile/15E148 Safari/604.1",
     {"Mobile Safari", "17", "iOS", "17", "iPhone"}},
    {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
     "Version/17.1 Safari/605.1.15",
     {"Safari", "17", "Mac OS X", "10", "Mac"}},
    {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.6099.144 Mobile Safari/537.36",
     {"Chrome Mobile", "120", "Android", "14", "Pixel 8"}},
    {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0",
     {"Firefox", "120", "Ubuntu", "", "Other"}},
    {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
     {"Googlebot", "2", "Other", "", "Spider"}},
    {"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
     {"bingbot", "2", "Other", "", "Spider"}},
    {"curl/8.5.0", {"curl", "8", "Other", "", "Other"}},
    {"-", {"Other", "", "Other", "", "Other"}},
    {"", {"Other", "", "Other", "", "Other"}},
};

TEST(AgentRules, InstalledRulesGiveFamilyVersionSystemAndDevice) {
  const AgentRules& rules = AgentRules::Installed();
  for (const AgentCase& c : kAgents) {
    SCOPED_TRACE(c.agent);
    AgentFacts want = c.want;
    want.robot = want.device == "Spider";
    EXPECT_EQ(rules.Read(c.agent), want);
  }
}

// Remembering per agent gives what matching every time gives, part by part and all at once, also
// for an agent asked for one part first and then for another.
TEST(AgentRules, RememberedFactsAreTheMatchedOnes) {
  const AgentRules& rules = AgentRules::Installed();
  for (const AgentCase& c : kAgents) {
    SCOPED_TRACE(c.agent);
    AgentFacts plain = rules.Read(c.agent);
    EXPECT_EQ(rules.Facts(c.agent, AgentRules::kRobotPart).Robot(), plain.Robot());
    EXPECT_EQ(rules.Facts(c.agent, AgentRules::kBrowserPart).browser, plain.browser);
    EXPECT_EQ(rules.Facts(c.agent, AgentRules::kDevicePart).device, plain.device);
    EXPECT_EQ(rules.Facts(c.agent, AgentRules::kOSPart).os, plain.os);
    EXPECT_EQ(rules.Facts(c.agent), plain);
    EXPECT_EQ(rules.Facts(c.agent), plain);  // now from memory
  }
}

AgentRules::PartFacts PartOf(const AgentFacts& f, unsigned part) {
  if (part == AgentRules::kBrowserPart) return {f.browser, f.browserMajor};
  if (part == AgentRules::kOSPart) return {f.os, f.osMajor};
  return {f.device, {}};
}

// A part's number stands for what matching gives in that part, found by the agent's bytes or by
// its text's copy, with or without remembering; agents alike in a part share its number.
TEST(AgentRules, PartNumbersStandForTheMatchedParts) {
  const AgentRules& rules = AgentRules::Installed();
  for (bool remembering : {true, false}) {
    rules.SetRemembering(remembering);
    for (unsigned part : {AgentRules::kBrowserPart, AgentRules::kOSPart, AgentRules::kDevicePart}) {
      for (const AgentCase& c : kAgents) {
        SCOPED_TRACE(std::string(c.agent) + " part " + std::to_string(part));
        const AgentRules::PartFacts want = PartOf(rules.Read(c.agent), part);
        const Text copy(c.agent);
        const uint32_t number = rules.PartNumber(copy, part);
        EXPECT_EQ(rules.Numbered(number), want);
        EXPECT_EQ(rules.PartNumber(c.agent, part), number);
        EXPECT_EQ(rules.PartNumber(copy, part), number);  // now from memory
        EXPECT_EQ(rules.PartNumber(Text(c.agent), part), number);
      }
    }
  }
  rules.SetRemembering(true);
  // Two Windows agents of different browsers share the system's number, not the browser's.
  const char* firefox = kAgents[0].agent;
  const char* chrome = kAgents[1].agent;
  EXPECT_EQ(rules.PartNumber(firefox, AgentRules::kOSPart),
            rules.PartNumber(chrome, AgentRules::kOSPart));
  EXPECT_NE(rules.PartNumber(firefox, AgentRules::kBrowserPart),
            rules.PartNumber(chrome, AgentRules::kBrowserPart));
}

// Copies of agents come and go (a reload makes new ones, often at the addresses of the old): an
// agent found by its copy is never taken for one whose copy was there before, also once the
// copies no one holds any more are let go, and after Forget.
TEST(AgentRules, AgentsFoundByCopyAreNeverOthersWhoseCopiesWentBefore) {
  const AgentRules& rules = AgentRules::Installed();
  const unsigned part = AgentRules::kBrowserPart;
  std::vector<uint32_t> want;
  for (const AgentCase& c : kAgents) want.push_back(rules.PartNumber(c.agent, part));
  std::vector<Text> held;  // some copies stay held, so that the table keeps growing
  for (size_t round = 0; round < 5000; ++round) {
    const size_t i = round % std::size(kAgents);
    Text copy(std::string(kAgents[i].agent));
    ASSERT_EQ(rules.PartNumber(copy, part), want[i]) << kAgents[i].agent << " round " << round;
    if (round % 3 == 0) held.push_back(Text(kAgents[i].agent + std::string(round % 7, ' ')));
    if (round == 2500) rules.Forget();
  }
  for (const Text& t : held) {
    EXPECT_EQ(rules.Numbered(rules.PartNumber(t, part)), PartOf(rules.Read(t.view()), part));
  }
}

// A hostile agent (long, repetitive) costs a bounded time and gives facts all the same.
TEST(AgentRules, LongAgentIsBounded) {
  std::string agent = "Mozilla/5.0 (" + std::string(100000, 'a') + ")";
  AgentFacts got = AgentRules::Installed().Read(agent);
  EXPECT_FALSE(got.browser.empty());
}

TEST(AgentRules, MissingOrDamagedRulesSayWhatToInstall) {
  try {
    AgentRules rules("/nonexistent/regexes.yaml");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("uap-core"), std::string::npos) << e.what();
  }
  std::string path = ::testing::TempDir() + "/bad_regexes.yaml";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("user_agent_parsers: [ unclosed\n", f);
  std::fclose(f);
  EXPECT_THROW(AgentRules rules(path), Error);
}

}  // namespace
}  // namespace vt
