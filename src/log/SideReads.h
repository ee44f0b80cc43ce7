// SideReads: the compressed files of a set read side by side. A file's decompression runs on one
// thread and is most of the work of reading it, so a set of several (rotated logs, access.log.N.gz)
// read one file after another leaves the load's threads waiting. Here each file is read on a
// thread of its own (its text decompressed and cut into lines on one more, see TextBlocks), into
// trees of its own member by member (see MemberLoad.h), several files at once.
//
// What the caller gets back is what reading each file alone gives: its lines' counts and tally
// (first line numbers are of the file), its kept visits as one tree. Taken in the order the
// reads were started and joined as MemberLoad joins members, they leave the tree that reading
// the files one after another leaves: visits depend only on the set of lines read.
//
// Every read checks a stop flag of its own between blocks (Stop, and the destructor, set it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AVisits.h"
#include "B23Tree.h"
#include "LogText.h"
#include "MemberLoad.h"

namespace vt {

class SideReads {
 public:
  struct Read {
    std::unique_ptr<LogText> text;  // the file's, given back
    MemberRead members;
    std::vector<B23Tree<AVisits>> kept;  // the visits of the members kept: none or one tree
  };

  // At most `running` reads at once, and `waiting` more read and not taken yet (each holds its
  // file open and its visits).
  SideReads(int running, int waiting);
  // Stops the reads still going and waits for their threads.
  ~SideReads();
  SideReads(const SideReads&) = delete;
  SideReads& operator=(const SideReads&) = delete;

  // Whether another read may start now.
  bool Room();
  // Starts reading `text` to its end on a thread of its own, its members' lines loaded on one
  // thread (setup.threads is not used); returns the read's number. When no thread can start
  // (std::system_error, std::bad_alloc), throws and gives `text` back.
  size_t Start(std::unique_ptr<LogText>& text, const MemberLoadSetup& setup);
  // Waits for read `id` and hands it out. Meanwhile calls `waiting` after each block any read
  // goes through and after each read's end, without a lock held: it may start more reads, and
  // call Stop and Position.
  Read Take(size_t id, const std::function<void()>& waiting);
  // The bytes of their files (LogText::FilePosition) that the reads not taken yet went through.
  uint64_t Position();
  // Every read still going ends at its next block, as stopped.
  void Stop();

 private:
  struct Job {
    Read read;
    MemberLoadSetup setup;
    TextReadOptions options;
    std::atomic<uint64_t> position{0};
    bool ended = false;  // guarded by lock_
    std::thread thread;
  };
  void Run(Job& job);

  const int running_, waiting_;
  std::atomic<bool> quit_{false};  // the reads' stop flag
  std::mutex lock_;
  std::condition_variable changed_;  // a read went through a block, or ended
  uint64_t events_ = 0;              // guarded by lock_: counts those
  int busy_ = 0;                     // guarded by lock_: reads not ended
  size_t next_ = 0;
  std::map<size_t, std::unique_ptr<Job>> jobs_;  // not taken yet; only the caller's thread
};

}  // namespace vt
