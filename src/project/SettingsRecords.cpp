/*
 * Turns a project's settings into a sequence of typed records and builds the settings up again
 * from such records. Writing walks the settings group by group and hands each payload to the sink;
 * reading takes one record at a time and dispatches on its type. Several records carry no owner:
 * options, elements and file formats belong to the view, category or read state that came last, so
 * the order of writing is part of the format. The counts and lists in the settings being filled
 * are the reader's only memory of that position.
 */
#include "SettingsRecords.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace vt {
namespace {

// Cuts the text at its first zero character; with none, find gives npos and substr keeps the whole
// text. The result is a view into the caller's string, so it must be used while that string lives.
std::string_view UpToZero(const std::string& text) {
  return std::string_view(text).substr(0, text.find('\0'));
}

void WriteTexts(const std::vector<std::string>& texts, uint8_t type, const RecordSink& out) {
  for (const std::string& t : texts) out(type, UpToZero(t));
}

void WriteLogSet(const ProjectSettings& s, const RecordSink& out) {
  out(kLogPathRecord, UpToZero(s.LogFileName));
  WriteTexts(s.MoreLogFiles, kMoreLogRecord, out);
  // Entry 0 is the main log file and entry i + 1 is MoreLogFiles[i]. The format records below
  // number entries this way, so the order here must not change.
  std::vector<std::string> entries{s.LogFileName};
  entries.insert(entries.end(), s.MoreLogFiles.begin(), s.MoreLogFiles.end());
  std::set<std::string> written;
  for (const std::string& e : entries) {
    // The insert comes last in the test, so only a name that passes the other two is marked as
    // written. A name listed twice in the log set therefore gives one literal-path record.
    if (s.LiteralLogPaths.count(e) && HasPatternCharacters(e) && written.insert(e).second)
      out(kLiteralLogRecord, UpToZero(e));
  }
  std::string payload;
  // Formats past the last entry are left out, since they would name an entry that the log set does
  // not have.
  for (size_t i = 0; i < s.LogFormats.size() && i < entries.size(); ++i) {
    PackEntryFormat(static_cast<int32_t>(i), s.LogFormats[i], payload);
    out(kEntryFormatRecord, payload);
  }
  for (const FileReadState& state : s.ReadState) {
    PackReadState(state, payload);
    out(kReadStateRecord, payload);
    // A format record has to come straight after its read state, because the reader adds it to the
    // state read last.
    if (state.format.empty() && state.directive.empty()) continue;
    PackFileFormat(state, payload);
    out(kFileFormatRecord, payload);
  }
}

// Limits a stored count to the slots of its array, so the loops below cannot index outside it:
// with 15 slots, -1 gives 0 and 20 gives 15.
int InUse(int16_t count, int16_t slots) {
  return std::clamp<int>(count, 0, slots);
}

void WriteViews(const ProjectSettings& s, const RecordSink& out) {
  std::string payload;
  for (int i = 0; i < InUse(s.ViewCount, kMaxViews); ++i) {
    PackView(s.Views[i], payload);
    out(kViewRecord, payload);
    if (!s.Views[i].HasOptions()) continue;
    PackViewOptions(s.Views[i], payload);
    out(kViewOptionsRecord, payload);
  }
}

void WriteCategories(const ProjectSettings& s, const RecordSink& out) {
  std::string payload;
  for (int i = 0; i < InUse(s.CatCount, kMaxCats); ++i) {
    PackCat(s.Cats[i], payload);
    out(kCatRecord, payload);
    // The elements go out before the next category record, because the reader puts each one into
    // the category it read last.
    WalkInOrder(s.Cats[i].Elements, [&](const AEles& e) {
      PackEle(e, payload);
      out(kEleRecord, payload);
    });
  }
}

// Nothing for the exclusions a new project has.
void WriteExclusions(const Exclusions& ex, const RecordSink& out) {
  WriteTexts(ex.OwnDomains, kOwnDomainRecord, out);
  WriteTexts(ex.ExcludedHosts, kExcludedHostRecord, out);
  // Stands before the early return below, so the flag is written even when the robot settings are
  // those of a new project.
  if (ex.RobotsByRules) {
    std::string flag;
    PackFlag(true, flag);
    out(kRobotsByRulesRecord, flag);
  }
  // Once either robot setting differs, the robots record is written ahead of the agents: reading
  // it clears the default list. A list emptied by the user is thus kept as a robots record with no
  // agents after it.
  if (!ex.LeaveOutRobots && ex.RobotAgents == DefaultRobotAgents()) return;
  std::string payload;
  PackRobots(ex.LeaveOutRobots, payload);
  out(kRobotsRecord, payload);
  WriteTexts(ex.RobotAgents, kRobotAgentRecord, out);
}

// Written only when on.
void WriteFollow(bool follow, const RecordSink& out) {
  if (!follow) return;
  std::string payload;
  PackFlag(true, payload);
  out(kFollowRecord, payload);
}

// Written only when not kept.
void WriteAddresses(AddressMode mode, const RecordSink& out) {
  if (mode == AddressMode::Kept) return;
  std::string payload;
  PackAddresses(mode, payload);
  out(kAddressesRecord, payload);
}

// Nothing for the list a new project has.
void WritePages(const PageRule& pages, const RecordSink& out) {
  if (pages == PageRule()) return;
  std::string words;
  for (const std::string& kind : pages.StaticKinds) {
    if (!words.empty()) words += ' ';
    words += UpToZero(kind);
  }
  // When the list was emptied, this writes a record with an empty payload, which Words reads back
  // as no kinds; without the record the default list would return.
  out(kStaticKindsRecord, words);
}

// Splits at spaces and skips empty words. For "js  css" the spaces are at 2 and 3: "js" is taken,
// the empty stretch at 3 is passed over, and "css" runs to the end at 7.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = std::min(text.find(' ', at), text.size());
    if (space > at) words.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

[[noreturn]] void Damaged(uint64_t offset, const std::string& reason) {
  throw RecordDamage(offset, reason);
}

}  // namespace

