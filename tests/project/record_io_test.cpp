/*
 * Pins the byte format of project records from both sides: values are packed and compared with
 * bytes built by hand, and bytes are unpacked and compared with field values. A record is a type
 * byte, a four-byte little-endian payload length and the payload. The layout tests check each
 * payload's field offsets, the stream tests check how ReadRecord cuts a byte source into records,
 * and the last tests check how the Unpack functions refuse bad payloads. Damage found on either
 * level arrives as a RecordDamage that carries the offset of the record's type byte.
 */
#include "RecordIO.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ProjectFixtures.h"

namespace vt::testing {
namespace {

// Builds a record as if it had been read from a file, so a payload can go to an Unpack function
// without a stream. The offset matters only where a test checks what a RecordDamage reports.
Record Of(uint8_t type, const std::string& payload, uint64_t offset = 0) {
  Record r;
  r.type = type;
  r.offset = offset;
  r.payload = payload;
  return r;
}

// An empty log path and the robot rule's flag between the first record and the end record.
TEST(RecordLayout, EmptyProjectIsThreeEmptyRecordsAndTheRobotRule) {
  Project empty;
  // The length 24 must be given because the literal holds zero bytes and would otherwise end at
  // the first one. It adds up as 5 + 5 + 9 + 5: three bare headers and one record with a four-byte
  // flag.
  EXPECT_EQ(ProjectBytes(empty),
            std::string("\x13\0\0\0\0\x01\0\0\0\0\x16\x04\0\0\0\x01\0\0\0\x14\0\0\0\0", 24));
}

// The fixed part takes 47 bytes: time flag at 0, grouping at 1, relative flag at 5, StartR at 6,
// FinishR at 10, PeriodR at 14, StartA at 18, FinishA at 26, category flag at 34, Category at 35,
// WhichEles at 39 and HowMany at 43. Fields are not aligned, so a change in one width moves
// everything after it.
TEST(RecordLayout, ViewFieldsSitAtTheirOffsets) {
  AViews v;
  v.UseTime = true;
  v.Grouping = Hours;
  v.Relative = false;
  v.SetStartR(200);
  v.SetFinishR(-3);
  v.PeriodR = Weeks;
  // Eight different bytes, so a swapped byte order or a cut to 32 bits would show.
  v.StartA = LogTime::FromSeconds(0x0102030405060708);
  v.FinishA = LogTime::FromSeconds(-2);
  v.UseCat = true;
  v.Category = 14;
  v.WhichEles = 2;
  v.HowMany = 0x7fffffff;
  v.Name = "Week";
  std::string payload;
  EXPECT_EQ(PackView(v, payload), 51u);
  std::string want = std::string(1, '\1') + I32(1) + std::string(1, '\0') + I32(200) + I32(-3) +
                     I32(3) + I64(0x0102030405060708) + I64(-2) + std::string(1, '\1') + I32(14) +
                     I32(2) + I32(0x7fffffff) + "Week";
  EXPECT_EQ(payload, want);
  // The name has no length of its own: it is whatever follows byte 47, here 51 - 47 = 4 bytes.
  EXPECT_EQ(payload.substr(47), "Week");

  std::string out;
  WriteRecord(out, kViewRecord, payload);
  EXPECT_EQ(out, "\x02" + I32(51) + want) << "no zero byte follows the name";
}

// These payloads keep the lengths of their texts together in the fixed part and put the texts
// after it in the same order. The fixed parts are 32 bytes for a visit, 20 for a hit, 12 for a
// category and 16 for an element.
TEST(RecordLayout, VisitHitCategoryAndElementPayloads) {
  AVisits visit;
  visit.FirstTime = LogTime::FromSeconds(100);
  visit.LastTime = LogTime::FromSeconds(-100);
  visit.Host = Text("10.0.0.1");
  std::string payload;
  EXPECT_EQ(PackVisit(visit, payload), 32u + 8u);
  EXPECT_EQ(payload, I64(100) + I64(-100) + I32(8) + I32(0) + I32(0) + I32(0) + "10.0.0.1");

  visit.Referrer = Text("r");
  visit.Agent = Text("ag");
  visit.Agent2 = Text("bbb");
  // The same string is packed into again; the exact comparison below holds only because packing
  // replaces the old content instead of appending to it.
  PackVisit(visit, payload);
  EXPECT_EQ(payload, VisitPayload(100, -100, "10.0.0.1", "r", "ag", "bbb"));

  std::unique_ptr<AHits> hit(AHits::Make(LogTime::FromSeconds(7), Text("GET /"), 404, -1));
  EXPECT_EQ(PackHit(*hit, payload), 25u);
  EXPECT_EQ(payload, I64(7) + I32(404) + I32(-1) + I32(5) + "GET /");
  // A hit read back is the one written, in the packed form and in the wide one.
  const int64_t y2026 = Compose(2026, 12, 20, 10, 0, 0).Seconds();
  // Each payload is unpacked and packed again, and the bytes must match. Comparing bytes rather
  // than fields covers time, status, size and request in one check.
  for (const std::string& written : {payload, I64(y2026) + I32(200) + I32(5000) + I32(5) + "GET /",
                                     I64(y2026) + I32(200) + I32(INT32_MAX) + I32(5) + "GET /"}) {
    std::unique_ptr<AHits> back = UnpackHit(Of(kHitRecord, written));
    std::string again;
    PackHit(*back, again);
    EXPECT_EQ(again, written);
  }

  ACats cat;
  cat.Name = "Bots";
  cat.Base = -1;
  cat.Others = 2;
  EXPECT_EQ(PackCat(cat, payload), 16u);
  EXPECT_EQ(payload, I32(-1) + I32(2) + I32(4) + "Bots");

  AEles ele("crawler", 3);
  ele.Bytes = 9;
  EXPECT_EQ(PackEle(ele, payload), 23u);
  EXPECT_EQ(payload, I32(3) + I32(9) + I32(7) + I32(0) + "crawler") << "empty Where: length 0";
  AEles back;
  // A stale value, so the check below proves that a stored length of 0 clears the field rather
  // than leaving it alone.
  back.Where = "old";
  UnpackEle(Of(kEleRecord, payload), back);
  EXPECT_EQ(back.Index, 3);
  EXPECT_EQ(back.Bytes, 9);
  EXPECT_EQ(back.Text, "crawler");
  EXPECT_EQ(back.Where, "");
}

TEST(RecordLayout, ViewReadsBackWithCarriedFieldsAndDerivedSpan) {
  std::string payload = ViewPayload("Year", 200, 5);
  // Bytes 18 to 33 hold StartA and FinishA, eight bytes each; both values are beyond or far from
  // the small numbers used elsewhere, and one is negative.
  payload.replace(18, 16, I64(123456789012) + I64(-987654321));
  payload[34] = 7;                // any non-zero byte is true
  payload.replace(1, 4, I32(9));  // a grouping code outside 1..4 is kept
  AViews v;
  UnpackView(Of(kViewRecord, payload), v);
  EXPECT_EQ(v.StartR, 200);
  EXPECT_EQ(v.FinishR, 5);
  EXPECT_EQ(v.Start, 200);
  EXPECT_EQ(v.Finish, 5);
  // Length is not stored but derived from the relative span, counting both ends: 200 - 5 + 1 =
  // 196.
  EXPECT_EQ(v.Length, 196);
  EXPECT_EQ(v.StartA, LogTime::FromSeconds(123456789012));
  EXPECT_EQ(v.FinishA, LogTime::FromSeconds(-987654321));
  EXPECT_TRUE(v.UseCat);
  EXPECT_EQ(v.Grouping, 9);
  EXPECT_EQ(v.Category, -1);
  EXPECT_EQ(v.Name, "Year");
  std::string again;
  v.UseCat = true;
  PackView(v, again);
  // The 7 was read as true and is written back as 1, so this byte is the only one expected to
  // differ after the round trip. The unknown grouping 9 must come back as it was.
  payload[34] = 1;
  EXPECT_EQ(again, payload);
}

TEST(RecordLayout, TextsEndAtTheirFirstZeroByte) {
  AVisits v;
  // The stored host length is 5 although the text ends after 2 bytes. Moving on by 2 instead of 5
  // would make the referrer start inside the host.
  UnpackVisit(Of(kVisitRecord, VisitPayload(1, 2, std::string("ab\0cd", 5), "ref", "x")), v);
  EXPECT_EQ(v.Host.view(), "ab");
  EXPECT_EQ(v.Referrer.view(), "ref") << "the cursor moves by the stored length";
  EXPECT_EQ(v.Agent.view(), "x");
  EXPECT_EQ(v.Agent2.view(), "");

  AViews view;
  UnpackView(Of(kViewRecord, ViewPayload(std::string("Na\0me", 5))), view);
  EXPECT_EQ(view.Name, "Na");
  EXPECT_EQ(UnpackLogPath(Of(kLogPathRecord, std::string("/a\0b", 4))), "/a");

  // Written texts stop there too, so what is saved is what reads back.
  ACats cat;
  cat.Name = std::string("Ca\0t", 4);
  std::string payload;
  PackCat(cat, payload);
  // The stored length is 2, that of the shortened name, not the 4 characters held in memory.
  EXPECT_EQ(payload, CatPayload(0, 0, "Ca"));
}

TEST(RecordLayout, LongPayloadsAreWrittenWholeWithTheirLength) {
  AVisits v;
  v.Host = Text("h");
  v.Agent = Text(std::string(700, 'a'));
  // Both fields hold the same text, yet the file gets it twice: 32 + 1 + 700 + 700 = 1433 bytes.
  v.Agent2 = v.Agent;
  std::string payload, out;
  PackVisit(v, payload);
  ASSERT_EQ(payload.size(), 32u + 1 + 1400);
  WriteRecord(out, kVisitRecord, payload);
  EXPECT_EQ(out.substr(1, 4), I32(1433));

  ByteInput in(out);
  Record r;
  ASSERT_TRUE(ReadRecord(in, r));
  AVisits back;
  UnpackVisit(r, back);
  EXPECT_EQ(back.Agent.view(), v.Agent.view());
  EXPECT_EQ(back.Agent2.view(), v.Agent.view());
  // Input that ends exactly after a record is a normal end, reported by false and not by an
  // exception.
  EXPECT_FALSE(ReadRecord(in, r));

  // The limit itself is allowed, as the stream test below reads a payload of kMaxPayload bytes;
  // one byte more is refused when writing.
  EXPECT_THROW(WriteRecord(out, kViewRecord, std::string(kMaxPayload + 1, 'x')), Error);
}

// Equal texts must share storage through the pool, both across two records and between two fields
// of one record. The pool is an optional argument, which the other tests leave out.
TEST(RecordLayout, InternedTextsAreShared) {
  TextPool pool;
  std::string payload = VisitPayload(1, 1, "host", "", "agent", "agent");
  AVisits a, b;
  UnpackVisit(Of(kVisitRecord, payload), a, &pool);
  UnpackVisit(Of(kVisitRecord, payload), b, &pool);
  EXPECT_TRUE(a.Agent.SharesWith(b.Agent));
  EXPECT_TRUE(a.Agent.SharesWith(a.Agent2));
  EXPECT_TRUE(a.Host.SharesWith(b.Host));
}

// Guards the refill of the block buffer: records straddling any block boundary, and a stream
// several times the buffer's size with a payload of the largest size, read whole.
TEST(ReadRecord, SourceDeliveringFewBytesAtATime) {
  std::vector<std::pair<int, size_t>> want = {{1, 4}, {9, 3000}, {3, 0}};
  std::string bytes = Rec(1, "/log") + Rec(9, std::string(3000, 'z')) + Rec(3, "");
  // Each payload is one byte longer than the last, so record starts drift against the block
  // boundaries instead of meeting them at a fixed distance.
  for (int i = 0; i < 500; ++i) {
    bytes += Rec(4, std::string(5000 + i, static_cast<char>(i)));
    want.emplace_back(4, 5000 + i);
  }
  bytes += Rec(7, std::string(kMaxPayload, 'm')) + Rec(255, "ab");
  want.insert(want.end(), {{7, kMaxPayload}, {255, 2}});
  // A step of 1 splits every header and 7 splits many of them; the last step offers all the
  // remaining bytes, so only the buffer's capacity limits a delivery.
  for (size_t step : {size_t{1}, size_t{7}, size_t{65536}, bytes.size()}) {
    SCOPED_TRACE(step);
    size_t at = 0;
    ByteInput in(
        [&](char* buffer, size_t capacity) {
          // Once everything is delivered the remainder is 0, and returning 0 tells the reader that
          // the input has ended.
          size_t n = std::min({step, capacity, bytes.size() - at});
          bytes.copy(buffer, n, at);
          at += n;
          return n;
        },
        16);
    std::vector<std::pair<int, size_t>> seen;
    // Advances by 5 header bytes plus the payload, so the first records must start at 0, 9, 3014
    // and 3019.
    uint64_t expectedOffset = 0;
    // Gathers the checks of over 500 records into one flag, so a fault gives one failure instead
    // of a flood, and no large payload is printed.
    bool contentsIntact = true;
    Record r;
    while (ReadRecord(in, r)) {
      seen.emplace_back(r.type, r.payload.size());
      contentsIntact = contentsIntact && r.offset == expectedOffset &&
                       r.payload == std::string_view(bytes).substr(r.offset + 5, r.payload.size());
      expectedOffset += 5 + r.payload.size();
    }
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(contentsIntact);
    EXPECT_EQ(in.Position(), bytes.size());
  }
}

// The offset in the message is that of the damaged record, not of the byte where reading stopped:
// after an intact record with payload "ab" it is 5 + 2 = 7. The too-long case supplies just 100
// bytes yet must report the limit, so the length is judged before the payload is read.
TEST(ReadRecord, DamageNamesTheOffsetOfTheTypeByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"negative length", Rec(1, "") + "\x09" + I32(-1),
       "damaged at byte 5: payload length -1 is negative"},
      {"too long", "\x09" + I32(kMaxPayload + 1) + std::string(100, 'x'),
       "damaged at byte 0: payload length 1048577 is larger than 1 MiB"},
      {"header cut", Rec(1, "ab") + "\x02\x01", "damaged at byte 7: the file ends inside a record"},
      {"payload cut", Rec(1, "ab") + "\x02" + I32(47) + "abc",
       "damaged at byte 7: the file ends inside a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteInput in(c.bytes);
    Record r;
    try {
      // Intact records ahead of the damage must be read normally; leaving the loop without an
      // exception means the damage was missed.
      while (ReadRecord(in, r)) {
      }
      ADD_FAILURE() << "no damage found";
    } catch (const RecordDamage& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

// The short cases are one byte under the fixed part of their type. The others have a full fixed
// part but text lengths that do not fit: the element stores lengths 1 and 2 with only 2 bytes of
// text, so its first text fits and its second does not. The length 0x7fffffff would overflow a
// 32-bit sum of position and length.
TEST(Unpack, RefusesPayloadsThatBreakTheirLayout) {
  struct Case {
    const char* name;
    uint8_t type;
    std::string payload;
    std::string reason;
  } cases[] = {
      {"short view", kViewRecord, std::string(46, '\0'),
       "a view record needs at least 47 bytes, this one has 46"},
      {"short visit", kVisitRecord, std::string(31, '\0'),
       "a visit record needs at least 32 bytes, this one has 31"},
      {"short hit", kHitRecord, std::string(19, '\0'),
       "a hit record needs at least 20 bytes, this one has 19"},
      {"short category", kCatRecord, std::string(11, '\0'),
       "a category record needs at least 12 bytes, this one has 11"},
      {"short element", kEleRecord, std::string(15, '\0'),
       "an element record needs at least 16 bytes, this one has 15"},
      {"negative text length", kHitRecord, I64(0) + I32(0) + I32(0) + I32(-2),
       "text length -2 is negative"},
      {"complete visit is accepted", kVisitRecord, VisitPayload(0, 0, "h", "r", "a", "b"), ""},
      {"visit text past the end", kVisitRecord,
       VisitPayload(0, 0, "h", "r", "a", "b").substr(0, 35),
       "text runs past the end of its record"},
      {"request past the end", kHitRecord, I64(0) + I32(0) + I32(0) + I32(6) + "GET /",
       "text runs past the end of its record"},
      {"category name past the end", kCatRecord, I32(0) + I32(0) + I32(0x7fffffff) + "x",
       "text runs past the end of its record"},
      {"element where past the end", kEleRecord, I32(0) + I32(0) + I32(1) + I32(2) + "tw",
       "text runs past the end of its record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An offset other than the default, to show that the exception takes it from the record.
    Record r = Of(c.type, c.payload, 42);
    auto unpack = [&] {
      AViews view;
      AVisits visit;
      ACats cat;
      AEles ele;
      switch (c.type) {
        case kViewRecord:
          return UnpackView(r, view);
        case kVisitRecord:
          return UnpackVisit(r, visit);
        case kHitRecord:
          // The cast gives this branch the same void return type as the others, which the lambda's
          // deduced type requires.
          return (void)UnpackHit(r);
        case kCatRecord:
          return UnpackCat(r, cat);
        default:
          return UnpackEle(r, ele);
      }
    };
    // An empty reason marks the payload that must be accepted; it shows that the same visit cut by
    // one byte is refused for the cut alone.
    if (c.reason.empty()) {
      EXPECT_NO_THROW(unpack());
      continue;
    }
    try {
      unpack();
      ADD_FAILURE() << "accepted";
    } catch (const RecordDamage& e) {
      EXPECT_EQ(e.Offset(), 42u);
      EXPECT_EQ(e.Reason(), c.reason);
    }
  }
}

TEST(Unpack, RefusedRecordLeavesTheTargetUnchanged) {
  AVisits v;
  v.Host = Text("keep");
  v.FirstTime = LogTime::FromSeconds(5);
  std::string bad = VisitPayload(9, 9, "new", "ref", "agent", "agent");
  // Drops the last byte of the fourth text. The times and the first three texts are still
  // readable, so a function that filled the target while reading would already have changed it
  // before failing.
  bad.resize(bad.size() - 1);
  EXPECT_THROW(UnpackVisit(Of(kVisitRecord, bad), v), RecordDamage);
  EXPECT_EQ(v.Host.view(), "keep");
  EXPECT_EQ(v.FirstTime, LogTime::FromSeconds(5));
}

}  // namespace
}  // namespace vt::testing
