// A big project file is read in ranges on several threads: the contents are those of one
// thread's read for every thread count, and a file the ranges cannot read apart (damaged, cut, a
// setting among the visits) is read, or refused with its message, as one thread does. Save packs
// its records on several threads: the bytes of one thread, all or nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../log/LogFixtures.h"
#include "Error.h"
#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "SettingsRecords.h"
#include "VisitIndex.h"

namespace vt::testing {
namespace {

// Ranges of a few KiB, so that a small file is read in many.
constexpr uint64_t kSmallRange = 4096;

// The settings' records and every visit with its hits, as bytes: equal texts, equal contents.
std::string ContentsBytes(const ProjectFileContents& c) {
  std::string out, payload;
  WriteSettings(c.Settings, [&](uint8_t type, std::string_view p) { WriteRecord(out, type, p); });
  out += c.HasLogPath ? "log path\n" : "no log path\n";
  for (const auto& v : c.Visits) {
    PackVisit(*v, payload);
    WriteRecord(out, kVisitRecord, payload);
    WalkInOrder(v->Hits, [&](const AHits& h) {
      PackHit(h, payload);
      WriteRecord(out, kHitRecord, payload);
    });
  }
  return out;
}

// What reading the file gives: its contents, or the message it is refused with.
std::string ReadResult(const std::string& path, bool visitsOnly, int threads) {
  try {
    ProjectFileContents c;
    ReadProjectFile(path, visitsOnly, c, threads, kSmallRange);
    return ContentsBytes(c);
  } catch (const Error& e) {
    return std::string("refused: ") + e.what();
  }
}

std::string SavedProjectBytes() {
  Project p;
  p.LogFileName = "/var/log/access.log";
  AViews v;
  v.Name = "Days";
  v.Grouping = v.PeriodR = Days;
  AddView(p, v);
  VisitIndex index(p.VisitTree);
  std::string lines = LogLines(6000);
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    index.Add(std::string_view(lines).substr(at, end - at));
    at = end + 1;
  }
  return ProjectBytes(p);
}

// The offset of the first visit record at or after `from`.
size_t VisitRecordFrom(const std::string& bytes, size_t from) {
  size_t at = 0;
  while (at < from || static_cast<uint8_t>(bytes[at]) != kVisitRecord) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= uint32_t{static_cast<uint8_t>(bytes[at + 1 + i])} << (8 * i);
    at += kRecordHeader + length;
  }
  return at;
}

void ExpectLikeOneThread(const std::string& path) {
  for (bool visitsOnly : {false, true}) {
    const std::string one = ReadResult(path, visitsOnly, 1);
    for (int threads : {3, 40}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" + (visitsOnly ? ", visits only" : ""));
      EXPECT_TRUE(ReadResult(path, visitsOnly, threads) == one);
    }
  }
}

TEST(ReadInRanges, GivesWhatOneThreadReadsForEveryThreadCount) {
  TempDir dir;
  const std::string bytes = SavedProjectBytes();
  ASSERT_GT(bytes.size(), 40 * kSmallRange);
  ExpectLikeOneThread(dir.Write("p.vtq", bytes));
  // An older file: no first record saying that it ends with an end record.
  ExpectLikeOneThread(dir.Write("older.vtq", Unmarked(bytes)));
}

// Faults past the first range: each is read, or refused with the message, as on one thread.
TEST(ReadInRanges, AFileTheRangesCannotReadApartIsReadAsOnOneThread) {
  TempDir dir;
  const std::string bytes = SavedProjectBytes();
  const size_t middle = bytes.size() / 2;
  std::string zeroed = bytes;
  zeroed.replace(middle, 64, 64, '\0');
  std::string flipped = bytes;
  flipped[middle] = static_cast<char>(flipped[middle] ^ 0x40);
  // A log path record between two visits, where the visits of a range are read apart.
  std::string setting = bytes;
  setting.insert(VisitRecordFrom(bytes, middle), Rec(kLogPathRecord, "/elsewhere.log"));
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"cut in the middle", bytes.substr(0, middle)},
      {"cut before its end record", bytes.substr(0, bytes.size() - 5)},
      {"zero bytes in the middle", zeroed},
      {"a byte changed in the middle", flipped},
      {"a setting among the visits", setting},
      {"a record after the end record", bytes + Rec(kViewRecord, ViewPayload("Late"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("damaged.vtq", c.bytes);
    EXPECT_TRUE(ReadResult(path, false, 3) == ReadResult(path, false, 1));
  }
}

// Visits of many hosts, so that the packing has many chunks; the last, optionally, with an agent
// too long for its record.
void FillManyVisits(Project& p, bool tooLongLast) {
  p.LogFileName = "/var/log/access.log";
  VisitIndex index(p.VisitTree);
  char line[200];
  for (int i = 0; i < 12000; ++i) {
    std::snprintf(
        line, sizeof line,
        "10.%d.%d.%d - - [20/Dec/2026:10:%02d:%02d +0000] \"GET /p%d\" 200 %d \"-\" \"A\"",
        i >> 16 & 255, i >> 8 & 255, i & 255, i % 60, i % 59, i % 7, i);
    index.Add(line);
    if (i % 3 == 0)
      index.Add(std::string(line).replace(std::string(line).find("GET /p"), 6, "GET /q"));
  }
  if (tooLongLast) {
    index.Add("99.9.9.9 - - [20/Dec/2026:10:00:00 +0000] \"GET /\" 200 1 \"-\" \"" +
              std::string(kMaxPayload, 'a') + "\"");
  }
}

TEST(SaveOnThreads, WritesTheBytesOfOneThread) {
  Project p;
  FillManyVisits(p, false);
  const std::string one = ProjectBytes(p);
  TempDir dir;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::string path = dir.Path("p.vtq");
    SaveProject(p, path, threads);
    EXPECT_TRUE(ReadBytes(path) == one);
  }
}

// A record that cannot be written stops every thread; the file at the path is as it was, and the
// message is one thread's.
TEST(SaveOnThreads, AFailureLeavesTheFileAsItWas) {
  Project p;
  FillManyVisits(p, true);
  TempDir dir;
  const std::string path = dir.Write("p.vtq", "old");
  std::string oneMessage;
  try {
    SaveProject(p, path, 1);
  } catch (const Error& e) {
    oneMessage = e.what();
  }
  ASSERT_FALSE(oneMessage.empty());
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    try {
      SaveProject(p, path, threads);
      ADD_FAILURE() << "saved";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), oneMessage);
    }
    EXPECT_EQ(ReadBytes(path), "old");
  }
}

}  // namespace
}  // namespace vt::testing
