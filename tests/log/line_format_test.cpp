// A second line format, written here against the line-format door alone, read by every path of
// the loader: on one thread, on several, and cut ahead of the loader from compressed text. The
// same requests written in it and in the combined format give the same visits and hits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "CombinedFormat.h"
#include "LineFormat.h"
#include "LogFixtures.h"
#include "LogLoader.h"
#include "LogText.h"
#include "RegularFile.h"

namespace vt {
namespace {

// Tab-separated: host, time (YYYY-MM-DD HH:MM:SS, a final Z for UTC), request, status, bytes,
// referrer and agent.
class TabFormat final : public LineFormat {
 public:
  std::string_view Name() const override { return "tabs"; }

  // The fields are views into the line, so they are good only as long as its text is. They are
  // filled before the fault is set, and fields the line lacks stay empty views.
  LineFields Read(std::string_view line, LineScratch&) const override {
    std::string_view field[7];
    size_t count = 0;
    // The count goes up by the loop when a tab follows the field and by hand when the line ends:
    // "a\tb" gives 2, and a line without tabs 1. Whatever follows a seventh tab is dropped.
    for (size_t start = 0; count < 7; ++count) {
      size_t end = line.find('\t', start);
      field[count] = line.substr(start, end == std::string_view::npos ? end : end - start);
      if (end == std::string_view::npos) {
        ++count;
        break;
      }
      start = end + 1;
    }
    LineFields f;
    f.host = field[0];
    f.request = field[2];
    f.status = ReadNumber(field[3]);
    f.bytes = ReadNumber(field[4]);
    f.referrer = field[5];
    f.agent = field[6];
    // The count is checked first, so a short line is reported as such and its time is not looked
    // at.
    if (count < 7)
      f.fault = LineFault::TooFewFields;
    else if (!ReadTime(field[1], f.time))
      f.fault = LineFault::NoDate;
    return f;
  }

 private:
  // Takes 19 characters, or 20 with a final Z; the time is left untouched when the result is
  // false.
  static bool ReadTime(std::string_view t, LineTime& time) {
    if (t.size() != 19 && !(t.size() == 20 && t[19] == 'Z')) return false;
    // A character that is no digit gives -1, which no run of digits can, so one sign test per part
    // finds it.
    auto digits = [&](size_t at, size_t n) {
      int v = 0;
      for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return -1;
        v = v * 10 + (t[i] - '0');
      }
      return v;
    };
    int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
        minute = digits(14, 2), second = digits(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
    time.clock = Compose(year, month, day, hour, minute, second);
    // Only the length is needed here: the check at the top let 20 characters through only with a
    // Z.
    time.basis = t.size() == 20 ? TimeBasis::Utc : TimeBasis::Unsaid;
    return true;
  }
};

const TabFormat kTabs;

// The combined log's lines written as tabs.
std::string AsTabs(const std::string& combined) {
  std::string out;
  size_t start = 0;
  // Only text up to a newline counts as a line; a last piece without one would be left out.
  for (size_t end; (end = combined.find('\n', start)) != std::string::npos; start = end + 1) {
    LineFields f = CombinedFormat().Read(std::string_view(combined).substr(start, end - start));
    EXPECT_TRUE(f.IsRequest());
    CivilTime c = Decompose(f.time.clock);
    char time[32];
    // The Z is written for every line, so ReadTime gives these times the basis Utc.
    std::snprintf(time, sizeof time, "%04lld-%02d-%02d %02d:%02d:%02dZ",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    out += std::string(f.host) + "\t" + time + "\t" + std::string(f.request) + "\t" +
           std::to_string(f.status) + "\t" + std::to_string(f.bytes) + "\t" +
           std::string(f.referrer) + "\t" + std::string(f.agent) + "\n";
  }
  return out;
}

std::string Loaded(const std::string& text, int threads, const LineFormat& format,
                   LoadStats* stats = nullptr) {
  testing::OwnedTree tree;
  {
    // The loader's scope ends before the tree is turned into text. Without a stats pointer nothing
    // but its destructor finishes the load.
    LogLoader loader(tree.root, threads, format);
    loader.Feed(text);
    if (stats) *stats = loader.Stats();
  }
  return testing::TreeText(tree.root);
}

TEST(LineFormat, ASecondFormatGivesTheVisitsOfTheSameRequestsOnEveryPath) {
  const std::string combined = testing::LogLines(4000);
  const std::string tabs = AsTabs(combined);
  // The combined text read on one thread is the measure for every tab-separated load below.
  const std::string want = Loaded(combined, 1, CombinedFormat());
  EXPECT_TRUE(Loaded(tabs, 1, kTabs) == want);
  for (int threads : {2, 5}) EXPECT_TRUE(Loaded(tabs, threads, kTabs) == want) << threads;

  // Compressed text is cut and read ahead of a loader on one thread, in the loader's format.
  testing::TempFolder folder;
  RegularFile file(folder.Write("tabs.gz", testing::Gzip(tabs)));
  LogText text(std::move(file), folder / "tabs.gz", Compression::Gzip);
  testing::OwnedTree tree;
  {
    LogLoader loader(tree.root, 1, kTabs);
    // Without this the comparison could pass on a path that does not cut ahead.
    ASSERT_TRUE(loader.CutsAhead());
    TextRead read = loader.Read(text);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_EQ(loader.Stats().added, 4000);
  }
  EXPECT_TRUE(testing::TreeText(tree.root) == want);
}

TEST(LineFormat, LinesTheFormatCannotReadAreSkippedAndCounted) {
  const std::string good = AsTabs(testing::LogLines(3));
  // Three lines fail in different ways: "yesterday" is 9 characters and no time, the next has
  // three fields, and the 70000 x's are a single field. With the 3 good lines that makes 6 read.
  const std::string text = good + "10.0.0.1\tyesterday\tGET /\t200\t5\t-\tAgent\n" +
                           "10.0.0.1\t2026-12-01 10:00:00\tGET /\n" + std::string(70000, 'x') +
                           "\n";
  for (int threads : {1, 3}) {
    LoadStats stats;
    EXPECT_TRUE(Loaded(text, threads, kTabs, &stats) == Loaded(good, 1, kTabs)) << threads;
    EXPECT_EQ(stats.read, 6);
    EXPECT_EQ(stats.added, 3);
    EXPECT_EQ(stats.skipped, 3);
  }
}

TEST(LineFormat, TheTableNamesTheCombinedFormatFirst) {
  // Addresses are compared, so the default must be the very same object and not an equal one.
  EXPECT_EQ(&DefaultLineFormat(), &CombinedFormat());
  EXPECT_EQ(FindLineFormat("combined"), &CombinedFormat());
  // Defining a format does not enter it in the table, which is why the tests above hand kTabs to
  // the loader themselves.
  EXPECT_EQ(FindLineFormat("tabs"), nullptr);
}

}  // namespace
}  // namespace vt
