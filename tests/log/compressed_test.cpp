// Compressed logs read as the text they hold: every format, several streams in one file, and
// damage that keeps only the sound text before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "Error.h"
#include "LogFixtures.h"
#include "LogLoader.h"
#include "LogSet.h"
#include "ReadLogFile.h"

namespace vt {
namespace {

using namespace vt::testing;

constexpr Compression kCompressed[] = {Compression::Gzip, Compression::Bzip2, Compression::Xz,
                                       Compression::Zstd};

TEST(CompressedLog, EachFormatReadsAsItsText) {
  const std::string whole = LogLines(3000);
  const std::string unterminated = LogLines(20) + "10.9.9.9 - - [01/Dec/2026:00:00:00 +0000]";
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // compressed one by one and concatenated
  } cases[] = {
      {"one stream", {whole}},
      {"two streams", {LogLines(1000), LogLines(2000, 1000)}},
      {"a line split between streams", {whole.substr(0, 12345), whole.substr(12345)}},
      {"an empty stream among others", {LogLines(10), "", LogLines(10, 10)}},
      {"no line end after the last line", {unterminated}},
  };
  TempFolder folder;
  for (Compression format : kCompressed) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(CompressionName(format)) + ": " + c.name);
      std::string text, file;
      for (const std::string& part : c.parts) {
        text += part;
        file += Compress(format, part);
      }
      ASSERT_EQ(CompressionOf(file), format);
      OwnedTree tree;
      LoadStats stats = ReadLogFile(folder.Write("log", file), tree.root);
      OwnedTree plain;
      LogLoader loader(plain.root);
      loader.Feed(text);
      EXPECT_EQ(stats.read, loader.Stats().read);
      EXPECT_EQ(stats.added, loader.Stats().added);
      EXPECT_TRUE(TreeText(tree.root) == TreeText(plain.root));
    }
  }
}

// The thread that decompresses also cuts the text into lines for the loader: lines that blocks
// of the text split must come out as the loader would cut the text in one piece.
TEST(CompressedLog, LinesThatBlocksSplitReadAsInOnePiece) {
  std::string text;
  int next = 0;
  // Whole lines up to a little before `end`.
  auto fillTo = [&](size_t end) {
    while (text.size() + 2 * LogLine(next).size() < end) text += LogLine(next++);
  };
  // A request line of `bytes` bytes, its request padded.
  auto lineOf = [&](size_t bytes) {
    std::string line = LogLine(next++);
    line.pop_back();
    line.insert(line.find(" HTTP/"), std::string(bytes - line.size(), 'q'));
    return line;
  };
  const size_t block = kLogReadBlock;
  fillTo(block - 100);
  text += lineOf(block + 40 - text.size()) + '\0' + "after a zero byte\n";
  fillTo(2 * block - 300);
  text += lineOf(2 * block - 1 - text.size()) + "\r\n";  // the CR ends a block, the LF begins one
  text += lineOf(100000) + "\n";                         // too long
  text += lineOf(kMaxLineBytes) + "\r\n\n\r";            // the longest line read, then empty lines
  text += LogLines(100, next) + "10.9.9.9 - - [01/Dec/2026:00:00:00";
  TempFolder folder;
  OwnedTree tree;
  LoadStats stats = ReadLogFile(folder.Write("log.gz", Gzip(text)), tree.root);
  OwnedTree plain;
  LogLoader loader(plain.root);
  loader.Feed(text);
  EXPECT_EQ(stats.read, loader.Stats().read);
  EXPECT_EQ(stats.added, loader.Stats().added);
  EXPECT_EQ(stats.skipped, 1);
  EXPECT_TRUE(TreeText(tree.root) == TreeText(plain.root));
}

