// A log file image -> the loader, fed in pieces at split points derived from the input -> the two
// counters and a series. Whatever the pieces, the loader must read the lines that one piece gives
// and build the same tree; that tree must be the one that inserting AVisits(line) of each accepted
// line builds (the loader takes shortcuts through the tree), with the line rules counted here
// independently; the tree keeps its invariants and the series never counts a visit twice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "AViews.h"
#include "B23Verify.h"
#include "LogLoader.h"
#include "Series.h"
#include "VisitCounts.h"
#include "VisitIndex.h"

namespace {

struct Tree {
  vt::B23Tree<vt::AVisits> root;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Piece lengths from a hash of the input: short pieces mostly, now and then a long one.
vt::LoadStats FeedInPieces(std::string_view input, Tree& tree) {
  uint64_t state = 1469598103934665603ull;
  for (unsigned char c : input) state = (state ^ c) * 1099511628211ull;
  vt::LogLoader loader(tree.root);
  while (!input.empty()) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    size_t piece = (state >> 60) < 12 ? 1 + (state >> 33) % 8 : 1 + (state >> 33) % 300;
    if (piece > input.size()) piece = input.size();
    loader.Feed(input.substr(0, piece));
    input.remove_prefix(piece);
  }
  return loader.Stats();
}

// The line rules on their own: CR, LF or CR LF ends a line, empty lines do not count, a line
// over the limit is skipped; each other line goes in as AVisits(line) when the loader's own line
// check accepts it.
vt::LoadStats InsertLines(std::string_view input, Tree& plain) {
  vt::LoadStats stats;
  Tree accepted;
  size_t start = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\r' && input[i] != '\n') continue;
    std::string_view line = input.substr(start, i - start);
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
    start = i + 1;
    if (line.empty()) continue;
    ++stats.read;
    if (line.size() <= vt::kMaxLineBytes && vt::VisitIndex(accepted.root).Add(line)) {
      ++stats.added;
      vt::Insert(new vt::AVisits(line), plain.root);
    } else {
      ++stats.skipped;
    }
  }
  return stats;
}

bool operator!=(const vt::LoadStats& a, const vt::LoadStats& b) {
  return a.read != b.read || a.added != b.added || a.skipped != b.skipped;
}

int32_t Word(std::string_view input, size_t at) {
  int32_t w = 0;
  for (size_t i = 0; i < 4 && at + i < input.size(); ++i)
    w |= static_cast<int32_t>(static_cast<unsigned char>(input[at + i])) << (8 * i);
  return w;
}

void CheckSeries(std::string_view input, const Tree& tree, int64_t visits) {
  vt::AViews view;
  view.UseTime = view.Relative = true;
  view.Grouping = input.empty() ? 2 : input[0] % 6;
  view.PeriodR = input.size() < 2 ? 2 : input[1] % 6;
  view.SetStartR(Word(input, 2) % 3000);
  view.SetFinishR(Word(input, 6) % 3000);
  const vt::Series series = vt::ComputeSeries(view, tree.root, vt::Compose(2026, 12, 22, 12, 0, 0));
  const int32_t count = series.Buckets();
  if (series.Rows() != 1 || count < 0 || count > vt::kMaxBuckets) Fail("the series has a bad size");
  int64_t sum = 0;
  for (int32_t v : series.Row(0)) {
    if (v < 0) Fail("a bucket counts less than nothing");
    sum += v;
  }
  if (sum > visits) Fail("the series counts a visit twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Tree whole, pieces;
  vt::LoadStats one;
  {
    vt::LogLoader loader(whole.root);
    loader.Feed(input);
    one = loader.Stats();
  }
  vt::LoadStats many = FeedInPieces(input, pieces);
  if (one != many) Fail("the pieces read other lines than one piece");
  Tree plain;
  if (InsertLines(input, plain) != one)
    Fail("the loader read other lines than the line rules give");
  if (one.read != one.added + one.skipped) Fail("read is not added + skipped");
  vt::B23Check check = vt::verifyVisits(pieces.root, true);
  if (!check.ok()) Fail("tree: " + check.fault);
  if (check.records > static_cast<size_t>(one.added)) Fail("more visits than lines");
  if (vt::b23Layout(whole.root, vt::DescribeVisit) != vt::b23Layout(pieces.root, vt::DescribeVisit))
    Fail("the pieces built another tree than one piece");
  vt::VisitCounts counts = vt::CountVisits(pieces.root, vt::CivilTime{2026, 12, 20, 12, 0, 0});
  if (counts.total != static_cast<int64_t>(check.records) || counts.today < 0 ||
      counts.today > counts.total)
    Fail("the counters disagree with the tree");
  CheckSeries(input, pieces, counts.total);
  return 0;
}