void WriteSettings(const ProjectSettings& settings, const RecordSink& out) {
  WriteLogSet(settings, out);
  WriteViews(settings, out);
  WriteCategories(settings, out);
  WriteExclusions(settings.Exclude, out);
  WriteFollow(settings.FollowLog, out);
  WritePages(settings.Pages, out);
  WriteAddresses(settings.Addresses, out);
  // An empty time zone writes no record, so reading such a file leaves the field at its starting
  // value.
  if (!settings.TimeZone.empty()) out(kTimeZoneRecord, UpToZero(settings.TimeZone));
}

bool SettingsReader::Read(const Record& r) {
  switch (r.type) {
    case kLogPathRecord:
      // A second log path record would replace the first, whereas further entries are appended in
      // file order.
      s_.LogFileName = UnpackLogPath(r);
      sawLogPath_ = true;
      return true;
    case kMoreLogRecord:
      s_.MoreLogFiles.push_back(UnpackLogPath(r));
      return true;
    case kLiteralLogRecord:
      s_.LiteralLogPaths.insert(UnpackLogPath(r));
      return true;
    case kReadStateRecord:
      ReadState(r);
      return true;
    case kEntryFormatRecord:
      EntryFormat(r);
      return true;
    case kFileFormatRecord:
      if (s_.ReadState.empty()) Damaged(r.offset, "a file format record before any read state");
      UnpackFileFormat(r, s_.ReadState.back());
      return true;
    case kViewRecord:
      View(r);
      return true;
    case kCatRecord:
      Category(r);
      return true;
    case kEleRecord:
      Element(r);
      return true;
    case kOwnDomainRecord:
      s_.Exclude.OwnDomains.push_back(UnpackText(r));
      return true;
    case kExcludedHostRecord:
      s_.Exclude.ExcludedHosts.push_back(UnpackText(r));
      return true;
    case kRobotsRecord:
      Robots(r);
      return true;
    case kRobotAgentRecord:
      s_.Exclude.RobotAgents.push_back(UnpackText(r));
      return true;
    case kRobotsByRulesRecord:
      s_.Exclude.RobotsByRules = UnpackFlag(r);
      return true;
    case kFollowRecord:
      s_.FollowLog = UnpackFlag(r);
      return true;
    case kViewOptionsRecord:
      // Options carry over to the newest view, at ViewCount - 1, so the count must be checked
      // before it is used as an index.
      if (s_.ViewCount == 0) Damaged(r.offset, "a view's options record before any view record");
      UnpackViewOptions(r, s_.Views[s_.ViewCount - 1]);
      return true;
    case kAddressesRecord:
      s_.Addresses = UnpackAddresses(r);
      return true;
    case kTimeZoneRecord:
      s_.TimeZone = UnpackText(r);
      return true;
    case kStaticKindsRecord:
      s_.Pages.StaticKinds = Words(UnpackText(r));
      return true;
    default:
      return false;
  }
}

// Fills the first free slot and counts it only afterwards, so a record that fails to unpack leaves
// the count unchanged. The check for a full array has to come before the slot is touched.
void SettingsReader::View(const Record& r) {
  if (s_.ViewCount == kMaxViews) Damaged(r.offset, "a 16th view record (at most 15 views)");
  UnpackView(r, s_.Views[s_.ViewCount]);
  ++s_.ViewCount;
}

void SettingsReader::Category(const Record& r) {
  if (s_.CatCount == kMaxCats) Damaged(r.offset, "a 16th category record (at most 15 categories)");
  UnpackCat(r, s_.Cats[s_.CatCount]);
  ++s_.CatCount;
}

void SettingsReader::Element(const Record& r) {
  if (s_.CatCount == 0) Damaged(r.offset, "an element record before any category record");
  // The unique_ptr frees the element if unpacking throws; release hands it over only when it is
  // complete.
  auto element = std::make_unique<AEles>();
  UnpackEle(r, *element);
  Insert(element.release(), s_.Cats[s_.CatCount - 1].Elements);
}

void SettingsReader::ReadState(const Record& r) {
  // Unpacked into a local first, so a damaged record adds no half-filled state to the list.
  FileReadState state;
  UnpackReadState(r, state);
  s_.ReadState.push_back(std::move(state));
}

// An entry's number beyond what a log set may hold in memory is damage, not a format.
void SettingsReader::EntryFormat(const Record& r) {
  LogEntryFormat format;
  const int32_t entry = UnpackEntryFormat(r, format);
  constexpr int32_t kMostEntries = 1 << 20;
  // Checked before the number is used to place the format: 1048575 is the highest that passes.
  if (entry >= kMostEntries)
    Damaged(r.offset, "entry number " + std::to_string(entry) + " is beyond any log set");
  SetEntryFormat(s_, static_cast<size_t>(entry), format);
}

// The robot agents that follow replace the default list.
void SettingsReader::Robots(const Record& r) {
  s_.Exclude.LeaveOutRobots = UnpackRobots(r);
  s_.Exclude.RobotAgents.clear();
}

}  // namespace vt