TEST(CompressedLog, FormatIsToldByTheFirstBytesNotTheName) {
  TempFolder folder;
  const std::string text = LogLines(50);
  OwnedTree fromPlainGz, fromNamelessZst;
  EXPECT_EQ(ReadLogFile(folder.Write("plain.gz", text), fromPlainGz.root).added, 50);
  EXPECT_EQ(ReadLogFile(folder.Write("access", Zstd(text)), fromNamelessZst.root).added, 50);
  // Text that starts like a bzip2 header but is not one stays text.
  EXPECT_EQ(CompressionOf("BZh9 - - [01/Dec/2026"), Compression::Plain);
  EXPECT_EQ(CompressionOf(std::string_view("\x1f\x8b", 2)), Compression::Gzip);
  EXPECT_EQ(CompressionOf(""), Compression::Plain);
}

// Damage is named with the file and the byte where it was found. Cut data keeps the whole lines
// before the cut; a member whose check fails keeps nothing (a flipped byte may garble text for a
// while before the check finds it); garbage after the last member keeps every member before it.
TEST(CompressedLog, DamageIsNamedAndOnlySoundTextIsKept) {
  const std::string text = LogLines(6000);
  struct Case {
    Compression format;
    const char* how;
  } cases[] = {
      {Compression::Gzip, "cut"},     {Compression::Gzip, "flipped"},
      {Compression::Bzip2, "cut"},    {Compression::Xz, "flipped"},
      {Compression::Xz, "cut"},       {Compression::Zstd, "cut"},
      {Compression::Zstd, "flipped"}, {Compression::Gzip, "trailing garbage"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CompressionName(c.format)) + " " + c.how);
    std::string file = Compress(c.format, text);
    const std::string how = c.how;
    if (how == "cut") file.resize(file.size() * 2 / 3);
    if (how == "flipped") file[file.size() * 2 / 3] ^= 0x55;
    if (how == "trailing garbage") file += "garbage after the end";
    const std::string path = folder.Write("damaged.log", file);
    OwnedTree tree;
    try {
      ReadLogFile(path, tree.root);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      std::string message = e.what();
      EXPECT_EQ(message.find(Quoted(path) + " is damaged at byte "), 0u) << message;
      uint64_t offset = std::stoull(message.substr(message.find("byte ") + 5));
      EXPECT_LE(offset, file.size());
      if (how != "trailing garbage") {
        EXPECT_GE(offset, file.size() / 3) << message;
      }
    }
    std::string kept = TreeText(tree.root);
    size_t hits = 0;
    WalkInOrder(tree.root, [&](const AVisits& v) { hits += CountRecords(v.Hits); });
    if (how == "cut") {
      EXPECT_FALSE(kept.empty());
      EXPECT_TRUE(kept == TreeTextOf(LogLines(static_cast<int>(hits)))) << hits << " hits kept";
    }
    if (how == "flipped") {
      EXPECT_EQ(hits, 0u) << "text of a member whose check failed";
    }
    if (how == "trailing garbage") {
      EXPECT_EQ(hits, 6000u);
    }
  }
}

// An xz file of many blocks is decoded on several threads: the same text; damage is named with
// its byte, a cut keeps the lines before it, and a stream whose check fails keeps nothing.
TEST(CompressedLog, XzBlocksDecodedOnSeveralThreadsReadAsOnOne) {
  const std::string text = LogLines(20000);
  const std::string file = XzBlocks(text, 64 << 10);
  TempFolder folder;
  OwnedTree one;
  const LoadStats oneStats = ReadLogFile(folder.Write("blocks.xz", file), one.root);
  EXPECT_EQ(oneStats.added, 20000);
  for (int threads : {2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    OwnedTree several;
    EXPECT_EQ(ReadLogFile(folder.Write("blocks.xz", file), several.root, {}, threads).added, 20000);
    EXPECT_TRUE(TreeText(several.root) == TreeText(one.root));
    for (const char* how : {"cut", "flipped"}) {
      SCOPED_TRACE(how);
      std::string damaged = file;
      if (std::string(how) == "cut") damaged.resize(file.size() * 2 / 3);
      if (std::string(how) == "flipped") damaged[file.size() * 2 / 3] ^= 0x55;
      const std::string path = folder.Write("damaged.xz", damaged);
      OwnedTree kept;
      try {
        ReadLogFile(path, kept.root, {}, threads);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).find(Quoted(path) + " is damaged at byte "), 0u)
            << e.what();
      }
      size_t hits = 0;
      WalkInOrder(kept.root, [&](const AVisits& v) { hits += CountRecords(v.Hits); });
      if (std::string(how) == "cut") {
        EXPECT_GT(hits, 0u);
        EXPECT_TRUE(TreeText(kept.root) == TreeTextOf(LogLines(static_cast<int>(hits))));
      } else {
        EXPECT_EQ(hits, 0u) << "text of a stream whose check failed";
      }
    }
  }
}

