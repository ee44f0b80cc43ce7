// The record layer of project files. A project file is a flat stream of records, each a type
// byte, the payload length as a little-endian int32 and the payload; there is no header, version
// or count. Pack and Unpack turn each kind of record into its payload field by field, byte by
// byte (never a struct dump), so a file reads the same on every host.
//
// Readers do not trust the bytes: every length is checked against the record it sits in, and a
// record that breaks the format throws RecordDamage with the offset of its type byte. Unpack
// checks everything before it changes the record it fills. Texts end at their first zero byte,
// because the format stores them zero-terminated and a Text never holds a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ACats.h"
#include "AViews.h"
#include "AVisits.h"
#include "Addresses.h"
#include "Error.h"
#include "LogSet.h"
#include "Text.h"

namespace vt {

// The record types, each with the issue whose content it holds. A number keeps its meaning for
// good: readers skip the types they do not know, so older programs open newer files and newer
// ones open older files. New content gets a new type: take the next free number (7 to 255) at the
// moment the change lands on main, as another change may have taken one meanwhile, and never
// reuse a number, not even one whose content has gone. Type 0 is never written (see ReadRecord).
// Settings' records are written and read in SettingsRecords.cpp.
//
//   type  content                                                          issue
//   1     the log path (the log set's first entry)                         3
//   2     a view                                                           3
//   3     a visit                                                          3
//   4     a hit of the visit before                                        3
//   5     a category                                                       3
//   6     an element of the category before                                3
//   7     a further entry of the log set (path or pattern), in order       17
//   8     how far one file of the log set was read                         17
//   9     "Follow the log"                                                 18
//   10    an own domain                                                    21
//   11    an excluded host pattern                                         21
//   12    the robots flag: whether robots are left out                     21
//   13    a robot agent pattern                                            21
//   14    an entry of the log set that is a literal path, not a pattern    30
//   15    a view's options: measure, fold, comparison (of the view before) 33
//   16    the static kinds: extensions of paths that are not pages         33
//   17    the format of an entry of the log set, and its host choice       31
//   18    the format auto chose for the file of the read state before it   31
//   19    the file's first record: it ends with an end record              30
//   20    the end record, the file's last                                  30
//   21    how the visitors' addresses are kept: masked or hashed          36
//   22    whether robots are also told by the user-agent rules             34
//   23    the project's time zone ("Times"), when not as written           32
//   next free: 24
enum RecordType : uint8_t {
  kLogPathRecord = 1,
  kViewRecord = 2,
  kVisitRecord = 3,
  kHitRecord = 4,
  kCatRecord = 5,
  kEleRecord = 6,
  kMoreLogRecord = 7,
  kReadStateRecord = 8,
  // A flag in bit 0 of an int32. Written only when on.
  kFollowRecord = 9,
  // What counts as a person's visit: one record per own domain, per excluded host pattern and
  // per robot agent pattern; the robots record (a flag) opens the robot agent list, so a file
  // without it keeps the default list.
  kOwnDomainRecord = 10,
  kExcludedHostRecord = 11,
  kRobotsRecord = 12,
  kRobotAgentRecord = 13,
  // The text of a log-set entry (as in records 1 and 7) that names one file although it holds
  // *, ? or [. Written only for such entries.
  kLiteralLogRecord = 14,
  // What the view before counts, whether it folds its span, whether it compares with the
  // previous span. Written after a view only when one differs from visits, unfolded, alone.
  kViewOptionsRecord = 15,
  // The extensions that make a path not a page, as one text of words apart by spaces. Written
  // only when the list differs from a new project's.
  kStaticKindsRecord = 16,
  // An entry's number (0: the log path, then the further entries in order), its host choice
  // (0 client, 1 forwarded) and its format's words. An entry without one is read as combined.
  kEntryFormatRecord = 17,
  // The words of the format auto chose for the file of the read-state record just before, and
  // the directive line in effect where its read stopped.
  kFileFormatRecord = 18,
  // A file that begins with the first (an empty payload) ends with the second (an empty
  // payload), written last: a file cut at a record boundary then lacks its end, and is damaged.
  // A file without the first (every older file) is read to its last record as before.
  kEndsMarkedRecord = 19,
  kEndRecord = 20,
  // How addresses enter the tree (AddressMode: 1 masked, 2 hashed) in an int32. Written only
  // when not kept; a value this program does not know is damage, as reading on would mix
  // addresses handled two ways.
  kAddressesRecord = 21,
  // A flag: with robots left out, the user-agent rules' robots are left out too. Written only
  // when on; a file without it (every file from before the choice) has it off.
  kRobotsByRulesRecord = 22,
  // The name of the zone the project's times are on, as one text. Written only when the
  // project has one; without it the times are as the logs write them.
  kTimeZoneRecord = 23,
};

inline constexpr size_t kRecordHeader = 5;
// Payloads are written whole with their true length, however long (long agents are stored twice
// in a visit), and readers accept up to kMaxPayload.
inline constexpr size_t kMaxPayload = 1 << 20;

// The fixed part of each payload, before its texts.
inline constexpr size_t kViewFixed = 47;
inline constexpr size_t kVisitFixed = 32;
inline constexpr size_t kHitFixed = 20;
inline constexpr size_t kCatFixed = 12;
inline constexpr size_t kEleFixed = 16;
inline constexpr size_t kReadStateFixed = 45;
inline constexpr size_t kRobotsFixed = 4;
inline constexpr size_t kFlagFixed = 4;
inline constexpr size_t kViewOptionsFixed = 12;
inline constexpr size_t kEntryFormatFixed = 12;
inline constexpr size_t kFileFormatFixed = 8;

// A record that breaks the format. The message reads "damaged at byte N: REASON"; file readers
// put the file's name in front.
class RecordDamage : public Error {
 public:
  RecordDamage(uint64_t offset, const std::string& reason);
  uint64_t Offset() const { return offset_; }
  const std::string& Reason() const { return reason_; }

