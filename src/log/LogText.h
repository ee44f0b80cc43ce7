// LogText: the text of one log file, as bytes when the file is plain and as what they decompress
// to when it is compressed (told by its first bytes, see Decoder.h). TextBlocks hands the text out
// in large blocks, decompressing on a second thread a few blocks ahead of the caller, so that
// inflating and loading the lines overlap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Decoder.h"
#include "LineCutter.h"
#include "LoadTypes.h"
#include "RegularFile.h"

namespace vt {

// The compression of an opened file, by its first bytes (read without moving its position).
Compression CompressionOfFile(const RegularFile& file);

// Up to `most` bytes of the start of the file's text, read without moving its position (what
// could be decoded of damaged data; nothing of a file that cannot be read).
std::string TextHead(const RegularFile& file, Compression compression, size_t most);

// A piece of an xz file's text, for reading its blocks apart: the text that the piece decoder of
// the block at `fileOffset` makes (see MakeXzPieceDecoder).
struct XzPiece {
  uint32_t check = 0;
  uint64_t fileOffset = 0;
  bool firstBlock = false;
};

class LogText {
 public:
  // Reads the opened `file` (named `path` in messages) in `compression`. Plain text is read from
  // the byte `from` on; compressed text always from its start.
  LogText(RegularFile&& file, std::string path, Compression compression, uint64_t from = 0,
          int decoderThreads = 1);
  // The piece of the xz text of `file`; it ends as one member.
  LogText(RegularFile&& file, std::string path, const XzPiece& piece);
  ~LogText();
  LogText(const LogText&) = delete;
  LogText& operator=(const LogText&) = delete;

  Compression GetCompression() const { return compression_; }
  const std::string& Path() const { return path_; }
  const RegularFile& File() const { return file_; }
  // The bytes of the file read so far (for compressed data, those the decoder has taken).
  uint64_t FilePosition() const;

  // Fills out[0, capacity) with the next text, less only at the end of a member (see
  // MemberEnded) and at the end of the text; 0 at the end. Throws vt::Error when the file cannot
  // be read, and "\"PATH\" is damaged at byte N: REASON" when compressed data breaks off or is
  // damaged at byte N of the file.
  size_t Read(char* out, size_t capacity);

  // Compressed text comes in members (a gzip member, a bzip2 or xz stream, a zstd frame), each
  // checked at its end (CRC and size, or the format's own check). Whether the text of the last
  // Read ended a member whose check passed: a Read never goes past a member's end, and may then
  // give 0 bytes without the text having ended.
  bool MemberEnded() const { return memberEnded_; }
  // The byte of the file the member being read began at.
  uint64_t MemberStart() const { return memberStart_; }
  // Whether the failure Read threw found the member's data damaged: its text is then no real
  // data. A cut (the data ends inside a member) leaves the text before it sound.
  bool DamagedMember() const { return damagedMember_; }

 private:
  size_t Decode(char* out, size_t capacity);
  std::string Damage(uint64_t offset, const std::string& reason) const;
  // Passes over zero bytes; true when they run to the end of the file.
  bool SkipZeros();

  RegularFile file_;
  std::string path_;
  Compression compression_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<char[]> input_;
  size_t inBegin_ = 0, inEnd_ = 0;  // the undecoded input is input_[inBegin_, inEnd_)
  bool inStream_ = false;           // a stream has begun and not ended yet
  bool streamEnded_ = false;        // the decoder must restart before more input
  bool memberEnded_ = false;        // the last Read ended a member
  uint64_t memberStart_ = 0;
  bool damagedMember_ = false;
  bool oneMember_ = false;  // the text ends with its first member
  std::string failure_;     // damage found after some text was made: thrown by the next Read
};

// The text of a LogText in blocks of up to a large page.
class TextBlocks {
 public:
  struct Block {
    std::string_view bytes;     // empty at the end of the text, and may be at a member's end
    bool endsMember = false;    // the bytes end a member whose check passed (LogText::MemberEnded)
    uint64_t filePosition = 0;  // LogText::FilePosition() after this block
    // With a format to cut with: the lines that end in this block, read by it (a line that
    // begins in an earlier block among them), empty lines left out.
    const std::vector<LineFields>* lines = nullptr;
    bool EndsText() const { return bytes.empty() && !endsMember; }
  };

  // With `ahead`, a thread of its own reads `text` a few blocks ahead; it stops when this object
  // goes. With `cutWith` too, that thread also cuts the text into lines and reads them in that
  // format, work that the loader is then spared. `text` must outlive this object and is not to
  // be used by anyone else meanwhile.
  TextBlocks(LogText& text, bool ahead, LineFormatPtr cutWith = nullptr);
  ~TextBlocks();
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;

  // The next block, valid until the next call. Throws what reading the text threw, once the
  // blocks read before the failure have been handed out.
  Block Next();
  // Whether the blocks come with their lines.
  bool CutsLines() const { return reading_ != nullptr; }
  // The tally of the lines cut, and the reading as it ended, once Next has handed out the end.
  const SkipTally& Tally() const { return tally_; }
  const LineReading& Reading() const { return *reading_; }

 private:
  struct Slot {
    char* bytes = nullptr;
    std::vector<LineFields> lines;  // with a reading: the lines that end in the block
    std::string straddler;          // the first of them, when it began in the block before
    LineScratch scratch;            // the texts the format made for them
  };
  struct Filled {
    Slot* slot;
    Block block;
    std::exception_ptr failure;
  };
  void Work();
  void CutAhead(Slot& slot, std::string_view bytes);

  LogText& text_;
  bool ahead_;
  std::unique_ptr<LineReading> reading_;  // the reading thread's, when it cuts lines
  SkipTally tally_;                       // the reading thread's
  LineCutter cutter_;                     // the reading thread's
  std::vector<Slot> slots_;
  Slot* lent_ = nullptr;  // the slot of the block handed out last
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot*> free_;
  // In reading order. Each holds a slot, so room for them all is made at the start: the
  // reading thread never allocates for one (running out of memory there would end the program).
  std::vector<Filled> filled_;
  std::atomic<bool> quit_{false};  // the reading thread's stop flag
  std::thread worker_;
};

}  // namespace vt
