// Tests of the series as text: periods in English words for each grouping, the tab lines and
// the CSV fields.
#include "SeriesText.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const LogTime kNow = Compose(2026, 12, 22, 12, 0, 0);

TEST(SeriesText, PeriodNamesAndCaptionsByGrouping) {
  struct Case {
    const char* name;
    AViews view;
    int32_t bucket;
    const char* period;
    const char* caption;
  } cases[] = {
      {"hour", RelativeView("", Hours, Days, 1, 0), 38, "22 Dec 2026 14:00", "14:00"},
      {"first hour of a day", RelativeView("", Hours, Days, 1, 0), 24, "22 Dec 2026 00:00",
       "22 Dec"},
      {"day", RelativeView("", Days, Days, 6, 0), 5, "Mon 21 Dec 2026", "21 Dec"},
      {"day a year back", RelativeView("", Days, Days, 366, 0), 0, "Sun 21 Dec 2025", "21 Dec"},
      {"week", RelativeView("", Weeks, Weeks, 1, 0), 0, "week from 14 Dec 2026", "14 Dec"},
      {"28 days", RelativeView("", Months, Months, 1, 0), 0, "28 days from 9 Nov 2026", "9 Nov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BucketLayout layout = LayBuckets(c.view, kNow);
    ASSERT_LT(c.bucket, layout.Count());
    EXPECT_EQ(PeriodNameText(layout.PeriodOf(c.bucket)), c.period);
    EXPECT_EQ(PeriodCaptionText(layout.PeriodOf(c.bucket)), c.caption);
  }
}

TEST(SeriesText, LinesHoldEachRowsCount) {
  Series s(LayBuckets(RelativeView("", Days, Days, 1, 0), kNow), {"a", "b"});
  s.At(0, 0) = 3;
  s.At(1, 1) = 4;
  // One line per bucket, with a column for each row's count.
  EXPECT_EQ(SeriesLines(s), "2026-12-21 00:00:00\t3\t0\n2026-12-22 00:00:00\t0\t4\n");
  // One record per row and bucket, all of row a before row b; zero counts are written too, and
  // records end in CR LF.
  EXPECT_EQ(CsvLines("v", s),
            "v,2026-12-21 00:00:00,a,3\r\nv,2026-12-22 00:00:00,a,0\r\n"
            "v,2026-12-21 00:00:00,b,0\r\nv,2026-12-22 00:00:00,b,4\r\n");
}

TEST(SeriesText, CsvFieldsAreQuotedOnlyWhereNeeded) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain name", "plain name"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"; and ' stay", "; and ' stay"},
      // What a spreadsheet would take as a formula is written as text.
      {"=HYPERLINK(\"http://x/\",\"y\")", "\"'=HYPERLINK(\"\"http://x/\"\",\"\"y\"\")\""},
      {"@SUM(1+1)*cmd|x", "'@SUM(1+1)*cmd|x"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=1+2", "a=1+2"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// Controls are escaped, C1 ones too: as UTF-8 (C2 80 to C2 9F) and as lone bytes 0x80 to 0x9f
// outside a valid sequence, which a Latin-1 terminal takes as controls (0x9b: a command). Valid
// UTF-8 and other bytes stay.
TEST(SeriesText, ControlsAreEscapedAlsoAsLoneC1Bytes) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\xc2\x9b", "\\xc2\\x9b"},
      {"a\x9b"
       "2J",
       "a\\x9b"
       "2J"},
      {"\x80\x9f", "\\x80\\x9f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xe2\x9b", "\xe2\\x9b"},   // a cut sequence: its lead byte stays, the C1 byte not
      {"\xe9t\xe9", "\xe9t\xe9"},  // Latin-1 letters are no controls
  };
  for (const Case& c : cases) EXPECT_EQ(ControlsEscaped(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace vt
