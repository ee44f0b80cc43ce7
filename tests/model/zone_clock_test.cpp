// Times put on a zone's wall clock: both summer-time changes of a year in Europe/Berlin, a zone
// without summer time, the end of February 2000 (which the program's calendar has no 29th of),
// and back from a wall clock to UTC.
#include <gtest/gtest.h>

#include "Error.h"
#include "TimeFields.h"
#include "ZoneClock.h"

namespace vt {
namespace {

LogTime At(int64_t y, int mo, int d, int h, int mi, int s = 0) {
  return Compose(y, mo, d, h, mi, s);
}

LineTime Read(const char* text) {
  LineTime t;
  EXPECT_EQ(ReadAnyTime(text, t), LineFault::None) << text;
  return t;
}

struct Case {
  const char* zone;
  const char* written;  // an ISO time with Z or an offset, or a log's [dd/Mon/yyyy:...] time
  LogTime wall;
};

TEST(ZoneClock, PutsTimesOnTheZonesWallClock) {
  const Case cases[] = {
      // Clocks go forward at 01:00 UTC on 31 March 2024: 02:00 becomes 03:00.
      {"Europe/Berlin", "2024-03-31T00:59:59Z", At(2024, 3, 31, 1, 59, 59)},
      {"Europe/Berlin", "2024-03-31T01:00:00Z", At(2024, 3, 31, 3, 0)},
      {"Europe/Berlin", "[31/Mar/2024:01:30:00 +0000]", At(2024, 3, 31, 3, 30)},
      {"Europe/Berlin", "[30/Mar/2024:20:30:00 -0500]", At(2024, 3, 31, 3, 30)},
      // They go back at 01:00 UTC on 27 October 2024: 02:00 to 03:00 comes twice.
      {"Europe/Berlin", "2024-10-27T00:30:00Z", At(2024, 10, 27, 2, 30)},
      {"Europe/Berlin", "2024-10-27T01:30:00Z", At(2024, 10, 27, 2, 30)},
      {"Europe/Berlin", "[27/Oct/2024:02:30:00 +0200]", At(2024, 10, 27, 2, 30)},
      {"Europe/Berlin", "[27/Oct/2024:02:30:00 +0100]", At(2024, 10, 27, 2, 30)},
      {"Europe/Berlin", "[27/Oct/2024:03:30:00 +0100]", At(2024, 10, 27, 3, 30)},
      {"Europe/Berlin", "2024-07-01T12:00:00+05:30", At(2024, 7, 1, 8, 30)},
      // No summer time: the same offset all year.
      {"Asia/Tokyo", "2024-01-15T00:00:00Z", At(2024, 1, 15, 9, 0)},
      {"Asia/Tokyo", "2024-07-15T23:00:00Z", At(2024, 7, 16, 8, 0)},
      {"UTC", "[15/Jul/2024:10:00:00 +0200]", At(2024, 7, 15, 8, 0)},
      // The program's calendar has no 29 February 2000: an hour east of 23:30 UTC on the 28th
      // is half past midnight on 1 March, and five hours west of 02:00 on 1 March is 21:00 on
      // the 28th (distances between times are kept).
      {"Europe/Berlin", "2000-02-28T23:30:00Z", At(2000, 3, 1, 0, 30)},
      {"America/New_York", "2000-03-01T02:00:00Z", At(2000, 2, 28, 21, 0)},
      {"America/New_York", "2000-07-01T02:00:00Z", At(2000, 6, 30, 22, 0)},
  };
  for (const Case& c : cases) {
    ZoneClock clock(c.zone);
    EXPECT_EQ(clock.Wall(Read(c.written)), c.wall) << c.zone << " " << c.written;
  }
}

TEST(ZoneClock, KeepsATimeWithoutAZoneAsWritten) {
  ZoneClock clock("Europe/Berlin");
  LineTime unsaid;
  unsaid.clock = At(2024, 10, 27, 2, 30);
  EXPECT_EQ(clock.Wall(unsaid), unsaid.clock);
}

TEST(ZoneClock, GivesTheSameTimesInAnyOrderOfLookUps) {
  // The kept range must never answer for a time outside it: a year's times forwards, backwards
  // and jumping about give the same walls as a fresh clock for each.
  ZoneClock kept("Europe/Berlin");
  for (int64_t step : {int64_t(3571), int64_t(-3571), int64_t(86400 * 37 + 13)}) {
    LogTime t = At(2023, 12, 30, 0, 0);
    if (step < 0) t = At(2025, 1, 2, 0, 0);
    for (int i = 0; i < 800; ++i, t = LogTime::FromSeconds(t.Seconds() + step)) {
      LineTime line;
      line.clock = t;
      line.basis = TimeBasis::Utc;
      ZoneClock fresh("Europe/Berlin");
      ASSERT_EQ(kept.Wall(line), fresh.Wall(line)) << i;
    }
  }
}

TEST(ZoneClock, TakesAWallClockBackToUtc) {
  ZoneClock berlin("Europe/Berlin");
  EXPECT_EQ(berlin.ToUtc(At(2024, 7, 1, 12, 0)), At(2024, 7, 1, 10, 0));
  EXPECT_EQ(berlin.ToUtc(At(2024, 1, 1, 12, 0)), At(2024, 1, 1, 11, 0));
  // The repeated hour: the earlier moment.
  EXPECT_EQ(berlin.ToUtc(At(2024, 10, 27, 2, 30)), At(2024, 10, 27, 0, 30));
  // The skipped hour: the offset before the change.
  EXPECT_EQ(berlin.ToUtc(At(2024, 3, 31, 2, 30)), At(2024, 3, 31, 1, 30));
  for (LogTime utc : {At(2024, 3, 31, 0, 59), At(2024, 3, 31, 1, 0), At(2024, 10, 27, 2, 0)})
    EXPECT_EQ(berlin.ToUtc(berlin.FromUtc(utc)), utc);
}

TEST(ZoneClock, NamesTheZonesItKnows) {
  EXPECT_THROW(ZoneClock("Europe/Atlantis"), Error);
  EXPECT_TRUE(KnownZone("Europe/Berlin"));
  EXPECT_FALSE(KnownZone("as written"));
  const std::vector<std::string> names = ZoneNames();
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "Europe/Berlin"));
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "UTC"));
  EXPECT_FALSE(LocalZoneName().empty());
}

}  // namespace
}  // namespace vt
