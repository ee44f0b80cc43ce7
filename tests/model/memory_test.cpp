// The allocators under the records: texts of every size class, pools past their large chunks, and
// tables on large pages. Each test keeps many blocks alive at once and checks their contents
// afterwards, so that blocks that overlap or a class that is too small show as changed bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FixedPool.h"
#include "LargePages.h"
#include "Text.h"

namespace vt {
namespace {

std::string Pattern(size_t length, size_t seed) {
  std::string s(length, ' ');
  for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('!' + (seed * 7 + i) % 90);
  return s;
}

TEST(Text, EverySizeKeepsItsBytesBesideTheOthers) {
  constexpr size_t kLongest = 600;  // past the largest size class
  std::vector<Text> texts;
  for (int round = 0; round < 3; ++round) {
    for (size_t n = 0; n <= kLongest; ++n) texts.emplace_back(Pattern(n, n + round));
  }
  // Free every other text, so that new ones reuse their blocks among live neighbours.
  for (size_t i = 0; i < texts.size(); i += 2) texts[i] = Text(Pattern(i % (kLongest + 1), 99));
  for (size_t i = 0; i < texts.size(); ++i) {
    size_t n = i % (kLongest + 1), round = i / (kLongest + 1);
    std::string expected = i % 2 == 0 ? Pattern(n, 99) : Pattern(n, n + round);
    ASSERT_EQ(texts[i].view(), expected) << "text " << i;
    ASSERT_EQ(texts[i].c_str()[n], '\0');
  }
}

TEST(Text, CopiesShareAndOutliveTheOriginal) {
  Text copy;
  {
    Text original(Pattern(40, 1));
    copy = original;
    EXPECT_TRUE(copy.SharesWith(original));
  }
  EXPECT_EQ(copy.view(), Pattern(40, 1));
  EXPECT_EQ(Text(std::string_view("ab\0cd", 5)).view(), "ab");
  EXPECT_TRUE(Text(std::string_view("\0x", 2)).empty());
}

struct Record {
  uint64_t value[3];
  VT_POOLED(Record)
};

TEST(FixedPool, RecordsPastSeveralLargeChunksStayApart) {
  const size_t count = 4 * kLargePage / sizeof(Record);
  std::vector<Record*> records;
  for (size_t i = 0; i < count; ++i) {
    Record* r = new Record;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(Record), 0u);
    r->value[0] = r->value[1] = r->value[2] = i;
    records.push_back(r);
  }
  std::set<Record*> distinct(records.begin(), records.end());
  EXPECT_EQ(distinct.size(), count);
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(records[i]->value[0], i);
    ASSERT_EQ(records[i]->value[2], i);
  }
  for (Record* r : records) delete r;
}

TEST(LargePageAllocator, TablesGrowAcrossTheLargePageSize) {
  std::vector<uint64_t, LargePageAllocator<uint64_t>> table;
  const size_t count = 3 * kLargePage / sizeof(uint64_t) + 5;
  for (size_t i = 0; i < count; ++i) table.push_back(i * 3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % kLargePage, 0u);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(table[i], i * 3);
  EXPECT_EQ(WholeLargePages(1), kLargePage);
  EXPECT_EQ(WholeLargePages(kLargePage), kLargePage);
  EXPECT_EQ(WholeLargePages(kLargePage + 1), 2 * kLargePage);
}

}  // namespace
}  // namespace vt
