// SideReads: the compressed files of a set read side by side (and plain files with them). A file's
// decompression runs on one thread and is most of the work of reading it, so a set of several
// (rotated logs, access.log.N.gz) read one file after another leaves the load's threads waiting.
// Here each file is read on a thread of its own (its text decompressed and cut into lines on one
// more, see TextBlocks), into trees of its own member by member (see MemberLoad.h), several files
// at once.
//
// What the caller gets back of each read is what reading the file alone gives: its lines' counts
// and tally (first line numbers are of the file). The visits of the members kept go onto a pile,
// where each read that ends merges its visits with those there (MergeRuns) before it ends, so
// that joining them is shared out too; the pile's trees joined leave the tree that reading the
// files one after another leaves: visits depend only on the set of lines read.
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
#include "VisitMerge.h"

namespace vt {

class SideReads {
 public:
  struct Read {
    std::unique_ptr<LogText> text;  // the file's, given back
    MemberRead members;             // its visits are on the pile
  };
  // The visits of the reads whose numbers `reads` holds, as one tree.
  struct Piled {
    B23Tree<AVisits> tree;
    std::vector<size_t> reads;
  };
  struct Pile {
    std::vector<Piled> trees;
    // Reads whose visits are not on the pile: a join that ran out of memory lost them.
    std::vector<size_t> lost;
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
  // thread (setup.threads is not used); returns the read's number, the next of 0, 1, 2... When no
  // thread can start (std::system_error, std::bad_alloc), throws and gives `text` back.
  // The text starts at byte `from` of its file (plain text read on from there). Its visits go
  // on the pile of `group`: reads of one group join only each other's trees.
  size_t Start(std::unique_ptr<LogText>& text, const MemberLoadSetup& setup, uint64_t from = 0,
               size_t group = 0);
  // Whether read `id` (one started) was taken.
  bool Taken(size_t id) const { return jobs_.count(id) == 0; }
  // The reads started so far: their numbers are 0 .. Started() - 1.
  size_t Started() const { return next_; }
  // Waits for read `id` and hands it out. Meanwhile calls `waiting` after each block any read
  // goes through and after each read's end, without a lock held: it may start more reads, and
  // call Stop and Position.
  Read Take(size_t id, const std::function<void()>& waiting);
  // The bytes of their files that the reads not taken yet went through (from where they started).
  uint64_t Position();
  // Every read still going ends at its next block, as stopped.
  void Stop();
  // The pile of `group`, once every read of it was taken. (A read not taken would have put
  // visits on it that its caller does not know of: it is stopped, and the trees it joined are
  // lost.)
  Pile TakePile(size_t group = 0);

 private:
  struct Job {
    size_t id = 0;
    size_t group = 0;
    Read read;
    std::vector<B23Tree<AVisits>> kept;
    MemberLoadSetup setup;
    TextReadOptions options;
    std::atomic<uint64_t> position{0};
    bool ended = false;  // guarded by lock_
    std::thread thread;
  };
  void Run(Job& job);
  void PutOnPile(Job& job);

  const int running_, waiting_;
  std::atomic<bool> quit_{false};  // the reads' stop flag
  std::mutex lock_;
  std::condition_variable changed_;  // a read went through a block, or ended
  uint64_t events_ = 0;              // guarded by lock_: counts those
  int busy_ = 0;                     // guarded by lock_: reads not ended
  size_t next_ = 0;
  std::map<size_t, std::unique_ptr<Job>> jobs_;  // not taken yet; only the caller's thread
  // The visits of reads of one group that ended, as runs (VisitMerge.h), which merge without a
  // tree built for each merge.
  struct Merged {
    VisitRun visits;
    std::vector<size_t> reads;
  };
  struct Heap {
    std::vector<Merged> runs;
    std::vector<size_t> lost;
  };
  std::map<size_t, Heap> heaps_;  // by group, guarded by lock_; room for every read made
};

}  // namespace vt
