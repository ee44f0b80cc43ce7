#include "VisitMerge.h"

#include "B23Build.h"

namespace vt {
namespace {

// The visit order without its zone of tolerance: texts, then first times. Within one run it is
// the tree's order (two visits of equal texts there lie more than SessionGap apart).
bool SweepsBefore(const AVisits& a, const AVisits& b) {
  if (int c = CompareVisitTexts(KeyOf(a), KeyOf(b))) return c < 0;
  return a.FirstTime < b.FirstTime;
}

// Whether `next`, which sweeps after `last`, joins it: equal texts and a start at most SessionGap
// after its end.
bool JoinsLast(const AVisits& last, const AVisits& next) {
  return CompareVisitTexts(KeyOf(last), KeyOf(next)) == 0 &&
         !MoreThanApart(next.FirstTime, last.LastTime, SessionGap);
}

}  // namespace

bool IsOrderedRun(const VisitRun& run) {
  for (size_t i = 1; i < run.size(); ++i) {
    if (!SweepsBefore(*run[i - 1], *run[i]) || JoinsLast(*run[i - 1], *run[i])) return false;
  }
  return true;
}

VisitRun MergeRuns(VisitRun& a, VisitRun& b) {
  VisitRun out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const bool fromA = j == b.size() || (i < a.size() && SweepsBefore(*a[i], *b[j]));
    std::unique_ptr<AVisits>& next = fromA ? a[i++] : b[j++];
    if (!out.empty() && JoinsLast(*out.back(), *next)) {
      // A joined visit may reach further: the next ones are measured against its new end.
      Join(*out.back(), next.release());
    } else {
      out.push_back(std::move(next));
    }
  }
  a.clear();
  b.clear();
  return out;
}

VisitRun RunOfTree(B23Tree<AVisits>& tree) {
  VisitRun run;
  run.reserve(CountRecords(tree));
  B23Chain<AVisits> chain;
  B23NodeStock<AVisits> spare;
  tree.Unbuild(chain, spare);
  while (!chain.empty()) run.emplace_back(chain.Pop(spare));
  return run;
}

B23Tree<AVisits> TreeOfRun(VisitRun& run) {
  std::vector<AVisits*> records;
  records.reserve(run.size());
  for (auto& v : run) records.push_back(v.get());
  B23Tree<AVisits> tree = B23Tree<AVisits>::FromSorted(records.data(), records.size());
  for (auto& v : run) (void)v.release();  // the tree has them now
  run.clear();
  return tree;
}

}  // namespace vt
