#include "LiteralFilter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AgentRules.h"

namespace vt {
namespace {

using Sets = std::vector<std::vector<std::string>>;

struct NeedCase {
  const char* pattern;
  Sets want;
};

// What the filter reads out of a pattern: literal runs, alternations, groups that must occur,
// one-letter classes in both cases; nothing from what may be left out or what it cannot read.
const NeedCase kNeeds[] = {
    {"(Firefox)/(\\d+)\\.(\\d+)", {{"firefox"}}},
    {"^(Opera)/(\\d+)", {{"opera"}}},
    {"(Chrome|CriOS) (\\d+)", {{"chrome", "crios"}}},
    {"Mozilla.{0,200}AspiegelBot", {{"mozilla"}, {"aspiegelbot"}}},
    {"[Bb]ot[Ss]", {{"bots"}}},
    {"(?:Windows NT )(\\d+)", {{"windows nt "}}},
    {"(?i)mobile", {{"mobile"}}},
    {"X11; (?i:Linux)", {{"x11; "}, {"linux"}}},
    {"Edg(?:e|A|iOS)?/(\\d+)", {{"edg"}}},  // the optional group ends the run
    {"Opera Mini(?:/att|)/?(\\d+)", {{"opera mini"}}},
    {"abc+def", {{"def"}}},         // "ab" and "c" are too short
    {"(?:Foo|Ba)r", {}},            // a branch needs only "ba": too short
    {"(?:Foo|)Bar", {{"bar"}}},     // an empty branch needs nothing
    {"Safari(?=/)", {{"safari"}}},  // a lookahead needs nothing here
    {"(?<name>Vivaldi)/", {{"vivaldi"}}},
    {"\\bMSIE\\b", {{"msie"}}},
    {"a\\.b\\/c", {{"a.b/c"}}},
    {"[ab]cd", {}},
    {"(?x) Fire fox", {}},  // extended syntax is not read
    {"\\QFirefox\\E", {}},  // nor quoting
    {"Fire{2}fox", {{"fir"}, {"fox"}}},
    {"x{,3}Firefox", {}},  // "{" that may be a literal
    {"(unclosed", {}},
    {"[unclosed", {}},
};

TEST(LiteralFilter, NeededLiteralsOfPatterns) {
  for (const NeedCase& c : kNeeds) {
    SCOPED_TRACE(c.pattern);
    Sets got = NeededLiterals(c.pattern);
    for (auto& set : got) std::sort(set.begin(), set.end());
    EXPECT_EQ(got, c.want);
  }
}

TEST(LiteralFilter, TextsHoldingNoneOfASetCannotMatch) {
  LiteralFilter filter;
  filter.Add("(Firefox|Fennec)/(\\d+)");
  filter.Add("Mozilla.{0,200}AspiegelBot");
  filter.Add("^(.{0,200})/(\\d+)");  // no literal: may match anything
  struct Case {
    const char* text;
    bool firefox, aspiegel;
  } cases[] = {
      {"Mozilla/5.0 Gecko Firefox/121.0", true, false},
      {"FENNEC/68", true, false},
      {"mozilla/5.0 (compatible; AspiegelBot)", false, true},
      {"AspiegelBot", false, false},
      {"Fire", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LiteralFilter::Found found = filter.Scan(c.text);
    EXPECT_EQ(found.MayMatch(0), c.firefox);
    EXPECT_EQ(found.MayMatch(1), c.aspiegel);
    EXPECT_TRUE(found.MayMatch(2));
  }
}

// The agents of the rules' own test files: filtered, the rules give every one of them what trying
// every rule gives.
std::vector<std::string> RulesTestAgents(size_t every) {
  std::vector<std::string> agents;
  size_t n = 0;
  for (const char* name : {"test_ua.yaml", "test_os.yaml", "test_device.yaml"}) {
    std::ifstream in(std::string("/usr/share/uap-core/tests/") + name);
    const std::string key = "user_agent_string: ";
    for (std::string line; std::getline(in, line);) {
      size_t at = line.find(key);
      if (at == std::string::npos || n++ % every != 0) continue;
      std::string agent = line.substr(at + key.size());
      if (agent.size() >= 2 && (agent[0] == '\'' || agent[0] == '"')) {
        agent = agent.substr(1, agent.size() - 2);
      }
      agents.push_back(agent);
    }
  }
  return agents;
}

TEST(LiteralFilter, FilteredRulesGiveWhatEveryRuleGives) {
#ifdef VT_MEMCHECK
  const size_t every = 300;  // the rules run without their JIT there
#else
  const size_t every = 6;
#endif
  std::vector<std::string> agents = RulesTestAgents(every);
  if (agents.empty()) GTEST_SKIP() << "the package uap-core has no test files here";
  const AgentRules& rules = AgentRules::Installed();
  std::vector<AgentFacts> plain;
  rules.SetFiltering(false);
  for (const std::string& a : agents) plain.push_back(rules.Read(a));
  rules.SetFiltering(true);
  size_t robots = 0;
  for (size_t i = 0; i < agents.size(); ++i) {
    SCOPED_TRACE(agents[i]);
    EXPECT_EQ(rules.Read(agents[i]), plain[i]);
    robots += plain[i].robot;
  }
  EXPECT_GT(robots, 0u);
}

}  // namespace
}  // namespace vt
