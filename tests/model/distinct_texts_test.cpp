#include "DistinctTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vt {
namespace {

// Texts noted in any number, as copies of their own or shared: each distinct text is asked for
// its row once, and every text noted counts in that row and its bucket.
TEST(DistinctTexts, EachDistinctTextClassifiedOnceAndEveryNoteCounted) {
  std::mt19937 random(3);
  for (size_t notes : {0, 1, 2, 100, 5000, 40000}) {
    TextPool pool;
    std::vector<std::unique_ptr<Text>> texts;  // the copies stay put until the counts are made
    std::map<std::pair<std::string, int32_t>, int> want;
    DistinctTexts distinct;
    for (size_t i = 0; i < notes; ++i) {
      const size_t n = random() % (notes / 3 + 1);
      const std::string bytes = n == 0 ? "" : "agent " + std::to_string(n);
      const bool copy = random() % 2 == 0;
      texts.push_back(std::make_unique<Text>(copy ? Text(bytes) : pool.Intern(bytes)));
      const auto bucket = static_cast<int32_t>(random() % 5);
      distinct.Add(*texts.back(), bucket);
      ++want[{bytes, bucket}];
    }
    std::map<std::string, int32_t> rows;  // the row given to each text
    size_t expected = 0;
    distinct.Resolve([&](size_t texts) { expected = texts; },
                     [&](std::string_view text) {
                       auto [it, added] =
                           rows.try_emplace(std::string(text), static_cast<int32_t>(rows.size()));
                       EXPECT_TRUE(added) << "asked twice for '" << text << "'";
                       return it->second;
                     });
    EXPECT_EQ(expected, rows.size());
    std::vector<std::string> byRow(rows.size());
    for (const auto& [text, row] : rows) byRow[row] = text;
    std::map<std::pair<std::string, int32_t>, int> counted;
    distinct.ForEach([&](int32_t row, int32_t bucket) { ++counted[{byRow.at(row), bucket}]; });
    EXPECT_EQ(counted, want) << notes << " notes";
  }
}

}  // namespace
}  // namespace vt
