#include "SideReads.h"

#include <exception>
#include <new>
#include <utility>

#include "Error.h"

namespace vt {

SideReads::SideReads(int running, int waiting) : running_(running), waiting_(waiting) {}

SideReads::~SideReads() {
  Stop();
  for (auto& [id, job] : jobs_) job->thread.join();
}

bool SideReads::Room() {
  std::lock_guard hold(lock_);
  return busy_ < running_ && jobs_.size() < static_cast<size_t>(running_ + waiting_);
}

size_t SideReads::Start(std::unique_ptr<LogText>& text, const MemberLoadSetup& setup) {
  auto job = std::make_unique<Job>();
  job->setup = setup;
  job->setup.threads = 1;
  job->options.stop = &quit_;
  Job* j = job.get();
  job->options.progress = [this, j](uint64_t position) {
    j->position.store(position, std::memory_order_relaxed);
    {
      std::lock_guard hold(lock_);
      ++events_;
    }
    changed_.notify_all();
  };
  const size_t id = next_;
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
    out = ReadMembers(*job.read.text, job.setup, job.read.kept, job.options);
  } catch (const std::bad_alloc&) {
    out.read.outOfMemory = true;
  } catch (const std::exception& e) {
    // A thread of its own that could not start: the file is read again by the next Refresh.
    out.read.problem = Quoted(job.read.text->Path()) + " could not be read: " + e.what();
  } catch (...) {
    out.read.problem = Quoted(job.read.text->Path()) + " could not be read";
  }
  {
    std::lock_guard hold(lock_);
    job.ended = true;
    --busy_;
    ++events_;
  }
  changed_.notify_all();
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
  job.thread.join();
  Read read = std::move(job.read);
  jobs_.erase(at);
  return read;
}

uint64_t SideReads::Position() {
  uint64_t sum = 0;
  for (auto& [id, job] : jobs_) sum += job->position.load(std::memory_order_relaxed);
  return sum;
}

void SideReads::Stop() {
  quit_.store(true, std::memory_order_relaxed);
}

}  // namespace vt
