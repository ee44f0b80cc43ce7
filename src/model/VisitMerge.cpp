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

// MergeRunsInto's sweep: visits of the runs moved to `out` in order, those that join joined.
void MergeRunsAlong(VisitRun& a, VisitRun& b, VisitRun& out) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const bool fromA = j == b.size() || (i < a.size() && SweepsBefore(*a[i], *b[j]));
    std::unique_ptr<AVisits>& next = fromA ? a[i++] : b[j++];
    if (!out.empty() && JoinsLast(*out.back(), *next)) {
      // A joined visit may reach further: the next ones are measured against its new end.
      // The visit is deleted once its hits are moved: till then `next` owns it, so that a join
      // short of memory leaks nothing.
      Join(*out.back(), next.get());
      (void)next.release();
    } else {
      out.push_back(std::move(next));
    }
  }
  a.clear();
  b.clear();
}

// MergeRuns into `out`, which has room for both runs.
void MergeRunsInto(VisitRun& a, VisitRun& b, VisitRun& out) {
  try {
    MergeRunsAlong(a, b, out);
  } catch (...) {
    // Some visits moved, one half joined: no run is whole, and none is left half empty.
    a.clear();
    b.clear();
    out.clear();
    throw;
  }
}

// The tree's visits at the end of `run`, which has room for them: nothing is allocated.
void AppendRunOfTree(B23Tree<AVisits>& tree, VisitRun& run) noexcept {
  B23Chain<AVisits> chain;
  B23NodeStock<AVisits> spare;
  tree.Unbuild(chain, spare);
  while (!chain.empty()) run.emplace_back(chain.Pop(spare));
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
  MergeRunsInto(a, b, out);
  return out;
}

VisitRun RunOfTree(B23Tree<AVisits>& tree) {
  VisitRun run;
  run.reserve(CountRecords(tree));
  AppendRunOfTree(tree, run);
  return run;
}

B23Tree<AVisits> MergeTreePair(B23Tree<AVisits>& a, B23Tree<AVisits>& b) {
  const size_t inA = CountRecords(a), inB = CountRecords(b);
  VisitRun runA, runB, all;
  runA.reserve(inA);
  runB.reserve(inB);
  all.reserve(inA + inB);
  B23NodeStock<AVisits> nodes;
  // Joins leave fewer visits, which never need more nodes.
  nodes.Reserve(B23Tree<AVisits>::NodesFor(inA + inB));
  AppendRunOfTree(a, runA);
  AppendRunOfTree(b, runB);
  MergeRunsInto(runA, runB, all);
  size_t i = 0;
  auto next = [&] {
    AVisits* visit = all[i++].release();
    return std::pair<AVisits*, uint64_t>(visit, b23detail::HintOf(*visit));
  };
  return B23Tree<AVisits>::FromInOrder(all.size(), next, nodes);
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
