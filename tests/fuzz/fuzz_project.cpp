// A project file image -> the strict reader, for Open (all records) and for Append (visits only).
// Both must agree on what they refuse, and an accepted file written again must read back to the
// same bytes; every view's series counts each bucket right. For one input in 16 the image also goes
// through OpenProject and AppendProject on a file, where a refused file must leave the project
// exactly as it was (the file commands read in large blocks, which under the sanitizers costs more
// than the rest of the target together). Reading merges visits of one session, so that last rule is
// exact only when no two visits of the tree read belong to one session or lie out of order;
// otherwise the records other than visits and the hits must survive the round trip.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "B23Verify.h"
#include "Breakdown.h"
#include "Error.h"
#include "Project.h"
#include "ProjectFile.h"
#include "RecordIO.h"
#include "Series.h"
#include "VisitIndex.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

const std::string& TempPath() {
  static const std::string path = [] {
    std::string p = "/tmp/vantrel-fuzz-project-" + std::to_string(::getpid()) + ".vtq";
    std::atexit([] { std::remove(TempPath().c_str()); });
    return p;
  }();
  return path;
}

void WriteFile(std::string_view bytes) {
  std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) Fail("cannot write " + TempPath());
}

// A project with something of every kind, to see that a refused file changes none of it.
void Fill(vt::Project& p) {
  p.LogFileName = "/var/log/access.log";
  p.ProjectFileName = "/home/user/site.vtq";
  vt::AViews view;
  view.Name = "Week";
  view.UseTime = view.Relative = true;
  view.Grouping = view.PeriodR = vt::Days;
  view.SetStartR(6);
  vt::AddView(p, view);
  p.Cats[0].Name = "Agents";
  vt::Insert(new vt::AEles("bot", 0), p.Cats[0].Elements);
  p.CatCount = 1;
  vt::VisitIndex(p.VisitTree)
      .Add(R"(10.0.0.1 - - [20/Dec/2026:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "Agent A")");
}

std::string Snapshot(const vt::Project& p) {
  return p.ProjectFileName + '\n' + vt::ProjectBytes(p);
}

void Check(const vt::Project& p) {
  vt::B23Check check = vt::verifyVisits(p.VisitTree, false);
  if (!check.ok()) Fail("visit tree: " + check.fault);
  for (int i = 0; i < p.CatCount; ++i) {
    check = vt::verify(p.Cats[i].Elements, vt::B23Order::kStrict);
    if (!check.ok()) Fail("element tree: " + check.fault);
  }
}

// Open (or Append) of the image file into a filled project: whether it was accepted.
bool ReadInto(vt::Project& p, bool append) {
  std::string before = Snapshot(p);
  try {
    if (append)
      vt::AppendProject(p, TempPath());
    else
      vt::OpenProject(p, TempPath());
  } catch (const vt::Error&) {
    if (Snapshot(p) != before) Fail("a refused file changed the project");
    return false;
  }
  Check(p);
  return true;
}

// What OpenProject does with the contents it read, here into a fresh project.
void Apply(vt::ProjectFileContents& c, vt::Project& p) {
  p.Settings() = std::move(c.Settings);
  for (auto& v : c.Visits) vt::Insert(v.release(), p.VisitTree);
}

// Reads the bytes in memory into p; whether they were accepted. Append's reading must agree.
bool ReadBytes(std::string_view bytes, vt::Project& p) {
  vt::ProjectFileContents all, visits;
  bool accepted = true, visitsAccepted = true;
  try {
    vt::ByteInput in(bytes);
    vt::ReadProject(in, "image", false, all);
  } catch (const vt::Error&) {
    accepted = false;
  }
  try {
    vt::ByteInput in(bytes);
    vt::ReadProject(in, "image", true, visits);
  } catch (const vt::Error&) {
    visitsAccepted = false;
  }
  if (accepted != visitsAccepted) Fail("reading all records and visits only disagree");
  if (!accepted) return false;
  const vt::ProjectSettings& kept = visits.Settings;
  if (kept.ViewCount != 0 || kept.CatCount != 0 || visits.HasLogPath || !kept.ReadState.empty() ||
      !(kept.Exclude == vt::Exclusions{}) || kept.FollowLog)
    Fail("visits only kept other records");
  if (visits.Visits.size() != all.Visits.size()) Fail("visits only read other visits");
  Apply(all, p);
  Check(p);
  return true;
}

// Views and visit times come from the file, so any values: each view's series must be what
// counting every bucket on its own gives, and count no visit twice.
void CheckSeries(const vt::Project& p) {
  const vt::LogTime now = vt::Compose(2026, 12, 22, 12, 0, 0);
  for (int i = 0; i < p.ViewCount; ++i) {
    const vt::Series series = vt::ComputeSeries(p.Views[i], p.VisitTree, now);
    const int32_t count = series.Buckets();
    if (series.Rows() != 1 || count < 0 || count > vt::kMaxBuckets) Fail("a series of a bad size");
    const vt::BucketLayout& b = series.Layout();
    if (b != vt::LayBuckets(p.Views[i], now)) Fail("the series and its buckets disagree");
    // Each bucket counted on its own, over the sorted first times so that long series stay quick.
    std::vector<int64_t> times;
    vt::WalkInOrder(p.VisitTree,
                    [&](const vt::AVisits& v) { times.push_back(v.FirstTime.Seconds()); });
    std::sort(times.begin(), times.end());
    int64_t sum = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int64_t low = b.Start(k), high = b.Last(k);
      const int64_t n = std::upper_bound(times.begin(), times.end(), high) -
                        std::lower_bound(times.begin(), times.end(), low);
      if (series.At(0, k) != n) Fail("bucket " + std::to_string(k) + " of a series miscounts");
      sum += n;
    }
    if (sum > vt::TallyVisits(p.VisitTree).visits) Fail("a series counts a visit twice");
  }
}

