// AgentRules: what a user agent text says of its browser, system and device, by the maintained
// user-agent rules (a regexes.yaml of parsers: the first whose regular expression matches names
// the family, with $1..$9 standing for its groups). Each agent's match is bounded: a regular
// expression that takes more than a fixed number of steps on it counts as no match.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Text.h"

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
  // What one part (kBrowserPart, kOSPart or kDevicePart) says of an agent: its family and the
  // family's major version (none for devices).
  struct PartFacts {
    std::string family = "Other", major;
    bool operator==(const PartFacts&) const = default;
  };
  // A number for what the part says of the agent, remembered as Facts: agents of one family and
  // major version in that part share the number, which stands for it as long as the rules live
  // (Forget keeps the numbers). A count that keys its rows by the number copies no facts per agent.
  uint32_t PartNumber(std::string_view agent, unsigned part) const;
  // The same, the agent known by its text's copy: a count asks for the same few copies visit after
  // visit, and finds them without reading or hashing the text.
  uint32_t PartNumber(const Text& agent, unsigned part) const;
  PartFacts Numbered(uint32_t number) const;
  // Whether Facts remembers; off, it matches every time (to measure what remembering gains).
  void SetRemembering(bool on) const;
  // Whether an agent is matched only against the rules that can match it, told by the literals
  // each rule needs (LiteralFilter.h); off, against every rule in order. The facts are the same.
  void SetFiltering(bool on) const;
  // Whether PartNumber(Text) finds an agent by its text's copy; off, by its bytes, as
  // PartNumber(string_view) (to measure what that gains). The numbers are the same.
  void SetFindingCopies(bool on) const;
  // Drops what Facts remembered (to measure a first count).
  void Forget() const;

 private:
  void ReadParts(std::string_view agent, unsigned parts, AgentFacts& facts) const;
  struct Remembered;
  // The remembered entry of the agent with the parts asked for matched; the lock is held on return.
  Remembered& Remember(std::string_view agent, unsigned parts,
                       std::unique_lock<std::mutex>& lock) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vt