 private:
  uint64_t offset_;
  std::string reason_;
};

// One record as read: its type, the offset of its type byte and its payload (valid until the
// next read from the same input).
struct Record {
  uint8_t type = 0;
  uint64_t offset = 0;
  std::string_view payload;
};

// Fills buffer with up to capacity bytes; 0 means the end of the stream. Throws Error on failure.
using ByteSource = std::function<size_t(char* buffer, size_t capacity)>;

// Sequential input for ReadRecord: either bytes already in memory, or a source read in large
// blocks (records are handed out of the block, so a record costs no call to the source).
class ByteInput {
 public:
  explicit ByteInput(std::string_view bytes);
  ByteInput(ByteSource source, size_t blockSize);
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // The next n bytes, fewer only at the end of the stream; valid until the next Take.
  std::string_view Take(size_t n);
  // Bytes taken so far.
  uint64_t Position() const { return position_; }

 private:
  void Refill(size_t need);

  ByteSource source_;
  std::unique_ptr<char[]> block_;
  size_t capacity_ = 0;
  const char* data_ = nullptr;
  size_t begin_ = 0, end_ = 0;  // the unread bytes are data_[begin_, end_)
  uint64_t position_ = 0;
  bool ended_ = false;
};

// Appends one record to out: the type byte, the length as int32, the payload. Throws Error when
// the payload is longer than kMaxPayload, which no reader would take back.
void WriteRecord(std::string& out, uint8_t type, std::string_view payload);
// Reads the next record; false at the end of the stream. Throws RecordDamage when the type is 0
// (no writer makes one: it is where zero bytes replaced records), when the length is negative or
// above kMaxPayload, or when the stream ends inside the record.
bool ReadRecord(ByteInput& in, Record& record);

// Each Pack replaces payload's content with the record's payload and returns its length.
size_t PackView(const AViews& view, std::string& payload);
size_t PackVisit(const AVisits& visit, std::string& payload);  // not its hits
size_t PackHit(const AHits& hit, std::string& payload);
size_t PackCat(const ACats& cat, std::string& payload);  // not its elements
size_t PackEle(const AEles& ele, std::string& payload);
size_t PackRobots(bool leaveOut, std::string& payload);
// A record of one flag (bit 0 of an int32), as the follow record.
size_t PackFlag(bool on, std::string& payload);
size_t PackReadState(const FileReadState& state, std::string& payload);
// Measure, fold and a flags word (bit 0: compare), an int32 each.
size_t PackViewOptions(const AViews& view, std::string& payload);
size_t PackEntryFormat(int32_t entry, const LogEntryFormat& format, std::string& payload);
// The format and directive of the file's state (its other fields are in its read-state record).
size_t PackFileFormat(const FileReadState& state, std::string& payload);

// Each Unpack fills the record from a record read by ReadRecord (of any type: the caller chose
// by type) or throws RecordDamage, leaving it unchanged. Pools, when given, intern the texts.
std::string UnpackLogPath(const Record& record);  // also a further log-set entry
// The text of a record that is nothing but one text (own domain, host or agent pattern).
std::string UnpackText(const Record& record);
// Whether robots are left out.
bool UnpackRobots(const Record& record);
bool UnpackFlag(const Record& record);
size_t PackAddresses(AddressMode mode, std::string& payload);
AddressMode UnpackAddresses(const Record& record);
void UnpackView(const Record& record, AViews& view);  // sets Start, Finish, Length too
void UnpackVisit(const Record& record, AVisits& visit, TextPool* pool = nullptr);  // not Hits
std::unique_ptr<AHits> UnpackHit(const Record& record, TextPool* pool = nullptr);
void UnpackCat(const Record& record, ACats& cat);  // Name, Base, Others; Elements untouched
void UnpackEle(const Record& record, AEles& ele);
void UnpackReadState(const Record& record, FileReadState& state);
// Sets the view's Count, FoldBy and Compare. A measure or fold this program does not know (one
// of a newer program) reads as visits or no fold.
void UnpackViewOptions(const Record& record, AViews& view);
// The entry's number; `format` gets the rest.
int32_t UnpackEntryFormat(const Record& record, LogEntryFormat& format);
// Sets the format and directive of `state`.
void UnpackFileFormat(const Record& record, FileReadState& state);

}  // namespace vt