// Of several members, those before a damaged one are kept whole and the damaged one adds
// nothing, also when a line runs from one member into the next; the message names the file,
// the byte and what was left out. A Refresh reads so on one thread and on several.
TEST(CompressedLog, ADamagedMemberAddsNothingAndTheMembersBeforeItStay) {
  const std::string text = LogLines(3000);
  const std::string first = text.substr(0, 40000);  // ends inside a line
  TempFolder folder;
  for (Compression format : kCompressed) {
    const std::string good = Compress(format, first);
    std::string second = Compress(format, text.substr(40000));
    second[second.size() / 2] ^= 0x55;
    const std::string path = folder.Write("two.log", good + second);
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(CompressionName(format)) + ", threads " + std::to_string(threads));
      OwnedTree tree;
      LogReadState state;
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      RefreshStats stats = RefreshLogSet({path}, state, tree.root, options);
      // The first member's whole lines: its last line runs on into the damaged member.
      const std::string whole = first.substr(0, first.rfind('\n') + 1);
      EXPECT_TRUE(TreeText(tree.root) == TreeTextOf(whole));
      EXPECT_EQ(stats.lines.read,
                static_cast<int64_t>(std::count(whole.begin(), whole.end(), '\n')));
      ASSERT_EQ(stats.problems.size(), 1u);
      const std::string& message = stats.problems[0];
      EXPECT_EQ(message.find(Quoted(path) + " is damaged at byte "), 0u) << message;
      EXPECT_GE(std::stoull(message.substr(message.find("byte ") + 5)), good.size()) << message;
      const size_t left = message.find(" decoded from byte ");
      if (left != std::string::npos) {
        EXPECT_EQ(message.substr(left),
                  " decoded from byte " + std::to_string(good.size()) + " on were left out");
      }
      EXPECT_TRUE(state.empty()) << "a damaged file is read again";
    }
  }
}

