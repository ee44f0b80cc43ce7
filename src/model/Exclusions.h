// Exclusions: the visits that are not people, left out of every count (the counters, series and
// breakdowns) but never out of the tree: turning an exclusion off brings its visits back at the
// next count. Also the site's own domains, whose referrers count as no referrer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "AVisits.h"
#include "Pattern.h"
#include "TextMemo.h"

namespace vt {

class AgentRules;

// The agent markers a new project starts with: texts that crawlers put in their agents.
const std::vector<std::string>& DefaultRobotAgents();

struct Exclusions {
  std::vector<std::string> OwnDomains;
  std::vector<std::string> ExcludedHosts;  // host patterns
  bool LeaveOutRobots = false;
  std::vector<std::string> RobotAgents = DefaultRobotAgents();  // agent patterns
  // With robots left out, also the agents the user-agent rules (AgentRules.h) call robots. On in
  // a new project; a project saved before the choice existed reads it off, so its counts stay.
  bool RobotsByRules = true;

  bool operator==(const Exclusions&) const = default;
};

// Whether a referrer comes from one of the site's own domains.
bool FromOwnDomain(std::string_view referrer, const std::vector<std::string>& ownDomains);

// Decides, visit by visit, whether a visit counts: not when its host matches an excluded host
// pattern, nor, with robots left out, when its agent matches a robot pattern or (RobotsByRules)
// the user-agent rules call it a robot, or every request of the visit is for /robots.txt; without
// the rules installed, that rule leaves nothing out. Hosts, agents and requests are matched once
// per distinct text of one walk; make a filter per count.
class VisitFilter {
 public:
  VisitFilter() = default;
  explicit VisitFilter(const Exclusions& exclusions);
  bool Counts(const AVisits& visit);

  // The visits the filter left out so far, by the rule that left each out (the first that
  // applies, in this order).
  struct LeftOut {
    int64_t hosts = 0;       // an excluded host pattern
    int64_t robotList = 0;   // an agent of the robot list
    int64_t robotRules = 0;  // an agent the user-agent rules call a robot
    int64_t robotsFile = 0;  // nothing asked for but /robots.txt
    bool operator==(const LeftOut&) const = default;
  };
  const LeftOut& Left() const { return left_; }

  // Calls counted(visit), in tree order, for each visit of the tree for which wanted(visit) holds
  // (a cheap test, such as lying in a span) and which counts. The same as testing Counts visit by
  // visit, only quicker: visits are checked in batches, so that reading their hits overlaps.
  template <class Wanted, class Counted>
  void ForEachCounted(const B23Tree<AVisits>& tree, Wanted&& wanted, Counted&& counted) {
    if (!robots_ && hosts_.empty()) {
      tree.ForEachAhead([&](const AVisits& v) {
        if (wanted(v)) counted(v);
      });
      return;
    }
    size_t n = 0;
    auto flush = [&] {
      CheckRobotsFiles(n);
      for (size_t i = 0; i < n; ++i) {
        if (!batchRobots_[i]) counted(*batch_[i]);
      }
      n = 0;
    };
    tree.ForEachAhead([&](const AVisits& v) {
      if (!wanted(v) || !CountsByHostAndAgent(v)) return;
      batch_[n++] = &v;
      if (n == kBatch) flush();
    });
    flush();
  }

 private:
  static constexpr size_t kBatch = 32;
  bool CountsByHostAndAgent(const AVisits& visit);
  // Sets batchRobots_[i] for the first n visits of the batch.
  void CheckRobotsFiles(size_t n);

  bool HostExcluded(const Text& host);
  bool IsRobotsFile(const Text& request);
  bool OnlyRobotsFile(const AVisits& visit);

  std::vector<Pattern> hosts_;
  bool robots_ = false;
  std::vector<Pattern> agents_;
  const AgentRules* rules_ = nullptr;
  TextMemo hostMemo_, agentMemo_, requestMemo_;
  std::array<const AVisits*, kBatch> batch_{};
  std::array<bool, kBatch> batchRobots_{};
  LeftOut left_;
};

}  // namespace vt
