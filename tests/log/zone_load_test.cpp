// A Refresh onto a zone's wall clock: the days on which Europe/Berlin's clocks change hold 25 and
// 23 hours of lines, whether the log writes UTC stamps, +0000 or the server's own +hhmm; a log
// mixing two offsets puts one moment at one time; lines without a zone are taken as written and
// counted; any number of threads gives the same visits.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "LogSet.h"
#include "TempLog.h"
#include "VisitIndex.h"
#include "ZoneClock.h"

namespace vt {
namespace {

using testing::TempLog;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// A combined line of host `n` at the wall time `t` with the offset `offsetMinutes`.
std::string CombinedLine(int n, LogTime t, int offsetMinutes) {
  const CivilTime c = Decompose(t);
  const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250) + " - - [" + Two(c.day) +
         "/" + kMonths[c.month - 1] + "/" + std::to_string(c.year) + ":" + Two(c.hour) + ":" +
         Two(c.minute) + ":" + Two(c.second) + " " + (offsetMinutes < 0 ? "-" : "+") + Two(a / 60) +
         Two(a % 60) + "] \"GET /p HTTP/1.1\" 200 10 \"-\" \"agent\"\n";
}
std::string W3cLine(int n, LogTime utc) {
  const CivilTime c = Decompose(utc);
  return std::to_string(c.year) + "-" + Two(c.month) + "-" + Two(c.day) + " " + Two(c.hour) + ":" +
         Two(c.minute) + ":" + Two(c.second) + " 10.0." + std::to_string(n / 250) + "." +
         std::to_string(n % 250) + " GET /p 200 10 agent\n";
}

enum class Written { Utc, PlusZero, ServerOffset };

// A line every half hour of UTC over [from, until), one host each, in the form `how`; the
// server's own offset is Berlin's at that moment.
std::string Log(LogTime from, LogTime until, Written how) {
  std::string text = how == Written::Utc
                         ? "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes "
                           "cs(User-Agent)\n"
                         : "";
  ZoneClock berlin("Europe/Berlin");
  int n = 0;
  for (LogTime t = from; t < until; t = LogTime::FromSeconds(t.Seconds() + 1800), ++n) {
    const int64_t offset = berlin.OffsetAtUtc(t.Seconds());
    if (how == Written::Utc) text += W3cLine(n, t);
    if (how == Written::PlusZero) text += CombinedLine(n, t, 0);
    if (how == Written::ServerOffset)
      text += CombinedLine(n, LogTime::FromSeconds(t.Seconds() + offset), int(offset / 60));
  }
  return text;
}

struct Loaded {
  std::map<std::pair<int32_t, int32_t>, int> hours;  // visits by (day, hour) of their first time
  LoadStats lines;
};

Loaded Refresh(const std::string& text, const std::string& format, const std::string& zone,
               int threads = 1) {
  TempLog log(text);
  LogReadState state;
  B23Tree<AVisits> tree;
  RefreshOptions options;
  options.formats = {{format, HostChoice::Client}};
  options.timeZone = zone;
  options.threads = threads;
  options.severalThreadsFrom = 0;
  RefreshStats stats = RefreshLogSet({LogEntry(log.path(), false)}, state, tree, options);
  EXPECT_TRUE(stats.problems.empty());
  Loaded loaded;
  loaded.lines = stats.lines;
  tree.ForEach([&](const AVisits& v) {
    const CivilTime c = Decompose(v.FirstTime);
    ++loaded.hours[{c.month * 100 + c.day, c.hour}];
  });
  tree.Clear();
  return loaded;
}

int VisitsOnDay(const Loaded& l, int32_t monthDay) {
  int n = 0;
  for (auto& [at, count] : l.hours) n += at.first == monthDay ? count : 0;
  return n;
}

TEST(ZoneLoad, TheDaysTheClocksChangeHold25And23Hours) {
  struct Form {
    Written how;
    const char* format;
  };
  const Form forms[] = {
      {Written::Utc, "w3c"}, {Written::PlusZero, "combined"}, {Written::ServerOffset, "combined"}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.format);
    // Berlin's 27 October 2024 runs from 22:00 UTC the day before to 23:00 UTC: 25 hours.
    const std::string october =
        Log(Compose(2024, 10, 26, 20, 0, 0), Compose(2024, 10, 28, 2, 0, 0), form.how);
    for (int threads : {1, 4}) {
      const Loaded l = Refresh(october, form.format, "Europe/Berlin", threads);
      EXPECT_EQ(VisitsOnDay(l, 1027), 50);
      for (int hour = 0; hour < 24; ++hour)
        EXPECT_EQ(l.hours.count({1027, hour}) ? l.hours.at({1027, hour}) : 0, hour == 2 ? 4 : 2)
            << hour;
    }
    // Berlin's 31 March 2024 runs from 23:00 UTC the day before to 22:00 UTC: 23 hours, none
    // of them from 02:00 to 03:00.
    const std::string march =
        Log(Compose(2024, 3, 30, 20, 0, 0), Compose(2024, 4, 1, 2, 0, 0), form.how);
    const Loaded l = Refresh(march, form.format, "Europe/Berlin");
    EXPECT_EQ(VisitsOnDay(l, 331), 46);
    EXPECT_EQ(l.hours.count({331, 2}), 0u);
    EXPECT_EQ(l.hours.at({331, 3}), 2);
    EXPECT_EQ(l.lines.unzoned, 0);
  }
}

