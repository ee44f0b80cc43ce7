// An image of a log set -> up to three files (the parts of the input between "\n=====\n", each
// plain or compressed, damaged or not, told by its first bytes) -> RefreshLogSet on one thread and
// on three (the sharded load, however little there is to read). Whatever the bytes: the decoders,
// the log set and the read state never crash; both loads keep the tree's invariants and leave the
// same visits; and a second Refresh with the state the first left reads nothing (unless a file
// was damaged: that one is read again).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "B23Verify.h"
#include "LogSet.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The folder of the files, made once for the process.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void WriteFiles(std::string_view input) {
  std::filesystem::remove_all(Folder());
  std::filesystem::create_directories(Folder());
  constexpr std::string_view kApart = "\n=====\n";
  for (int n = 0; n < 3; ++n) {
    const size_t end = input.find(kApart);
    const std::string_view part = input.substr(0, end);
    std::ofstream(Folder() / ("access.log." + std::to_string(n)), std::ios::binary)
        .write(part.data(), static_cast<std::streamsize>(part.size()));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kApart.size());
  }
}

std::string Describe(const vt::B23Tree<vt::AVisits>& tree) {
  std::string all;
  vt::WalkInOrder(tree, [&](const vt::AVisits& v) { all += vt::DescribeVisit(v) + "\n"; });
  return all;
}

// Two Refreshes on `threads` threads; the visits they leave.
std::string Refreshes(int threads) {
  vt::B23Tree<vt::AVisits> tree;
  vt::LogReadState state;
  vt::RefreshOptions options;
  options.threads = threads;
  options.severalThreadsFrom = 0;
  const std::vector<vt::LogEntry> entries{(Folder() / "access.log.*").string()};
  vt::RefreshStats first = vt::RefreshLogSet(entries, state, tree, options);
  if (first.lines.read != first.lines.added + first.lines.skipped && first.problems.empty())
    Fail("read is not added + skipped");
  vt::B23Check check = vt::verifyVisits(tree, true);
  if (!check.ok()) Fail("tree: " + check.fault);
  const vt::LogReadState before = state;
  vt::RefreshStats second = vt::RefreshLogSet(entries, state, tree, options);
  // A damaged file is read again (its lines merge into the visits they are in already).
  if (first.problems.empty() && (second.lines.read != 0 || state != before))
    Fail("a Refresh of unchanged files read them again");
  return Describe(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  if (Refreshes(1) != Refreshes(3)) Fail("three threads left other visits than one");
  return 0;
}