// A rotated set of compressed files read side by side on several threads gives what reading
// them one after another on one thread gives: the tree, each file's counts and tally (skipped
// lines by their numbers in the file), the messages and the read states; also with a damaged
// member in one file, and again after a stop part way through.
TEST(CompressedLog, FilesReadSideBySideGiveWhatOneAfterAnotherGives) {
  // Lines 0..5999 in six compressed files, oldest first, each with a bad line at a place of its
  // own; the newest lines in the plain access.log.
  TempFolder folder;
  int first = 0;
  for (int n = 6; n >= 1; --n) {
    const int count = 600 + 137 * n;
    std::string text = LogLines(count, first);
    text.insert(text.find('\n', text.size() / n) + 1, "not a log line\n");
    const Compression format = kCompressed[n % 4];
    std::string file = Compress(format, text);
    if (n == 3) {  // a second member, damaged: it adds nothing
      std::string more = Compress(format, LogLines(50, 9000));
      more[more.size() / 2] ^= 0x55;
      file += more;
    }
    folder.Write("access.log." + std::to_string(n) + (n == 3 ? "" : ".z"), file);
    first += count;
  }
  folder.Write("access.log", LogLines(500, first));

  struct Outcome {
    std::string tree;
    RefreshStats stats;
    LogReadState state;
  };
  // With `stopAThird`, a stop once a third of the bytes to read is done.
  auto refresh = [&](int threads, bool stopAThird, LogReadState state, OwnedTree& tree) {
    RefreshOptions options;
    options.threads = threads;
    options.severalThreadsFrom = 0;
    std::atomic<bool> stop{false};
    if (stopAThird) {
      options.stop = &stop;
      options.progress = [&](uint64_t done, uint64_t total, int) {
        if (done * 3 > total) stop = true;
      };
    }
    RefreshStats stats = RefreshLogSet({folder / "access.log*"}, state, tree.root, options);
    return Outcome{TreeText(tree.root), stats, state};
  };
  OwnedTree oneTree;
  const Outcome one = refresh(1, false, {}, oneTree);
  ASSERT_EQ(one.stats.files.size(), 7u);
  ASSERT_EQ(one.stats.problems.size(), 1u);  // the damaged member
  for (int threads : {2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    OwnedTree tree;
    const Outcome side = refresh(threads, false, {}, tree);
    EXPECT_TRUE(side.tree == one.tree);
    EXPECT_EQ(side.stats.lines.read, one.stats.lines.read);
    EXPECT_EQ(side.stats.lines.skipped, one.stats.lines.skipped);
    EXPECT_EQ(side.stats.filesRead, one.stats.filesRead);
    EXPECT_EQ(side.stats.problems, one.stats.problems);
    EXPECT_EQ(side.state, one.state);
    ASSERT_EQ(side.stats.files.size(), one.stats.files.size());
    for (size_t i = 0; i < one.stats.files.size(); ++i) {
      const FileSkips &a = side.stats.files[i], &b = one.stats.files[i];
      EXPECT_EQ(a.path, b.path);
      EXPECT_EQ(a.tally.lines, b.tally.lines) << a.path;
      EXPECT_EQ(a.tally.count, b.tally.count) << a.path;
      EXPECT_EQ(a.tally.firstLine, b.tally.firstLine) << a.path;
    }

    // Stopped a third of the way, then read on: the same tree as one read.
    OwnedTree parted;
    const Outcome stopped = refresh(threads, true, {}, parted);
    EXPECT_TRUE(stopped.stats.stopped);
    const Outcome rest = refresh(threads, false, stopped.state, parted);
    EXPECT_FALSE(rest.stats.stopped);
    EXPECT_TRUE(rest.tree == one.tree);
  }
}

// The messages without the byte where damage was found: on several threads xz finds it at a byte
// that depends on how far its threads had gone.
std::vector<std::string> Unplaced(std::vector<std::string> messages) {
  for (std::string& m : messages) {
    const size_t at = m.find(" is damaged at byte ");
    if (at != std::string::npos) m.erase(at + 20, m.find(':', at) - at - 20);
  }
  return messages;
}

// An xz file of several blocks read in pieces side by side, a block each, gives what reading it as
// one text on one thread gives: lines that blocks split (a CR LF pair too, a line longer than a
// block), skipped lines and their numbers, an unterminated last line; and a damaged block, which
// leaves it to a read of the whole text, tells and keeps what that read does.
TEST(CompressedLog, XzBlocksReadInPiecesGiveWhatOneTextGives) {
  std::string lines = LogLines(3000);
  for (size_t at = 1000; at < lines.size(); at += 9000)  // bad lines here and there
    lines.insert(lines.find('\n', at) + 1, "not a log line\n");
  std::string crlf;  // CR LF line ends, and CR alone
  for (int i = 0; i < 3000; ++i) {
    std::string line = LogLine(i);
    line.back() = '\r';
    crlf += line + (i % 3 ? "\n" : "");
  }
  std::string longLines = LogLines(200);  // lines longer than a block, some beyond the limit
  longLines.insert(longLines.find('\n', 5000) + 1, std::string(kMaxLineBytes + 10, 'x') + "\n");
  longLines.insert(longLines.find('\n', 9000) + 1,
                   LogLine(7).substr(0, 40) + std::string(3000, 'y') + "\n");
  struct Case {
    const char* name;
    std::string text;
    uint64_t blockBytes;
    bool damaged;
  } cases[] = {
      {"lines that blocks split", lines, 7777, false},
      {"CR LF and CR line ends", crlf, 4099, false},
      {"lines longer than a block", longLines, 1000, false},
      {"an unterminated last line", lines + LogLine(5000).substr(0, 50), 6000, false},
      {"a damaged block", lines, 7777, true},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = XzBlocks(c.text, c.blockBytes);
    if (c.damaged) file[file.size() / 2] ^= 0x55;
    const std::string path = folder.Write("blocks.xz", file);
    auto refresh = [&](int threads, bool inPieces, OwnedTree& tree, LogReadState& state) {
      RefreshOptions options;
      options.threads = threads;
      options.severalThreadsFrom = 0;
      options.xzPiecesFrom = inPieces ? 0 : UINT64_MAX;
      return RefreshLogSet({path}, state, tree.root, options);
    };
    OwnedTree oneTree;
    LogReadState oneState;
    const RefreshStats first = refresh(1, false, oneTree, oneState);
    EXPECT_EQ(first.problems.size(), c.damaged ? 1u : 0u);
    for (int threads : {2, 5}) {
      // Against the same threads reading it as one text (the tallies of a damaged file's lines
      // left out differ with the threads), and the tree and state of one thread.
      SCOPED_TRACE("threads " + std::to_string(threads));
      OwnedTree tree, oneText;
      LogReadState state, oneTextState;
      const RefreshStats pieces = refresh(threads, true, tree, state);
      const RefreshStats one = refresh(threads, false, oneText, oneTextState);
      EXPECT_TRUE(TreeText(tree.root) == TreeText(oneTree.root));
      EXPECT_TRUE(TreeText(oneText.root) == TreeText(oneTree.root));
      EXPECT_EQ(oneTextState, oneState);
      EXPECT_EQ(pieces.lines.read, first.lines.read);
      EXPECT_EQ(pieces.lines.read, one.lines.read);
      EXPECT_EQ(pieces.lines.skipped, one.lines.skipped);
      EXPECT_EQ(Unplaced(pieces.problems), Unplaced(one.problems));
      EXPECT_EQ(state, oneState);
      ASSERT_EQ(pieces.files.size(), 1u);
      EXPECT_EQ(pieces.files[0].tally.lines, one.files[0].tally.lines);
      EXPECT_EQ(pieces.files[0].tally.count, one.files[0].tally.count);
      EXPECT_EQ(pieces.files[0].tally.firstLine, one.files[0].tally.firstLine);
    }
  }
}

TEST(CompressedLog, ZstdLongWindowsAreReadAndTooLargeOnesRefusedAsSuch) {
  const std::string text = LogLines(300);
  TempFolder folder;
  OwnedTree tree;
  EXPECT_EQ(ReadLogFile(folder.Write("long.zst", ZstdLong(text, 28)), tree.root).added, 300);

  // A frame header asking for a 4 GiB window: beyond what the format's tools write.
  std::string huge = ZstdLong(text, 20);
  ASSERT_EQ(static_cast<uint8_t>(huge[4]) & 0x20, 0) << "has a window descriptor";
  huge[5] = static_cast<char>((32 - 10) << 3);
  const std::string path = folder.Write("huge.zst", huge);
  OwnedTree none;
  try {
    ReadLogFile(path, none.root);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              Quoted(path) + " cannot be read: its zstd window is larger than 2048 MiB");
  }
}

// Zero bytes after the last gzip member are padding, as gzip takes them; other bytes after them
// are damage still.
TEST(CompressedLog, ZeroPaddingAfterTheLastGzipMemberIsNoDamage) {
  TempFolder folder;
  const std::string members = Gzip(LogLines(100)) + Gzip(LogLines(50, 100));
  OwnedTree padded;
  EXPECT_EQ(ReadLogFile(folder.Write("padded.gz", members + std::string(300000, '\0')), padded.root)
                .added,
            150);
  OwnedTree garbage;
  EXPECT_THROW(
      ReadLogFile(folder.Write("garbage.gz", members + std::string(10, '\0') + "x"), garbage.root),
      Error);
}

}  // namespace
}  // namespace vt
