// A project's Times changed and visits brought from other zones: moving visits from one zone to
// another gives the visits a Refresh into the new zone gives, across both summer-time changes;
// Append and a merge of projects counted in other zones equal one Refresh of all their logs;
// as written and a zone are crossed only by reading the logs again, refused (changing nothing)
// when a log is gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProjectFile.h"
#include "ProjectFixtures.h"
#include "ProjectMerge.h"
#include "ProjectZone.h"
#include "ZoneClock.h"

namespace vt {
namespace {

using testing::TempDir;

// The log format writes months as English abbreviations. Civil months count from 1, so Line
// indexes with c.month - 1.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A combined line of visitor `host` at UTC moment `utc`, written on the clock of `server`.
std::string Line(const std::string& host, LogTime utc, const std::string& server, int n) {
  // The offset is looked up by the UTC moment, not by a wall-clock time. In the hour that an
  // autumn change repeats, a wall-clock time has two possible offsets, while a UTC moment has one.
  ZoneClock clock(server);
  const int64_t offset = clock.OffsetAtUtc(utc.Seconds());
  const CivilTime c = Decompose(LogTime::FromSeconds(utc.Seconds() + offset));
  // The sign is printed apart from the digits, so hours and minutes are divided out of the
  // magnitude. An offset of -16200 gives 16200, then 04 and 30, printed as -0430; dividing the
  // negative value would put a minus into both fields.
  const int64_t a = offset < 0 ? -offset : offset;
  char b[256];
  // Path and size both follow from n, so neighbouring hits differ, and a hit that is lost or moved
  // shows in Dump. Only the first line of a run names a referrer.
  std::snprintf(b, sizeof b,
                "%s - - [%02d/%s/%lld:%02d:%02d:%02d %c%02lld%02lld] \"GET /p%d HTTP/1.1\" 200 "
                "%d \"%s\" \"agent\"\n",
                host.c_str(), c.day, kMonths[c.month - 1], static_cast<long long>(c.year), c.hour,
                c.minute, c.second, offset < 0 ? '-' : '+', static_cast<long long>(a / 3600),
                static_cast<long long>(a / 60 % 60), n % 7, 100 + n,
                n == 0 ? "http://r.example/" : "-");
  return b;
}

// Lines of a few visitors every 10 or 40 minutes of UTC around both 2024 changes in Europe,
// written by a server on `server`'s clock; `shift` staggers one log's moments against another's.
std::string Log(const std::string& server, int shift) {
  std::string text;
  // Berlin changes its clock at 01:00 UTC on 31 March and on 27 October 2024. Both runs start
  // three hours earlier, so hits fall on both sides of each change.
  for (LogTime start : {Compose(2024, 3, 30, 22, 0, 0), Compose(2024, 10, 26, 22, 0, 0)}) {
    for (int v = 0; v < 3; ++v) {
      // With 30 hits each, visitors 0 and 1 cover 4 hours 50 minutes from the start and visitor 2
      // covers 19 hours 20 minutes, so all three cross the change.
      const int step = v == 2 ? 2400 : 600;
      for (int n = 0; n < 30; ++n) {
        // The 7 seconds per visitor keep different visitors from hitting at the same moment. Lines
        // are written visitor by visitor, so the log as a whole is not in time order.
        const LogTime t = LogTime::FromSeconds(start.Seconds() + shift + n * step + v * 7);
        text += Line("10.0.0." + std::to_string(v), t, server, n);
      }
    }
  }
  return text;
}

// What a visit's hits add up to, as its counts read them without walking the hits.
std::string SumsText(const AVisits& v) {
  // Missing sums become a text of their own, so a tree that has them and one that lacks them
  // compare as different.
  const std::optional<HitSums> sums = v.Hits.Sums();
  if (!sums) return "no sums";
  return std::to_string(sums->hits) + "/" + std::to_string(sums->pages) + "/" +
         std::to_string(sums->bytes);
}

// Flattens a visit tree to text that two projects can be compared by. Order, times in seconds,
// hits and sums all enter it, so a visit that is an hour off, split or out of place makes the
// texts differ. The text is only compared, so the parts of a hit need no separators.
std::string Dump(const B23Tree<AVisits>& tree) {
  std::string s;
  WalkInOrder(tree, [&](const AVisits& v) {
    s += v.Host.str() + " " + std::to_string(v.FirstTime.Seconds()) + "-" +
         std::to_string(v.LastTime.Seconds()) + " " + v.Referrer.str() + " " + SumsText(v) + ":";
    WalkInOrder(v.Hits, [&](const AHits& h) {
      s += " " + std::to_string(h.Time().Seconds()) + h.Request.str() + std::to_string(h.Bytes());
    });
    s += "\n";
  });
  return s;
}

// Within this namespace the fixture hides the type of the same name, which is why the tests spell
// the kind of change as vt::ZoneChange.
class ZoneChange : public ::testing::Test {
 protected:
  std::string WriteLog(const std::string& name, const std::string& server, int shift) {
    return dir_.Write(name, Log(server, shift));
  }
  // A project of the logs, on the zone's clock, refreshed.
  void Read(Project& p, const std::vector<std::string>& logs, const std::string& zone) {
    // The first log has a field of its own and the others go into a list, so logs must not be
    // empty. LogFormats gets one entry per log, and the zone is set before RefreshLog so that the
    // hits are counted on its clock. An empty zone means times as written.
    p.LogFileName = logs[0];
    p.MoreLogFiles.assign(logs.begin() + 1, logs.end());
    p.LogFormats.assign(logs.size(), CombinedEntry());
    p.TimeZone = zone;
    RefreshLog(p, kNow);
  }
  // AppendProject and MergeProjects take the path of a project file, so a project has to be saved
  // before another can take in its visits.
  std::string Saved(Project& p, const std::string& name) {
    const std::string path = dir_.Path(name);
    SaveProject(p, path);
    return path;
  }
  // Later than the last logged moment, 27 October 17:20 UTC plus the shift, on the clock of each
  // zone used here.
  static constexpr CivilTime kNow{2024, 11, 1, 0, 0, 0};
  TempDir dir_;
};

TEST_F(ZoneChange, MovingVisitsToAnotherZoneEqualsReadingThemThere) {
  const std::string log = WriteLog("a.log", "Asia/Tokyo", 0);
  // Only Berlin changes its offset within the logs. Tokyo's 09:30 and 10:30 on 31 March become
  // 01:30 and 03:30 there, and on 27 October both become 02:30, so one fixed shift for all visits
  // would fail.
  for (const char* to : {"Europe/Berlin", "America/New_York", "UTC"}) {
    SCOPED_TRACE(to);
    Project moved, direct;
    Read(moved, {log}, "Asia/Tokyo");
    Read(direct, {log}, to);
    const ZoneChangeOutcome outcome = ChangeTimeZone(moved, to, kNow);
    // Convert tells that the visits themselves were moved. Had the log been read again, the
    // comparison of the dumps would prove nothing about the conversion.
    EXPECT_EQ(outcome.change, vt::ZoneChange::Convert);
    EXPECT_EQ(moved.TimeZone, to);
    EXPECT_EQ(Dump(moved.VisitTree), Dump(direct.VisitTree));
  }
}

TEST_F(ZoneChange, AppendAndMergeAcrossZonesEqualOneRefreshOfBothLogs) {
  const std::string tokyoLog = WriteLog("tokyo.log", "Asia/Tokyo", 0);
  // The 300 seconds put this log's hits between those of the Tokyo log, so the same three visitors
  // have interleaved hits in both files and their visits must be joined, not just listed together.
  const std::string berlinLog = WriteLog("berlin.log", "Europe/Berlin", 300);
  Project tokyo;
  Read(tokyo, {tokyoLog}, "Asia/Tokyo");
  const std::string tokyoFile = Saved(tokyo, "tokyo.vtq");
  Project both;
  Read(both, {berlinLog, tokyoLog}, "Europe/Berlin");

  Project appended;
  Read(appended, {berlinLog}, "Europe/Berlin");
  const AppendOutcome outcome = AppendProject(appended, tokyoFile);
  EXPECT_NE(outcome.zoneNote.find("Asia/Tokyo"), std::string::npos) << outcome.zoneNote;
  EXPECT_EQ(Dump(appended.VisitTree), Dump(both.VisitTree));

  Project merged;
  Read(merged, {berlinLog}, "Europe/Berlin");
  const MergeOutcome m = MergeProjects(merged, {tokyoFile}, {});
  EXPECT_EQ(m.zoneNotes.size(), 1u);
  EXPECT_EQ(Dump(merged.VisitTree), Dump(both.VisitTree));
}

TEST_F(ZoneChange, AsWrittenAndAZoneMeetUnconvertedWithAMessage) {
  const std::string log = WriteLog("a.log", "Asia/Tokyo", 0);
  Project written;
  Read(written, {log}, "");
  const std::string writtenFile = Saved(written, "written.vtq");
  Project zoned;
  Read(zoned, {log}, "Europe/Berlin");
  const std::string zonedFile = Saved(zoned, "zoned.vtq");

  Project a;
  // The project has a zone but no visits, so after the append its dump must be exactly that of the
  // file, with no time shifted.
  a.TimeZone = "Europe/Berlin";
  EXPECT_EQ(AppendProject(a, writtenFile).zoneNote,
            Quoted(writtenFile) +
                " was counted as written, this project in Europe/Berlin: its visits were "
                "appended unconverted");
  EXPECT_EQ(Dump(a.VisitTree), Dump(written.VisitTree));
  Project b;
  EXPECT_EQ(AppendProject(b, zonedFile).zoneNote,
            Quoted(zonedFile) +
                " was counted in Europe/Berlin, this project as written: its visits were "
                "appended unconverted");
  EXPECT_EQ(Dump(b.VisitTree), Dump(zoned.VisitTree));
  Project c;
  c.TimeZone = "Europe/Berlin";
  // Equal zones need neither conversion nor a note.
  EXPECT_EQ(AppendProject(c, zonedFile).zoneNote, "");
}

TEST_F(ZoneChange, AsWrittenAndAZoneAreCrossedByReadingTheLogsAgain) {
  const std::string log = WriteLog("a.log", "Asia/Tokyo", 0);
  Project p, direct;
  Read(p, {log}, "");
  Read(direct, {log}, "Europe/Berlin");
  ZoneChangeOutcome outcome = ChangeTimeZone(p, "Europe/Berlin", kNow);
  EXPECT_EQ(outcome.change, vt::ZoneChange::ReadAgain);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(outcome.readAgain);
  // Two starts, three visitors and 30 hits each make 180 lines.
  EXPECT_EQ(outcome.readAgain->lines.added, 180);
  EXPECT_EQ(Dump(p.VisitTree), Dump(direct.VisitTree));
  EXPECT_EQ(ProjectBytes(p), ProjectBytes(direct));  // the read state too

  // The way back is compared with a project that never had a zone, so nothing of Berlin may remain
  // in the saved bytes.
  Project back;
  Read(back, {log}, "");
  outcome = ChangeTimeZone(p, "", kNow);
  EXPECT_EQ(outcome.change, vt::ZoneChange::ReadAgain);
  EXPECT_EQ(ProjectBytes(p), ProjectBytes(back));
}

TEST_F(ZoneChange, ARefusedChangeLeavesTheProjectAsItWas) {
  const std::string kept = WriteLog("kept.log", "Asia/Tokyo", 0);
  const std::string gone = WriteLog("gone.log", "Asia/Tokyo", 60);
  Project p;
  Read(p, {kept, gone}, "");
  // The log is removed only after Read has counted it; the project now holds visits that reading
  // again could not bring back.
  std::filesystem::remove(gone);
  const std::string before = ProjectBytes(p);
  struct Case {
    std::string zone, message;
  };
  // The removed log would stand in the way of the second case too, yet the message expected there
  // is about the zone, so the name has to be checked before the logs.
  const Case cases[] = {
      {"Europe/Berlin",
       "The times cannot change between as written and a zone: the logs would be read again "
       "whole, and this file is no longer there, so the visits read from it would be lost: " +
           Quoted(gone)},
      {"Mars/Olympus", "unknown time zone: Mars/Olympus"},
  };
  for (const Case& c : cases) {
    try {
      ChangeTimeZone(p, c.zone, kNow);
      ADD_FAILURE() << c.zone << " accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Compared after each case, so that a change half made before the throw is noticed.
    EXPECT_EQ(ProjectBytes(p), before);
  }
  // Visits that were appended come from no log the project reads.
  Project appended;
  AppendProject(appended, Saved(p, "p.vtq"));
  // This log still exists and UTC is a known zone, which leaves the appended visits as the reason
  // for the refusal.
  appended.LogFileName = kept;
  EXPECT_NE(ReadAgainProblem(appended).find("appended"), std::string::npos);
  EXPECT_THROW(ChangeTimeZone(appended, "UTC", kNow), Error);
  EXPECT_EQ(appended.TimeZone, "");
}

TEST_F(ZoneChange, AProjectWithoutVisitsOnlyTakesTheSetting) {
  Project p;
  EXPECT_EQ(ChangeTimeZone(p, "Asia/Tokyo", kNow).change, vt::ZoneChange::SettingOnly);
  EXPECT_EQ(p.TimeZone, "Asia/Tokyo");
  EXPECT_EQ(ChangeTimeZone(p, "Asia/Tokyo", kNow).change, vt::ZoneChange::None);
}

TEST(NowInZone, IsTheZonesWallClockAtTheLocalMoment) {
  // NowInZone takes its argument as this computer's local time, so the local zone is fixed first.
  // 12:00 in Berlin is 10:00 UTC in July, hence 19:00 in Tokyo, but 11:00 UTC in January.
  setenv("TZ", "Europe/Berlin", 1);
  EXPECT_EQ(NowInZone({2024, 7, 1, 12, 0, 0}, "Asia/Tokyo"), (CivilTime{2024, 7, 1, 19, 0, 0}));
  EXPECT_EQ(NowInZone({2024, 1, 1, 12, 0, 0}, "UTC"), (CivilTime{2024, 1, 1, 11, 0, 0}));
  EXPECT_EQ(NowInZone({2024, 1, 1, 12, 0, 0}, ""), (CivilTime{2024, 1, 1, 12, 0, 0}));
  unsetenv("TZ");
}

}  // namespace
}  // namespace vt