TEST(ZoneLoad, AZoneWithoutSummerTimeShiftsEveryLineAlike) {
  const std::string october =
      Log(Compose(2024, 10, 26, 20, 0, 0), Compose(2024, 10, 28, 2, 0, 0), Written::PlusZero);
  const Loaded tokyo = Refresh(october, "combined", "Asia/Tokyo");
  const Loaded utc = Refresh(october, "combined", "UTC");
  for (auto& [at, count] : utc.hours) {
    int day = at.first, hour = at.second + 9;
    if (hour >= 24) hour -= 24, ++day;
    EXPECT_EQ(tokyo.hours.at({day, hour}), count);
  }
}

TEST(ZoneLoad, AsWrittenTakesTheClockTheLineShows) {
  // The same UTC moments written with +0000: as written, Berlin's changes do not show.
  const Loaded l = Refresh(
      Log(Compose(2024, 10, 26, 20, 0, 0), Compose(2024, 10, 28, 2, 0, 0), Written::PlusZero),
      "combined", "");
  EXPECT_EQ(VisitsOnDay(l, 1027), 48);
  EXPECT_EQ(l.lines.unzoned, 0);
}

TEST(ZoneLoad, ALogMixingTwoOffsetsPutsOneMomentAtOneTime) {
  // One visitor whose lines were written by a server at +0200 and one at -0400: the same
  // moments, six hours apart as written.
  std::string text;
  for (int i = 0; i < 3; ++i) {
    text += CombinedLine(0, Compose(2024, 7, 1, 12, 10 * i, 0), 120);
    text += CombinedLine(0, Compose(2024, 7, 1, 6, 10 * i + 1, 0), -240);
  }
  const Loaded zoned = Refresh(text, "combined", "Europe/Berlin");
  ASSERT_EQ(zoned.hours.size(), 1u);
  EXPECT_EQ(zoned.hours.begin()->first, std::make_pair(701, 12));
  EXPECT_EQ(zoned.hours.begin()->second, 1);  // one visit of six hits
  const Loaded written = Refresh(text, "combined", "");
  EXPECT_EQ(written.hours.size(), 2u);
}

TEST(ZoneLoad, LinesWithoutAZoneAreTakenAsWrittenAndCounted) {
  B23Tree<AVisits> tree;
  VisitIndex index(tree);
  index.UseZone(ZoneClock("Europe/Berlin"));
  LoadStats stats;
  LineFields f;
  f.host = "192.0.2.1";
  f.request = "GET / HTTP/1.1";
  f.agent = "a";
  f.time.clock = Compose(2024, 7, 1, 12, 0, 0);
  index.Load(f, stats);
  f.time.basis = TimeBasis::Utc;
  index.Load(f, stats);
  EXPECT_EQ(stats.added, 2);
  EXPECT_EQ(stats.unzoned, 1);
  std::vector<LogTime> firsts;
  tree.ForEach([&](const AVisits& v) { firsts.push_back(v.FirstTime); });
  // 12:00 as written, and 12:00 UTC at 14:00 in Berlin.
  EXPECT_EQ(firsts,
            (std::vector<LogTime>{Compose(2024, 7, 1, 12, 0, 0), Compose(2024, 7, 1, 14, 0, 0)}));
  tree.Clear();
}

}  // namespace
}  // namespace vt