// Categories, their patterns and a view's choice of rows come from the file too: a breakdown has
// the plain series' buckets, and where every visit counts in exactly one row (not File, others
// not ignored, all rows) its columns add up to the plain series; never to more otherwise.
void CheckBreakdowns(const vt::Project& p) {
  const vt::LogTime now = vt::Compose(2026, 12, 22, 12, 0, 0);
  for (int i = 0; i < p.ViewCount; ++i) {
    const vt::AViews& view = p.Views[i];
    if (!vt::BreaksDown(p, view)) continue;
    const vt::Series rows = vt::ViewSeries(p, view, now);
    vt::VisitFilter filter(p.Exclude);
    const vt::Series plain = vt::ComputeSeries(view, p.VisitTree, now, filter);
    if (rows.Layout() != plain.Layout()) Fail("a breakdown and its view's buckets disagree");
    const vt::ACats& cat = p.Cats[view.Category];
    const bool once = cat.Base != vt::FileBase;
    const bool whole = once && cat.Others != vt::IgnoreOthers && view.WhichEles == vt::AllRows &&
                       (cat.Others == vt::SeparateOthers || cat.Others == vt::GroupOthers);
    for (int32_t k = 0; k < plain.Buckets(); ++k) {
      int64_t sum = 0;
      for (int32_t r = 0; r < rows.Rows(); ++r) sum += rows.At(r, k);
      if (whole && sum != plain.At(0, k)) Fail("a breakdown loses or adds visits");
      if (once && sum > plain.At(0, k)) Fail("a breakdown counts a visit twice");
    }
  }
}

// Whether reading the tree's visits again in walk order places each one after all before it
// without merging: then the round trip is exact.
bool WalkIsStrict(const vt::B23Tree<vt::AVisits>& tree) {
  std::vector<const vt::AVisits*> visits;
  vt::WalkInOrder(tree, [&](const vt::AVisits& v) { visits.push_back(&v); });
  for (size_t j = 0; j < visits.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      if (!vt::Before(*visits[i], *visits[j]) || vt::SameVisit(*visits[i], *visits[j]))
        return false;
    }
  }
  return true;
}

using HitKey =
    std::tuple<std::string, std::string, std::string, int64_t, std::string, int32_t, int32_t>;
std::set<HitKey> Hits(const vt::Project& p) {
  std::set<HitKey> hits;
  vt::WalkInOrder(p.VisitTree, [&](const vt::AVisits& v) {
    vt::WalkInOrder(v.Hits, [&](const vt::AHits& h) {
      hits.emplace(v.Host.str(), v.Agent.str(), v.Agent2.str(), h.Time().Seconds(), h.Request.str(),
                   h.Status(), h.Bytes());
    });
  });
  return hits;
}

// Every record of the bytes but visits and hits.
std::string OtherRecords(const std::string& bytes) {
  vt::ByteInput in(bytes);
  vt::Record r;
  std::string out;
  while (vt::ReadRecord(in, r)) {
    if (r.type != vt::kVisitRecord && r.type != vt::kHitRecord)
      vt::WriteRecord(out, r.type, r.payload);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view image(reinterpret_cast<const char*>(data), size);
  vt::Project opened;
  bool accepted = ReadBytes(image, opened);
  uint32_t hash = 2166136261u;
  for (unsigned char c : image) hash = (hash ^ c) * 16777619u;
  if (hash % 16 == 0) {
    WriteFile(image);
    vt::Project fromFile, appended;
    Fill(fromFile);
    Fill(appended);
    if (ReadInto(fromFile, false) != accepted || ReadInto(appended, true) != accepted)
      Fail("the file commands and the reader disagree on the file");
  }
  if (!accepted) return 0;
  CheckSeries(opened);
  CheckBreakdowns(opened);

  std::string first = vt::ProjectBytes(opened);
  vt::Project again;
  if (!ReadBytes(first, again)) Fail("a file just written is refused");
  std::string second = vt::ProjectBytes(again);
  if (WalkIsStrict(opened.VisitTree)) {
    if (second != first) Fail("written again, the project reads back to other bytes");
  } else {
    if (OtherRecords(second) != OtherRecords(first)) Fail("the round trip changed records");
    if (Hits(again) != Hits(opened)) Fail("the round trip changed the hits");
    if (vt::TallyVisits(again.VisitTree).visits > vt::TallyVisits(opened.VisitTree).visits)
      Fail("the round trip added visits");
  }
  return 0;
}
