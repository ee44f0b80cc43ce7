// ReadLogFile: one whole file read into a tree by the pieces a Refresh reads with (RegularFile,
// LogText, LogLoader), for the tests that look at reading alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Error.h"
#include "LogLoader.h"
#include "LogText.h"
#include "MemberLoad.h"
#include "RegularFile.h"

namespace vt {

// Called now and then while a file is read, with the bytes read so far and the file's size.
using LoadProgress = std::function<void(uint64_t done, uint64_t total)>;

// Reads the file at `path` up to the size it had when it was opened. Throws vt::Error with the
// message for the user when the file cannot be read, or when memory runs out ("out of memory
// while reading the log (N lines read; ...)"); the lines read before stay in the tree. A set
// `stop` flag, checked between blocks, ends the reading there.
inline LoadStats ReadLogFile(const std::string& path, B23Tree<AVisits>& tree,
                             const LoadProgress& progress = {}, int threads = 1,
                             const std::atomic<bool>* stop = nullptr) {
  std::optional<LogLoader> loader;  // outlives the reading, for the counts of a failed one
  // The lines a loader counted, also when taking the counts throws: a shard's failure is thrown
  // once, with the counts already taken.
  auto linesCounted = [&]() -> int64_t {
    if (!loader) return 0;
    try {
      return loader->Stats().read;
    } catch (const std::bad_alloc&) {
      return loader->Stats().read;
    }
  };
  try {
    RegularFile file(path);
    const uint64_t total = file.Size();
    const Compression compression = CompressionOfFile(file);
    LogText text(std::move(file), path, compression, 0, threads);
    TextReadOptions options;
    options.stop = stop;
    if (progress) options.progress = [&](uint64_t position) { progress(position, total); };
    if (compression != Compression::Plain) {
      // Member by member, as a Refresh reads it: a damaged member adds nothing.
      MemberLoadSetup setup;
      setup.threads = threads;
      setup.format = LineFormatPtr(&DefaultLineFormat(), [](const LineFormat*) {});
      std::vector<B23Tree<AVisits>> kept;
      const MemberRead read = ReadMembers(text, setup, kept, options);
      size_t visits = CountRecords(tree);
      for (B23Tree<AVisits>& file : kept) JoinInto(tree, visits, file);
      if (read.read.outOfMemory) {
        throw Error("out of memory while reading the log (" + std::to_string(read.kept.read) +
                    " lines read; nothing of this Refresh was lost)");
      }
      if (!read.read.problem.empty()) throw Error(read.read.problem);
      return read.kept;
    }
    loader.emplace(tree, threads);
    TextRead read = loader->Read(text, options);
    if (read.outOfMemory) throw std::bad_alloc();
    LoadStats stats = loader->Stats();  // every line fed is in the tree from here on
    if (!read.problem.empty()) throw Error(read.problem);
    return stats;
  } catch (const std::bad_alloc&) {
    throw Error("out of memory while reading the log (" + std::to_string(linesCounted()) +
                " lines read; nothing of this Refresh was lost)");
  }
}

}  // namespace vt
