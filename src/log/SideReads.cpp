#include "SideReads.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "Error.h"
#include "VisitMerge.h"

namespace vt {

SideReads::SideReads(int running, int waiting) : running_(running), waiting_(waiting) {}

SideReads::~SideReads() {
  Stop();
  for (auto& [id, job] : jobs_) {
    if (job->thread.joinable()) job->thread.join();
  }
}

bool SideReads::Room() {
  std::lock_guard hold(lock_);
  return busy_ < running_ && jobs_.size() < static_cast<size_t>(running_ + waiting_);
}

size_t SideReads::Start(std::unique_ptr<LogText>& text, const MemberLoadSetup& setup, uint64_t from,
                        size_t group) {
  auto job = std::make_unique<Job>();
  job->setup = setup;
  job->setup.threads = 1;
  job->options.stop = &quit_;
  Job* j = job.get();
  job->options.progress = [this, j, from](uint64_t position) {
    j->position.store(position - from, std::memory_order_relaxed);
    {
      std::lock_guard hold(lock_);
      ++events_;
    }
    changed_.notify_all();
  };
  const size_t id = next_;
  job->id = id;
  job->group = group;
  job->kept.reserve(1);
  {
    // Room on the pile for every read, made now: a read that ends must not fail to put its
    // visits there.
    std::lock_guard hold(lock_);
    Heap& heap = heaps_[group];
    heap.runs.reserve(id + 2);  // a merge that runs out of memory puts two back
    heap.lost.reserve(id + 1);
  }
  auto [at, fresh] = jobs_.emplace(id, std::move(job));
  (void)fresh;
  j->read.text = std::move(text);
  {
    std::lock_guard hold(lock_);
    ++busy_;
  }
  try {
    j->thread = std::thread([this, j] { Run(*j); });
  } catch (...) {
    {
      std::lock_guard hold(lock_);
      --busy_;
    }
    text = std::move(j->read.text);
    jobs_.erase(at);
    throw;
  }
  ++next_;
  return id;
}

void SideReads::Run(Job& job) {
  MemberRead& out = job.read.members;
  try {
    out = ReadMembers(*job.read.text, job.setup, job.kept, job.options);
  } catch (const std::bad_alloc&) {
    out.read.outOfMemory = true;
  } catch (const std::exception& e) {
    // A thread of its own that could not start: the file is read again by the next Refresh.
    out.read.problem = Quoted(job.read.text->Path()) + " could not be read: " + e.what();
  } catch (...) {
    out.read.problem = Quoted(job.read.text->Path()) + " could not be read";
  }
  PutOnPile(job);
  {
    std::lock_guard hold(lock_);
    job.ended = true;
    --busy_;
    ++events_;
  }
  changed_.notify_all();
}

// Joins the read's tree with one on the pile, the smaller into the larger, and that with the next,
// until the pile is empty (or the reads stop); then leaves what it holds there.
void SideReads::PutOnPile(Job& job) {
  if (job.kept.empty() || job.kept.front().empty()) return;
  Heap* found;
  {
    std::lock_guard hold(lock_);
    found = &heaps_.at(job.group);  // made by Start: finding it allocates nothing
  }
  Heap& heap = *found;
  Merged mine;
  try {
    mine.reads.push_back(job.id);
    mine.visits = RunOfTree(job.kept.front());
  } catch (const std::bad_alloc&) {
    std::lock_guard hold(lock_);
    heap.lost.push_back(job.id);
    return;
  }
  for (;;) {
    Merged other;
    {
      std::lock_guard hold(lock_);
      if (heap.runs.empty() || quit_.load(std::memory_order_relaxed)) {
        heap.runs.push_back(std::move(mine));
        return;
      }
      other = std::move(heap.runs.back());
      heap.runs.pop_back();
    }
    try {
      mine.reads.reserve(mine.reads.size() + other.reads.size());
      mine.visits = MergeRuns(mine.visits, other.visits);
      mine.reads.insert(mine.reads.end(), other.reads.begin(), other.reads.end());
    } catch (const std::bad_alloc&) {
      std::lock_guard hold(lock_);
      if (mine.visits.empty()) {
        // Memory ran out joining two visits, and both runs went: their files are read again.
        heap.lost.insert(heap.lost.end(), mine.reads.begin(), mine.reads.end());
        heap.lost.insert(heap.lost.end(), other.reads.begin(), other.reads.end());
        return;
      }
      // Neither run was touched: both go back, for the caller to join (there is room for them).
      heap.runs.push_back(std::move(mine));
      heap.runs.push_back(std::move(other));
      return;
    }
  }
}

SideReads::Read SideReads::Take(size_t id, const std::function<void()>& waiting) {
  auto at = jobs_.find(id);
  Job& job = *at->second;
  std::unique_lock hold(lock_);
  for (;;) {
    if (job.ended) break;
    const uint64_t seen = events_;
    changed_.wait(hold, [&] { return events_ != seen; });
    hold.unlock();
    if (waiting) waiting();
    hold.lock();
  }
  hold.unlock();
  if (job.thread.joinable()) job.thread.join();
  Read read = std::move(job.read);
  jobs_.erase(at);
  return read;
}

uint64_t SideReads::Position() {
  uint64_t sum = 0;
  for (auto& [id, job] : jobs_) sum += job->position.load(std::memory_order_relaxed);
  return sum;
}

SideReads::Pile SideReads::TakePile(size_t group) {
  const bool untaken = std::any_of(jobs_.begin(), jobs_.end(),
                                   [&](const auto& job) { return job.second->group == group; });
  if (untaken) {
    Stop();
    for (auto& [id, job] : jobs_) {
      if (job->thread.joinable()) job->thread.join();
    }
  }
  Heap heap;
  {
    std::lock_guard hold(lock_);
    auto at = heaps_.find(group);
    if (at == heaps_.end()) return {};
    heap = std::move(at->second);
    heaps_.erase(at);
  }
  Pile pile;
  pile.lost = std::move(heap.lost);
  try {
    pile.trees.reserve(heap.runs.size());  // so that a tree made is never lost to its push
  } catch (const std::bad_alloc&) {
    for (Merged& run : heap.runs)
      pile.lost.insert(pile.lost.end(), run.reads.begin(), run.reads.end());
    return pile;
  }
  for (Merged& run : heap.runs) {
    const bool notTaken = std::any_of(run.reads.begin(), run.reads.end(),
                                      [&](size_t id) { return jobs_.count(id) > 0; });
    try {
      if (notTaken) throw std::bad_alloc();  // its visits are not to join
      pile.trees.push_back({TreeOfRun(run.visits), std::move(run.reads)});
    } catch (const std::bad_alloc&) {
      pile.lost.insert(pile.lost.end(), run.reads.begin(), run.reads.end());
    }
  }
  return pile;
}

void SideReads::Stop() {
  quit_.store(true, std::memory_order_relaxed);
}

}  // namespace vt
