// A visit tree built visit by visit, with the texts and hits a test names.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AVisits.h"

namespace vt::testing {

struct HitFields {
  std::string request;
  int32_t bytes = 100;
  int32_t status = 200;
};

class VisitBuilder {
 public:
  VisitBuilder() = default;
  VisitBuilder(const VisitBuilder&) = delete;
  VisitBuilder& operator=(const VisitBuilder&) = delete;

  // A visit of the texts, first hit at `first`, its hits a second apart.
  VisitBuilder& Add(const std::string& host, LogTime first, const std::string& agent = "Browser",
                    const std::string& referrer = "-",
                    std::vector<HitFields> hits = {{"GET / HTTP/1.1"}}) {
    auto* v = new AVisits;
    v->Host = pool_.Intern(host);
    v->Agent = v->Agent2 = pool_.Intern(agent);
    v->Referrer = pool_.Intern(referrer);
    v->FirstTime = first;
    int64_t t = first.Seconds();
    for (const HitFields& h : hits) {
      Insert(AHits::Make(LogTime::FromSeconds(t++), pool_.Intern(h.request), h.status, h.bytes),
             v->Hits);
    }
    v->LastTime = LogTime::FromSeconds(t - 1);
    Insert(v, root_);
    return *this;
  }
  const B23Tree<AVisits>& Tree() const { return root_; }

 private:
  TextPool pool_;
  B23Tree<AVisits> root_;
};

}  // namespace vt::testing
