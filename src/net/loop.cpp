#include "net/loop.h"

#include <exception>

#include "net/log.h"

namespace kesh {

Loop::Loop(std::shared_ptr<const IClock> clock) : _watch(std::move(clock)) { _watch.Start(); }

Loop& Loop::Ins() {
  static Loop loop;
  return loop;
}

void Loop::Enqueue(std::function<void()> action) { _workingQueue.Add(Job(std::move(action))); }

void Loop::RunJob(Job& job) {
  try {
    job.Do();
  } catch (const std::exception& error) {
    Logger::Ins()->Fatal("{0} : {1}", error.what(), ErrorTrace(error));
  } catch (...) {
    Logger::Ins()->Fatal("{0} : {1}", "unknown error", "");
  }
}

void Loop::Run() {
  _thread.store(std::this_thread::get_id(), std::memory_order_release);
  _watch.Start();
  while (!Stopped()) {
    TimerMgr.Update(_watch.ElapsedMilliseconds());
    const std::int64_t t0 = _watch.ElapsedMilliseconds();
    while (true) {
      auto job = _workingQueue.TryTake(Period);
      if (!job) break;
      RunJob(*job);
      if (_watch.ElapsedMilliseconds() - t0 >= Period) break;
    }
  }
  while (auto job = _workingQueue.TryTake(10 * Period)) RunJob(*job);
  _thread.store(std::thread::id{}, std::memory_order_release);
}

int Loop::RunPending() {
  int count = 0;
  while (auto job = _workingQueue.Take()) {
    RunJob(*job);
    ++count;
  }
  return count;
}

}  // namespace kesh
