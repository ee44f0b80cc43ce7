/*
 * Runs RefreshLog on a std::thread against staging_ and hands the result over at a join. Start and
 * StartReadAgain fill staging_ in different ways, then share Launch and Run; Finish uses
 * readingAgain_ to pick the matching way back. The counters and stop_ are atomic because both
 * threads use them during a run, while outcome_ and error_ are plain and may be read only after
 * Wait().
 */
#include "BackgroundRefresh.h"

#include <utility>

#include "ProjectZone.h"

namespace vt {
namespace {

// The worker's copy of the settings, and the tree it reads into; the read state goes with the
// tree it describes.
void TakeOver(Project& from, Project& to) {
  to.Settings() = from.Settings();
  from.ReadState.clear();
  // Cleared before the swap, so the project receives an empty tree and not visits left in staging.
  to.VisitTree.Clear();
  to.VisitTree.swap(from.VisitTree);
}

// The tree back, with what describes it; the worker's other settings are its own.
void GiveBack(Project& from, Project& to) {
  to.VisitTree.Clear();
  to.VisitTree.swap(from.VisitTree);
  to.ReadState = std::move(from.ReadState);
  from.ReadState.clear();
}

}  // namespace

BackgroundRefresh::BackgroundRefresh(QObject* parent) : QObject(parent) {}

BackgroundRefresh::~BackgroundRefresh() {
  // Without Stop() the wait would last until the whole log is read; without the join, destroying a
  // joinable std::thread ends the program.
  Stop();
  Wait();
}

void BackgroundRefresh::Start(Project& project, const CivilTime& now, int threads,
                              std::string addressSecret) {
  // An earlier run must have been through Finish() by now, since TakeOver clears the tree staging_
  // holds.
  Wait();
  TakeOver(project, staging_);
  readingAgain_ = false;
  Launch(now, threads, std::move(addressSecret));
}

void BackgroundRefresh::StartReadAgain(Project& project, const std::string& zone,
                                       const CivilTime& now, int threads,
                                       std::string addressSecret) {
  Wait();
  PrepareReadAgain(project, zone, staging_);
  readingAgain_ = true;
  Launch(now, threads, std::move(addressSecret));
}

void BackgroundRefresh::Launch(const CivilTime& now, int threads, std::string addressSecret) {
  // Reset before the thread exists; a stop_ left true would end the new run early.
  stop_ = false;
  bytesDone_ = bytesTotal_ = 0;
  filesDone_ = 0;
  outcome_ = {};
  error_ = nullptr;
  thread_ = std::thread(
      [this, now, threads, secret = std::move(addressSecret)] { Run(now, threads, secret); });
}

void BackgroundRefresh::Run(CivilTime now, int threads, const std::string& addressSecret) {
  try {
    RefreshOptions options;
    options.stop = &stop_;
    options.threads = threads;
    options.addresses.secret = addressSecret;
    options.progress = [this](uint64_t done, uint64_t total, int files) {
      bytesDone_ = done;
      bytesTotal_ = total;
      filesDone_ = files;
      if (watchProgress_) watchProgress_();
    };
    outcome_ = RefreshLog(staging_, now, options);
  } catch (...) {
    error_ = std::current_exception();
  }
  // Comes after outcome_ or error_ is set, on success and failure alike.
  emit Ended();
}

void BackgroundRefresh::Wait() {
  if (thread_.joinable()) thread_.join();
}

RefreshOutcome BackgroundRefresh::Finish(Project& project) {
  Wait();
  // The flag is reset before anything below can throw.
  if (std::exchange(readingAgain_, false)) {
    if (error_) {
      staging_.VisitTree.Clear();
      std::rethrow_exception(std::exchange(error_, nullptr));
    }
    TakeReadAgain(project, staging_, outcome_);
    return outcome_;
  }
  GiveBack(staging_, project);
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return outcome_;
}

}  // namespace vt
