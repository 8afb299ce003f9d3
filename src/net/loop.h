#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "net/blocking_collection.h"
#include "net/clock.h"
#include "net/timer.h"

namespace kesh {

class IJob {
 public:
  virtual ~IJob() = default;
  virtual void Do() = 0;
};

struct Job final : IJob {
  Job() = default;
  explicit Job(std::function<void()> procedure) : Procedure(std::move(procedure)) {}
  std::function<void()> Procedure;
  void Do() override {
    if (Procedure) Procedure();
  }
};

// The network loop: one thread runs the timer wheel and the job queue in
// passes of Period milliseconds. Any thread hands it work with Enqueue.
class Loop {
 public:
  explicit Loop(std::shared_ptr<const IClock> clock = SteadyClock::Shared());
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The process-wide loop, made on first use.
  static Loop& Ins();

  void Enqueue(std::function<void()> action);
  void Perform(std::function<void()> action) { Enqueue(std::move(action)); }

  // Runs passes until stopped, then drains the jobs still arriving.
  void Run();
  // Ends the passes after the current one; never undone.
  void Stop() { _quit.store(true, std::memory_order_release); }
  bool Stopped() const { return _quit.load(std::memory_order_acquire); }
  // True on the thread inside Run.
  bool InLoopThread() const { return _thread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

  // For tests that pump the loop by hand on their own thread: run the wheel
  // up to the clock's time, and run the queued jobs without waiting.
  void Tick() { TimerMgr.Update(_watch.ElapsedMilliseconds()); }
  int RunPending();

  // Loop clock: milliseconds since Run started (or since construction for a
  // loop pumped by hand).
  std::int64_t Now() const { return _watch.ElapsedMilliseconds(); }
  const std::shared_ptr<const IClock>& Clock() const { return _watch.Clock(); }

  TimerManager TimerMgr;
  int Period = 10;

 private:
  void RunJob(Job& job);

  std::atomic<bool> _quit{false};
  std::atomic<std::thread::id> _thread{};
  Stopwatch _watch;
  BlockingCollection<Job> _workingQueue;
};

}  // namespace kesh
