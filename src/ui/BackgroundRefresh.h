// BackgroundRefresh: a Refresh of the window's project on a worker thread, so that the window
// keeps drawing and taking input while a big log is read.
//
// The visit tree has one owner at a time. Start() moves the project's tree (with what describes
// it, the read state of its logs) into a staging project that only the worker touches, beside a
// copy of the project's other settings; the window's project holds an empty tree meanwhile, and
// the window keeps the commands that read or change the tree from running. When the worker is
// done it says so through Ended(), delivered on the window's thread, and Finish() moves the tree
// and the read state back. Stop() asks the worker to end early: the core loader ends at the next
// line boundary it checks, and every line read so far stays.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "Project.h"

namespace vt {

class BackgroundRefresh : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundRefresh(QObject* parent = nullptr);
  // Stops a running Refresh and waits for the worker; the tree it held is dropped with it.
  ~BackgroundRefresh() override;

  // Whether the worker holds the tree: from Start() until Finish().
  bool Running() const { return thread_.joinable(); }
  // Takes the project's tree and starts reading its log on `threads` threads (see LogLoader);
  // `now` decides "today" for the counts. `addressSecret` is the secret of a project that hashes
  // addresses (read by the caller, never kept in the project); others need none.
  void Start(Project& project, const CivilTime& now, int threads = 1,
             std::string addressSecret = {});
  // Reads the project's logs again whole onto the zone's clock ("" as written) into fresh visits,
  // as ChangeTimeZone's read again does (PrepareReadAgain, which may throw before anything
  // starts), while the project keeps its tree; the window keeps the commands that read or change
  // it from running all the same. Finish() then puts the fresh visits, read state and zone in
  // place of the project's, or throws, leaving the project as it was, when the reading was
  // stopped or could not read every log in full.
  void StartReadAgain(Project& project, const std::string& zone, const CivilTime& now,
                      int threads = 1, std::string addressSecret = {});
  // Whether the worker reads the logs again (StartReadAgain) rather than what is new.
  bool ReadingAgain() const { return readingAgain_; }
  // Asks the worker to end at the next line boundary; Ended() follows soon after.
  void Stop() { stop_ = true; }
  bool Stopping() const { return stop_; }
  // Waits for the worker to end (after Stop(), within a block of the log).
  void Wait();
  // Waits for the worker, then puts the tree back into `project`. Returns the Refresh's outcome,
  // or throws what the Refresh threw (the tree, with every line read before, is back either way).
  RefreshOutcome Finish(Project& project);

  // What the worker has read so far; readable from any thread.
  uint64_t BytesDone() const { return bytesDone_; }
  uint64_t BytesTotal() const { return bytesTotal_; }
  int FilesDone() const { return filesDone_; }
  // Called on the worker after each progress report, before it reads on; set before Start(). A
  // test holds the worker here to act while a Refresh is surely under way.
  void WatchProgress(std::function<void()> watch) { watchProgress_ = std::move(watch); }

 signals:
  // Emitted from the worker when it has ended; connected as usual, it arrives queued on the
  // receiver's thread.
  void Ended();

 private:
  void Run(CivilTime now, int threads, const std::string& addressSecret);
  void Launch(const CivilTime& now, int threads, std::string addressSecret);

  Project staging_;  // the worker's: its tree and its copy of the settings
  bool readingAgain_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytesDone_{0}, bytesTotal_{0};
  std::atomic<int> filesDone_{0};
  RefreshOutcome outcome_;
  std::exception_ptr error_;
  std::function<void()> watchProgress_;
};

}  // namespace vt
