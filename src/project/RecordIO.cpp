/*
 * Turns views, visits, hits, categories, settings and read states into byte records and back. To
 * write, a Pack function builds a payload and WriteRecord puts the type and length in front of it.
 * To read, ReadRecord takes the frame from a ByteInput and checks it, then the caller hands the
 * Record to the Unpack function for its type. Most payloads are a fixed part, with numbers and
 * text lengths at set offsets, followed by the texts, so Pack and Unpack of a kind must agree on
 * offsets and text order. A Record only views the input's bytes and must be unpacked before the
 * next read.
 */
#include "RecordIO.h"

#include <algorithm>
#include <cstring>

namespace vt {
namespace {

// The Put functions overwrite bytes that are there already and do not grow the string, so
// StartPayload or a resize must come first.
void Put8(std::string& out, size_t at, uint8_t v) {
  out[at] = static_cast<char>(v);
}
void Put32(std::string& out, size_t at, int32_t value) {
  // Shifting the unsigned form gives the same bytes for negative values on every host, lowest byte
  // first: 258 is stored as 02 01 00 00.
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put64(std::string& out, size_t at, int64_t value) {
  auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint8_t Get8(std::string_view in, size_t at) {
  return static_cast<uint8_t>(in[at]);
}
int32_t Get32(std::string_view in, size_t at) {
  uint32_t v = 0;
  // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bytes. Nothing here checks the bounds; callers have checked the size before.
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}
int64_t Get64(std::string_view in, size_t at) {
  uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift, as shifts go up to 56.
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<uint8_t>(in[at + i])} << (8 * i);
  return static_cast<int64_t>(v);
}

// A text of the format ends at its first zero byte.
std::string_view UpToZero(std::string_view bytes) {
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  return bytes.substr(0, bytes.find('\0'));
}

// Starts a payload: the fixed part zeroed, ready for its fields and texts.
void StartPayload(std::string& payload, size_t fixed) {
  payload.assign(fixed, '\0');
}

// Appends a text and stores its length in the int32 field at lengthAt.
void PutText(std::string& payload, size_t lengthAt, std::string_view text) {
  // Texts are added at the end, so the calls must come in the order in which TextCursor takes them
  // out again.
  Put32(payload, lengthAt, static_cast<int32_t>(text.size()));
  payload.append(text);
}

// The names carry their article because they open RequireFixed's message; an unlisted type still
// reads well, as "a record needs at least".
const char* KindName(uint8_t type) {
  switch (type) {
    case kViewRecord:
      return "a view";
    case kVisitRecord:
      return "a visit";
    case kHitRecord:
      return "a hit";
    case kCatRecord:
      return "a category";
    case kEleRecord:
      return "an element";
    case kReadStateRecord:
      return "a read state";
    case kRobotsRecord:
      return "a robots";
    case kEntryFormatRecord:
      return "an entry format";
    case kFileFormatRecord:
      return "a file format";
    default:
      return "a";
  }
}

// Must run before the first Get on a payload and before a TextCursor is used, whose subtraction
// relies on the fixed part being there.
void RequireFixed(const Record& r, size_t fixed) {
  if (r.payload.size() >= fixed) return;
  throw RecordDamage(r.offset, std::string(KindName(r.type)) + " record needs at least " +
                                   std::to_string(fixed) + " bytes, this one has " +
                                   std::to_string(r.payload.size()));
}

// Hands out the texts behind the fixed part in payload order, checking each against the record.
class TextCursor {
 public:
  TextCursor(const Record& r, size_t fixed) : r_(r), at_(fixed) {}
  std::string_view Next(size_t lengthAt) {
    int32_t length = Get32(r_.payload, lengthAt);
    if (length < 0) {
      throw RecordDamage(r_.offset, "text length " + std::to_string(length) + " is negative");
    }
    // Compares with what is left instead of adding to at_, which never passes the payload's size,
    // so the subtraction cannot wrap. In a visit of 40 bytes 8 are left for texts: after a host of
    // 5, a referrer length of 4 exceeds the remaining 3 and throws.
    if (static_cast<size_t>(length) > r_.payload.size() - at_) {
      throw RecordDamage(r_.offset, "text runs past the end of its record");
    }
    std::string_view text = r_.payload.substr(at_, static_cast<size_t>(length));
    // Steps by the stored length, not by the text cut at a zero byte, so the next text is still
    // found at its place.
    at_ += static_cast<size_t>(length);
    return UpToZero(text);
  }

 private:
  const Record& r_;
  size_t at_;
};

Text MakeText(std::string_view bytes, TextPool* pool) {
  return pool ? pool->Intern(bytes) : Text(bytes);
}

}  // namespace

RecordDamage::RecordDamage(uint64_t offset, const std::string& reason)
    : Error("damaged at byte " + std::to_string(offset) + ": " + reason),
      offset_(offset),
      reason_(reason) {}

// Marked as ended from the start, so Take never calls Refill, which would need a source and a
// block. The bytes are not copied and must outlive the input.
ByteInput::ByteInput(std::string_view bytes)
    : data_(bytes.data()), end_(bytes.size()), ended_(true) {}

// The block holds at least the largest record, 5 + 1048576 bytes, so whatever ReadRecord asks for
// fits in one piece. data_ can be set from block_ because block_ is declared, and so initialized,
// before it.
ByteInput::ByteInput(ByteSource source, size_t blockSize)
    : source_(std::move(source)),
      block_(new char[std::max(blockSize, kRecordHeader + kMaxPayload)]),
      capacity_(std::max(blockSize, kRecordHeader + kMaxPayload)),
      data_(block_.get()) {}

// Views handed out by earlier Takes point into the block and are invalid after this. need must not
// exceed capacity_, or a full block would leave no room to ask the source for more.
void ByteInput::Refill(size_t need) {
  // Move the unread bytes to the front, then fill the whole free space in one call or a few.
  size_t unread = end_ - begin_;
  // The old and new places can overlap, which memcpy does not allow.
  if (begin_ != 0) std::memmove(block_.get(), block_.get() + begin_, unread);
  begin_ = 0;
  end_ = unread;
  // A source may give fewer bytes than asked for, so one call need not be enough. After it has
  // once returned 0 it is not called again.
  while (end_ - begin_ < need && !ended_) {
    size_t n = source_(block_.get() + end_, capacity_ - end_);
    if (n == 0) ended_ = true;
    end_ += n;
  }
}

std::string_view ByteInput::Take(size_t n) {
  if (end_ - begin_ < n && !ended_) Refill(n);
  size_t got = std::min(n, end_ - begin_);
  std::string_view bytes(data_ + begin_, got);
  begin_ += got;
  // Counts from the start of the stream and is untouched by Refill's moves, so ReadRecord can
  // report offsets in the file.
  position_ += got;
  return bytes;
}

void WriteRecord(std::string& out, uint8_t type, std::string_view payload) {
  // Checked before out is touched, so a refused record leaves no partial bytes behind.
  if (payload.size() > kMaxPayload) {
    throw Error("a record of " + std::to_string(payload.size()) +
                " bytes is too long to be saved (at most " + std::to_string(kMaxPayload) +
                " bytes)");
  }
  // out may hold earlier records, so the header goes to its present end. A flag record of type 9
  // that is on becomes 09 04 00 00 00 01 00 00 00.
  size_t at = out.size();
  out.resize(at + kRecordHeader);
  Put8(out, at, type);
  Put32(out, at + 1, static_cast<int32_t>(payload.size()));
  out.append(payload);
}

bool ReadRecord(ByteInput& in, Record& record) {
  // Taken before the header is read, so damage is reported at the type byte.
  uint64_t offset = in.Position();
  std::string_view head = in.Take(kRecordHeader);
  // No byte at all where a record would begin is the normal end; one to four bytes are a cut
  // header.
  if (head.empty()) return false;
  uint8_t type = Get8(head, 0);
  // No writer makes a record of type 0, but crashes leave runs of zero bytes at the end of files.
  if (type == 0) throw RecordDamage(offset, "zero bytes where a record should begin");
  // Comes after the zero test, so a tail of one to four zero bytes is reported as zeros and not as
  // a cut record.
  if (head.size() < kRecordHeader) throw RecordDamage(offset, "the file ends inside a record");
  int32_t length = Get32(head, 1);
  if (length < 0) {
    throw RecordDamage(offset, "payload length " + std::to_string(length) + " is negative");
  }
  // The negative case is gone by now, so the cast keeps the value. The limit also keeps the next
  // Take within the input's block.
  if (static_cast<size_t>(length) > kMaxPayload) {
    throw RecordDamage(offset,
                       "payload length " + std::to_string(length) + " is larger than 1 MiB");
  }
  // This Take may move the block under head, so type and length were copied out first.
  std::string_view payload = in.Take(static_cast<size_t>(length));
  if (payload.size() < static_cast<size_t>(length)) {
    throw RecordDamage(offset, "the file ends inside a record");
  }
  // Set only after every check, so a throw leaves the caller's record as it was.
  record = {type, offset, payload};
  return true;
}

size_t PackView(const AViews& v, std::string& payload) {
  // Flags take one byte and numbers four or eight with no padding, so the offsets are not aligned;
  // the last number at 43 ends the fixed part at 47.
  StartPayload(payload, kViewFixed);
  Put8(payload, 0, v.UseTime ? 1 : 0);
  Put32(payload, 1, v.Grouping);
  Put8(payload, 5, v.Relative ? 1 : 0);
  Put32(payload, 6, v.StartR);
  Put32(payload, 10, v.FinishR);
  Put32(payload, 14, v.PeriodR);
  Put64(payload, 18, v.StartA.Seconds());
  Put64(payload, 26, v.FinishA.Seconds());
  Put8(payload, 34, v.UseCat ? 1 : 0);
  Put32(payload, 35, v.Category);
  Put32(payload, 39, v.WhichEles);
  Put32(payload, 43, v.HowMany);
  // The name has no length field: it runs to the end of the record, so a name of 4 bytes makes a
  // payload of 51. No further text could follow it.
  payload.append(UpToZero(v.Name));
  return payload.size();
}

size_t PackVisit(const AVisits& v, std::string& payload) {
  StartPayload(payload, kVisitFixed);
  Put64(payload, 0, v.FirstTime.Seconds());
  Put64(payload, 8, v.LastTime.Seconds());
  // The four lengths fill bytes 16 to 31, and the texts follow from 32 in the same order. They are
  // not cut at a zero byte, as a Text holds none.
  PutText(payload, 16, v.Host.view());
  PutText(payload, 20, v.Referrer.view());
  PutText(payload, 24, v.Agent.view());
  PutText(payload, 28, v.Agent2.view());
  return payload.size();
}

size_t PackHit(const AHits& h, std::string& payload) {
  StartPayload(payload, kHitFixed);
  Put64(payload, 0, h.Time().Seconds());
  Put32(payload, 8, h.Status());
  Put32(payload, 12, h.Bytes());
  PutText(payload, 16, h.Request.view());
  return payload.size();
}

size_t PackCat(const ACats& c, std::string& payload) {
  StartPayload(payload, kCatFixed);
  Put32(payload, 0, c.Base);
  Put32(payload, 4, c.Others);
  // Cut before it is measured, so the stored length is that of the text a reader gets back.
  PutText(payload, 8, UpToZero(c.Name));
  return payload.size();
}

size_t PackEle(const AEles& e, std::string& payload) {
  StartPayload(payload, kEleFixed);
  Put32(payload, 0, e.Index);
  Put32(payload, 4, e.Bytes);
  PutText(payload, 8, UpToZero(e.Text));
  PutText(payload, 12, UpToZero(e.Where));
  return payload.size();
}

size_t PackFlag(bool on, std::string& payload) {
  StartPayload(payload, kFlagFixed);
  Put32(payload, 0, on ? 1 : 0);
  return payload.size();
}
size_t PackRobots(bool leaveOut, std::string& payload) {
  return PackFlag(leaveOut, payload);
}

// Format byte, file size, text read, head, tail and packed hashes, path length; the path.
size_t PackReadState(const FileReadState& s, std::string& payload) {
  StartPayload(payload, kReadStateFixed);
  Put8(payload, 0, static_cast<uint8_t>(s.compression));
  // The casts to a signed type keep the bits, so sizes and hashes with the top bit set come back
  // unchanged through the opposite casts in UnpackReadState.
  Put64(payload, 1, static_cast<int64_t>(s.fileSize));
  Put64(payload, 9, static_cast<int64_t>(s.textRead));
  Put64(payload, 17, static_cast<int64_t>(s.headHash));
  Put64(payload, 25, static_cast<int64_t>(s.tailHash));
  Put64(payload, 33, static_cast<int64_t>(s.packedHash));
  PutText(payload, 41, UpToZero(s.path));
  return payload.size();
}

// Entry number, host choice, format length; the format.
size_t PackEntryFormat(int32_t entry, const LogEntryFormat& f, std::string& payload) {
  StartPayload(payload, kEntryFormatFixed);
  Put32(payload, 0, entry);
  Put32(payload, 4, f.host == HostChoice::Forwarded ? 1 : 0);
  PutText(payload, 8, UpToZero(f.format));
  return payload.size();
}

// Format length, directive length; the format, the directive.
size_t PackFileFormat(const FileReadState& s, std::string& payload) {
  StartPayload(payload, kFileFormatFixed);
  PutText(payload, 0, UpToZero(s.format));
  PutText(payload, 4, UpToZero(s.directive));
  return payload.size();
}

std::string UnpackLogPath(const Record& r) {
  return UnpackText(r);
}

std::string UnpackText(const Record& r) {
  // The whole payload is the text, so there is no fixed part to check, and an empty payload gives
  // an empty string.
  return std::string(UpToZero(r.payload));
}

size_t PackViewOptions(const AViews& v, std::string& payload) {
  StartPayload(payload, kViewOptionsFixed);
  Put32(payload, 0, static_cast<int32_t>(v.Count));
  Put32(payload, 4, static_cast<int32_t>(v.FoldBy));
  Put32(payload, 8, v.Compare ? 1 : 0);
  return payload.size();
}

void UnpackViewOptions(const Record& r, AViews& v) {
  RequireFixed(r, kViewOptionsFixed);
  const int32_t measure = Get32(r.payload, 0), fold = Get32(r.payload, 4);
  // The range is tested on the plain number before the cast, so a negative or too large one falls
  // back instead of becoming an enum value.
  v.Count =
      measure >= 0 && measure <= kLastMeasure ? static_cast<Measure>(measure) : Measure::Visits;
  v.FoldBy = fold >= 0 && fold <= kLastFold ? static_cast<Fold>(fold) : Fold::None;
  v.Compare = (Get32(r.payload, 8) & 1) != 0;
}

bool UnpackFlag(const Record& r) {
  RequireFixed(r, kFlagFixed);
  // Only bit 0 counts: 3 reads as on, 2 as off.
  return (Get32(r.payload, 0) & 1) != 0;
}
size_t PackAddresses(AddressMode mode, std::string& payload) {
  StartPayload(payload, kFlagFixed);
  Put32(payload, 0, static_cast<int32_t>(mode));
  return payload.size();
}
AddressMode UnpackAddresses(const Record& r) {
  RequireFixed(r, kFlagFixed);
  const int32_t mode = Get32(r.payload, 0);
  if (mode < 0 || mode > kLastAddressMode) {
    throw RecordDamage(
        r.offset, "an address handling " + std::to_string(mode) + " this program does not know");
  }
  return static_cast<AddressMode>(mode);
}
bool UnpackRobots(const Record& r) {
  return UnpackFlag(r);
}

void UnpackView(const Record& r, AViews& v) {
  // The one check a view needs: every number lies within these 47 bytes, and a record of exactly
  // that size gives an empty name.
  RequireFixed(r, kViewFixed);
  std::string_view p = r.payload;
  v.UseTime = Get8(p, 0) != 0;
  v.Grouping = Get32(p, 1);
  v.Relative = Get8(p, 5) != 0;
  v.SetStartR(Get32(p, 6));
  v.SetFinishR(Get32(p, 10));
  v.PeriodR = Get32(p, 14);
  v.StartA = LogTime::FromSeconds(Get64(p, 18));
  v.FinishA = LogTime::FromSeconds(Get64(p, 26));
  v.UseCat = Get8(p, 34) != 0;
  v.Category = Get32(p, 35);
  v.WhichEles = Get32(p, 39);
  v.HowMany = Get32(p, 43);
  v.Name = UpToZero(p.substr(kViewFixed));
}

void UnpackVisit(const Record& r, AVisits& v, TextPool* pool) {
  RequireFixed(r, kVisitFixed);
  TextCursor texts(r, kVisitFixed);
  // All four texts are taken before v changes, so a bad length in the last one still leaves the
  // visit as it was. The calls follow PackVisit's order, since each text begins where the one
  // before ended.
  std::string_view host = texts.Next(16);
  std::string_view referrer = texts.Next(20);
  std::string_view agent = texts.Next(24);
  std::string_view agent2 = texts.Next(28);
  v.FirstTime = LogTime::FromSeconds(Get64(r.payload, 0));
  v.LastTime = LogTime::FromSeconds(Get64(r.payload, 8));
  v.Host = MakeText(host, pool);
  v.Referrer = MakeText(referrer, pool);
  v.Agent = MakeText(agent, pool);
  // Equal agents, though stored twice in the record, are turned into a Text once and the second is
  // assigned from the first.
  v.Agent2 = agent2 == agent ? v.Agent : MakeText(agent2, pool);
}

std::unique_ptr<AHits> UnpackHit(const Record& r, TextPool* pool) {
  RequireFixed(r, kHitFixed);
  TextCursor texts(r, kHitFixed);
  std::string_view request = texts.Next(16);
  // Make takes the request second, while the record keeps its length after the status at 8 and the
  // byte count at 12.
  return std::unique_ptr<AHits>(AHits::Make(LogTime::FromSeconds(Get64(r.payload, 0)),
                                            MakeText(request, pool), Get32(r.payload, 8),
                                            Get32(r.payload, 12)));
}

void UnpackCat(const Record& r, ACats& c) {
  RequireFixed(r, kCatFixed);
  TextCursor texts(r, kCatFixed);
  std::string_view name = texts.Next(8);
  c.Base = Get32(r.payload, 0);
  c.Others = Get32(r.payload, 4);
  c.Name = name;
}

void UnpackEle(const Record& r, AEles& e) {
  RequireFixed(r, kEleFixed);
  TextCursor texts(r, kEleFixed);
  std::string_view text = texts.Next(8);
  std::string_view where = texts.Next(12);
  // Both texts have passed their checks by here, so the element is filled whole or not at all.
  e.Index = Get32(r.payload, 0);
  e.Bytes = Get32(r.payload, 4);
  e.Text = text;
  e.Where = where;
}

// A format this program does not know stays as it is: no file matches it, so the file is read
// whole, as without a state.
void UnpackReadState(const Record& r, FileReadState& s) {
  RequireFixed(r, kReadStateFixed);
  TextCursor texts(r, kReadStateFixed);
  std::string_view path = texts.Next(41);
  s.compression = static_cast<Compression>(Get8(r.payload, 0));
  s.fileSize = static_cast<uint64_t>(Get64(r.payload, 1));
  s.textRead = static_cast<uint64_t>(Get64(r.payload, 9));
  s.headHash = static_cast<uint64_t>(Get64(r.payload, 17));
  s.tailHash = static_cast<uint64_t>(Get64(r.payload, 25));
  s.packedHash = static_cast<uint64_t>(Get64(r.payload, 33));
  s.path = path;
}

int32_t UnpackEntryFormat(const Record& r, LogEntryFormat& f) {
  RequireFixed(r, kEntryFormatFixed);
  TextCursor texts(r, kEntryFormatFixed);
  std::string_view format = texts.Next(8);
  const int32_t entry = Get32(r.payload, 0);
  // Tested before f is filled, so a negative entry number leaves the caller's format unchanged.
  if (entry < 0)
    throw RecordDamage(r.offset, "entry number " + std::to_string(entry) + " is negative");
  f.host = (Get32(r.payload, 4) & 1) != 0 ? HostChoice::Forwarded : HostChoice::Client;
  f.format = format;
  return entry;
}

void UnpackFileFormat(const Record& r, FileReadState& s) {
  RequireFixed(r, kFileFormatFixed);
  // The two lengths at 0 and 4 are the whole fixed part, so the format begins at byte 8. With
  // lengths 3 and 0 it ends at 11 and the directive is empty.
  TextCursor texts(r, kFileFormatFixed);
  std::string_view format = texts.Next(0);
  std::string_view directive = texts.Next(4);
  s.format = format;
  s.directive = directive;
}

}  // namespace vt
