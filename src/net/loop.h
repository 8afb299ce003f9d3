#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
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
// The loop thread also runs the completions of the sockets made on
// Context(), so a received frame, its dispatch and the answer it sends stay
// on one thread; it waits for jobs and socket events together.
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
  void Stop();
  bool Stopped() const { return _quit.load(std::memory_order_acquire); }
  // True while a thread is inside Run.
  bool Running() const { return _thread.load(std::memory_order_acquire) != std::thread::id{}; }
  // True on the thread inside Run.
  bool InLoopThread() const { return _thread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

  // For tests that pump the loop by hand on their own thread: run the wheel
  // up to the clock's time, and run the queued jobs and ready socket
  // completions without waiting (meanwhile that thread is the loop thread).
  void Tick() { TimerMgr.Update(_watch.ElapsedMilliseconds()); }
  int RunPending();

  // Where the loop's sockets, lookups and their completions live.
  boost::asio::io_context& Context() { return _io; }

  // Loop clock: milliseconds since Run started (or since construction for a
  // loop pumped by hand).
  std::int64_t Now() const { return _watch.ElapsedMilliseconds(); }
  const std::shared_ptr<const IClock>& Clock() const { return _watch.Clock(); }

  // Declared first, so it is destroyed last: queued jobs and the wheel's
  // timers may still hold sockets made on it.
 private:
  boost::asio::io_context _io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;

 public:
  TimerManager TimerMgr;
  int Period = 10;

 private:
  void RunJob(Job& job);
  // Takes the next job, waiting at most ms for it while running the socket
  // completions that come in meanwhile.
  std::optional<Job> Wait(std::int64_t ms);
  // The oldest queued job, from the batch already taken or a new one.
  std::optional<Job> Next();

  std::atomic<bool> _quit{false};
  std::atomic<bool> _parked{false};  // the loop thread waits in the io_context
  bool _draining = false;            // loop thread: in the final drain
  static constexpr int kJobsPerPoll = 16;
  int _jobsSincePoll = 0;            // loop thread
  std::atomic<std::thread::id> _thread{};
  Stopwatch _watch;
  BlockingCollection<Job> _workingQueue;
  std::deque<Job> _taken;  // the running thread: jobs taken, not yet run
};

}  // namespace kesh
