#include "net/loop.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <exception>

#include "net/log.h"

namespace kesh {

namespace {

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& error) {
    Logger::Ins()->Fatal("{0} : {1}", error.what(), ErrorTrace(error));
  } catch (...) {
    Logger::Ins()->Fatal("{0} : {1}", "unknown error", "");
  }
}

}  // namespace

Loop::Loop(std::shared_ptr<const IClock> clock) : _work(boost::asio::make_work_guard(_io)), _watch(std::move(clock)) {
  _watch.Start();
}

Loop& Loop::Ins() {
  static Loop loop;
  return loop;
}

void Loop::Enqueue(std::function<void()> action) {
  _workingQueue.Add(Job(std::move(action)));
  // The loop announced its wait before its last look at the queue, so
  // either it sees this job or this sees it parked and wakes it.
  if (_parked.exchange(false, std::memory_order_seq_cst)) boost::asio::post(_io, [] {});
}

void Loop::Stop() {
  _quit.store(true, std::memory_order_release);
  if (_parked.exchange(false, std::memory_order_seq_cst)) boost::asio::post(_io, [] {});
}

std::optional<Job> Loop::Next() {
  if (_taken.empty()) _workingQueue.TakeAll(_taken);
  if (_taken.empty()) return std::nullopt;
  Job job = std::move(_taken.front());
  _taken.pop_front();
  return job;
}

void Loop::RunJob(Job& job) {
  Guarded([&] { job.Do(); });
}

std::optional<Job> Loop::Wait(std::int64_t ms) {
  using clock = std::chrono::steady_clock;
  // Socket completions run one at a time, each followed by a look at the
  // queue: the jobs a completion posts (a close notice) run before the next
  // completion, as they would with one queue. A flood of jobs still lets a
  // completion through every few jobs.
  if (++_jobsSincePoll < kJobsPerPoll) {
    if (auto job = Next()) return job;
  }
  _jobsSincePoll = 0;
  Guarded([&] { _io.poll_one(); });
  if (auto job = Next()) return job;
  const auto until = clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    _parked.store(true, std::memory_order_seq_cst);
    if (auto job = Next()) {
      _parked.store(false, std::memory_order_relaxed);
      return job;
    }
    const auto left = until - clock::now();
    if (left <= clock::duration::zero()) {
      _parked.store(false, std::memory_order_relaxed);
      return std::nullopt;
    }
    // Ends after one socket completion, or at the wake of an Enqueue.
    Guarded([&] { _io.run_one_for(left); });
    _parked.store(false, std::memory_order_relaxed);
    if (auto job = Next()) return job;
    if (!_draining && Stopped()) return std::nullopt;  // woken by Stop: end the pass
  }
}

void Loop::Run() {
  using clock = std::chrono::steady_clock;
  _thread.store(std::this_thread::get_id(), std::memory_order_release);
  _watch.Start();
  const auto period = std::chrono::milliseconds(Period);
  while (!Stopped()) {
    TimerMgr.Update(_watch.ElapsedMilliseconds());
    Guarded([&] { _io.poll_one(); });
    // The pass is paced in real time, whatever clock the wheel follows.
    const auto t0 = clock::now();
    while (!Stopped()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(period - (clock::now() - t0)).count();
      auto job = Wait(left < 0 ? 0 : left);
      if (!job) break;
      RunJob(*job);
      if (clock::now() - t0 >= period) break;
    }
  }
  _draining = true;
  while (auto job = Wait(10 * Period)) RunJob(*job);
  _draining = false;
  _thread.store(std::thread::id{}, std::memory_order_release);
}

int Loop::RunPending() {
  // What it runs is the loop's work: this is the loop thread meanwhile.
  const bool mark = !Running();
  if (mark) _thread.store(std::this_thread::get_id(), std::memory_order_release);
  int count = 0;
  while (true) {
    if (auto job = Next()) {
      RunJob(*job);
      ++count;
      continue;
    }
    std::size_t ran = 0;
    Guarded([&] { ran = _io.poll_one(); });
    if (ran == 0) break;
  }
  if (mark) _thread.store(std::thread::id{}, std::memory_order_release);
  return count;
}

}  // namespace kesh
