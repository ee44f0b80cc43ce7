#include "Exclusions.h"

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

bool VisitFilter::Counts(const AVisits& visit) {
  if (!hosts_.empty() && HostExcluded(visit.Host)) return false;
  if (!robots_) return true;
  bool robot = agentMemo_.Get(visit.Agent, [&](const Text& t) {
    for (const Pattern& p : agents_) {
      if (p.Matches(t.view())) return 1;
    }
    return 0;
  }) != 0;
  if (robot) return false;
  // A visit that asked for nothing but the robots file is a crawler whatever its agent says.
  bool only = !visit.Hits.empty();
  WalkInOrder(visit.Hits, [&](const AHits& h) {
    only = only && requestMemo_.Get(h.Request, [](const Text& r) {
      return RequestPath(r.view()) == "/robots.txt" ? 1 : 0;
    }) != 0;
  });
  return !only;
}

}  // namespace vt
