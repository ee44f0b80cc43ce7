// The allocators under the records: texts of every size class, pools past their large chunks, and
// tables on large pages. Each test keeps many blocks alive at once and checks their contents
// afterwards, so that blocks that overlap or a class that is too small show as changed bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <set>
#include <string>
#include <thread>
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

// Slots released on threads that have ended serve the thread that takes them over, and stay in
// use once: no slot is handed out twice.
TEST(FixedPool, IdleStatesReleasedSlotsServeTheThreadThatTakesThemOver) {
  using Pool = FixedPool<136, 8>;  // a size of its own: no other record shares the pool
  std::vector<std::set<void*>> released(3);
  std::vector<std::vector<void*>> kept(3);  // the other half outlives the threads
  std::latch allReleased(3);  // the threads live side by side, each with a state of its own
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&slots = released[t], &keep = kept[t], &allReleased] {
      for (int i = 0; i < 300; ++i) keep.push_back(Pool::Allocate());
      for (int i = 0; i < 150; ++i) {
        slots.insert(keep.back());
        Pool::Release(keep.back());
        keep.pop_back();
      }
      allReleased.arrive_and_wait();
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<void*> all;
  for (auto& slots : released) all.insert(slots.begin(), slots.end());
  ASSERT_EQ(all.size(), 3u * 150);
  Pool::TakeOverIdle();
  std::set<void*> handed;
  for (size_t i = 0; i < all.size(); ++i) handed.insert(Pool::Allocate());
  EXPECT_EQ(handed, all);
  void* next = Pool::Allocate();
  EXPECT_FALSE(all.count(next));  // the next comes from memory never handed out
  Pool::Release(next);
  for (void* slot : handed) Pool::Release(slot);
  for (auto& slots : kept)
    for (void* slot : slots) Pool::Release(slot);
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
