// Log lines -> visits -> the visit tree. The input is cut at line feeds; every piece goes in as
// AVisits(line) (which reads anything), and the pieces the loader accepts also go in through the
// loader's own insertion. Both trees must keep their invariants, and the loader's tree must be the
// tree that inserting AVisits(line) of the accepted lines builds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "AVisits.h"
#include "B23Verify.h"
#include "LogLoader.h"
#include "VisitIndex.h"

namespace {

struct Tree {
  vt::B23Tree<vt::AVisits> root;
};

void Check(const vt::B23Check& check, const char* tree) {
  if (check.ok()) return;
  std::fprintf(stderr, "%s tree: %s\n", tree, check.fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Tree every, accepted, loaded;
  size_t lines = 0;
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    ++lines;
    vt::AVisits* visit = new vt::AVisits(line);
    if (vt::Insert(visit, every.root) == nullptr) std::abort();
    if (vt::VisitIndex(loaded.root).Add(line)) vt::Insert(new vt::AVisits(line), accepted.root);
  }
  Check(vt::verifyVisits(every.root, true), "every-line");
  Check(vt::verifyVisits(loaded.root, true), "loader");
  if (vt::verify(every.root).records > lines) std::abort();
  if (vt::b23Layout(loaded.root, vt::DescribeVisit) !=
      vt::b23Layout(accepted.root, vt::DescribeVisit)) {
    std::fprintf(stderr, "the loader built another tree than AVisits(line) inserts\n");
    std::abort();
  }
  return 0;
}
