#include "Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

// One shared text per content, however many texts the pool grows to hold: texts of every length,
// some only a byte apart, asked for again after each growth.
TEST(TextPool, HandsOutOneTextPerContentThroughEveryGrowth) {
  TextPool pool;
  std::vector<std::string> contents;
  for (int i = 0; i < 5000; ++i) contents.push_back(std::string(i % 300, 'a') + std::to_string(i));
  std::vector<Text> first;
  for (size_t i = 0; i < contents.size(); ++i) {
    first.push_back(pool.Intern(contents[i]));
    EXPECT_EQ(first.back().view(), contents[i]);
    EXPECT_EQ(pool.size(), i + 1);
    if ((i & (i + 1)) == 0) {  // after each doubling, everything so far is found again
      for (size_t j = 0; j <= i; ++j) ASSERT_TRUE(pool.Intern(contents[j]).SharesWith(first[j]));
    }
  }
  for (size_t i = 0; i < contents.size(); ++i)
    EXPECT_TRUE(pool.Intern(std::string(contents[i])).SharesWith(first[i]));
  EXPECT_EQ(pool.size(), contents.size());
}

// The empty text and what follows a zero byte are never pooled.
TEST(TextPool, EmptyTextsAndZeroBytes) {
  TextPool pool;
  EXPECT_TRUE(pool.Intern("").empty());
  EXPECT_EQ(pool.size(), 0u);
  Text cut = pool.Intern(std::string_view("ab\0cd", 5));
  EXPECT_EQ(cut.view(), "ab");
  EXPECT_TRUE(pool.Intern("ab").SharesWith(cut));
  EXPECT_TRUE(pool.Intern(std::string_view("\0x", 2)).empty());
  EXPECT_EQ(pool.size(), 1u);
  // A view with no data at all (the host of a line of blanks) hashes as the empty text, without
  // reading from its null pointer (the sanitizer build checks that).
  EXPECT_EQ(HashBytes(std::string_view()), HashBytes(""));
}

}  // namespace
}  // namespace vt
