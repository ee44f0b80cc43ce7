#include "Exclusions.h"

#include "AgentRules.h"
#include "Error.h"

namespace vt {

const std::vector<std::string>& DefaultRobotAgents() {
  static const std::vector<std::string> markers = {
      "bot",         "crawl",         "spider",   "slurp",  "facebookexternalhit",
      "feedfetcher", "mediapartners", "archiver", "ezooms", "yandex"};
  return markers;
}

bool FromOwnDomain(std::string_view referrer, const std::vector<std::string>& ownDomains) {
  if (ownDomains.empty()) return false;
  std::string site = ReferrerSite(referrer);
  if (site.empty()) return false;
  for (const std::string& name : ownDomains) {
    if (InDomain(site, name)) return true;
  }
  return false;
}

VisitFilter::VisitFilter(const Exclusions& exclusions) : robots_(exclusions.LeaveOutRobots) {
  for (const std::string& p : exclusions.ExcludedHosts) hosts_.emplace_back(p, MatchRule::Host);
  if (robots_) {
    for (const std::string& p : exclusions.RobotAgents) {
      agents_.emplace_back(p, MatchRule::TextNoCase);
    }
    if (exclusions.RobotsByRules) {
      try {
        rules_ = &AgentRules::Installed();
      } catch (const Error&) {
        rules_ = nullptr;  // the rules are not installed: the list and robots.txt still apply
      }
    }
  }
}

bool VisitFilter::HostExcluded(const Text& host) {
  return hostMemo_.Get(host, [&](const Text& t) {
    for (const Pattern& p : hosts_) {
      if (p.Matches(t.view())) return 1;
    }
    return 0;
  }) != 0;
}

bool VisitFilter::CountsByHostAndAgent(const AVisits& visit) {
  if (!hosts_.empty() && HostExcluded(visit.Host)) {
    ++left_.hosts;
    return false;
  }
  if (!robots_) return true;
  constexpr int32_t kByList = 1, kByRules = 2;
  const int32_t why = agentMemo_.Get(visit.Agent, [&](const Text& t) {
    for (const Pattern& p : agents_) {
      if (p.Matches(t.view())) return kByList;
    }
    return rules_ && rules_->Facts(t.view(), AgentRules::kRobotPart).Robot() ? kByRules : 0;
  });
  if (why == kByList) ++left_.robotList;
  if (why == kByRules) ++left_.robotRules;
  return why == 0;
}

bool VisitFilter::Counts(const AVisits& visit) {
  if (!CountsByHostAndAgent(visit)) return false;
  if (!robots_ || !OnlyRobotsFile(visit)) return true;
  ++left_.robotsFile;
  return false;
}

void VisitFilter::CheckRobotsFiles(size_t n) {
  if (!robots_) {
    batchRobots_.fill(false);
    return;
  }
  // Ask for every hit tree of the batch before looking at any: the reads overlap.
  for (size_t i = 0; i < n; ++i) batch_[i]->Hits.PrefetchRoot();
  for (size_t i = 0; i < n; ++i) {
    batchRobots_[i] = OnlyRobotsFile(*batch_[i]);
    left_.robotsFile += batchRobots_[i];
  }
}

bool VisitFilter::IsRobotsFile(const Text& request) {
  return requestMemo_.Get(request, [](const Text& r) {
    return RequestPath(r.view()) == "/robots.txt" ? 1 : 0;
  }) != 0;
}

// A visit that asked for nothing but the robots file is a crawler whatever its agent says. Most
// visits show another request on the first path down their hit tree; only the rest are walked.
bool VisitFilter::OnlyRobotsFile(const AVisits& visit) {
  if (visit.Hits.empty()) return false;
  if (visit.Hits.Find([&](const AHits& h) { return IsRobotsFile(h.Request) ? -1 : 0; })) {
    return false;
  }
  bool only = true;
  visit.Hits.ForEach([&](const AHits& h) { only = only && IsRobotsFile(h.Request); });
  return only;
}

}  // namespace vt
