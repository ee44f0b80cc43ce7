// AgentRules: what a user agent text says of its browser, system and device, by the maintained
// user-agent rules (a regexes.yaml of parsers: the first whose regular expression matches names
// the family, with $1..$9 standing for its groups). Each agent's match is bounded: a regular
// expression that takes more than a fixed number of steps on it counts as no match.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vt {

inline constexpr const char* kAgentRulesPath = "/usr/share/uap-core/regexes.yaml";

// What the rules give an agent; "Other" where no rule matches.
struct AgentFacts {
  std::string browser = "Other", browserMajor;
  std::string os = "Other", osMajor;
  std::string device = "Other";
  bool robot = false;  // the rules put robots in the device family "Spider"

  bool Robot() const { return robot; }
  bool operator==(const AgentFacts&) const = default;
};

class AgentRules {
 public:
  // Reads and compiles the rules of the file; throws Error naming the file when it is missing or
  // not rules.
  explicit AgentRules(const std::string& path);
  ~AgentRules();
  AgentRules(const AgentRules&) = delete;
  AgentRules& operator=(const AgentRules&) = delete;

  // The rules installed with the system (kAgentRulesPath), read at the first call; throws Error
  // saying what to install when they are not there.
  static const AgentRules& Installed();

  // The facts of the agent, matched now.
  AgentFacts Read(std::string_view agent) const;
  // The parts of the facts a caller wants; each costs its own list of rules.
  // kRobotPart says only whether the device family is "Spider", without matching all the device
  // rules for agents no robot rule takes.
  static constexpr unsigned kBrowserPart = 1, kOSPart = 2, kDevicePart = 4, kRobotPart = 8,
                            kAllParts = 15;
  // The same for the parts asked for (the others may be left "Other"), each part matched once per
  // distinct agent text and remembered. Safe to call from several threads.
  AgentFacts Facts(std::string_view agent, unsigned parts = kAllParts) const;
  // Whether Facts remembers; off, it matches every time (to measure what remembering gains).
  void SetRemembering(bool on) const;
  // Whether an agent is matched only against the rules that can match it, told by the literals
  // each rule needs (LiteralFilter.h); off, against every rule in order. The facts are the same.
  void SetFiltering(bool on) const;
  // Drops what Facts remembered (to measure a first count).
  void Forget() const;

 private:
  void ReadParts(std::string_view agent, unsigned parts, AgentFacts& facts) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vt
