#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "net/timer.h"

namespace kesh {

// A timer that runs one parameterless action.
class TimerWrapper {
 public:
  static std::shared_ptr<TimerWrapper> Create(std::function<void()> action, std::uint32_t delay,
                                              std::uint32_t period = 0);
  void Start(TimerManager& manager) { _timer.Start(manager); }
  void Stop() { _timer.Stop(); }
  bool Started() const { return _timer.Started(); }

 private:
  std::function<void()> _action;
  Timer _timer;
};

// Delayed and periodic actions on one wheel, one pending timer per key:
// scheduling a key again replaces its pending timer. Keys are chosen by the
// owner (a client has one for keep-alive and one for reconnect).
class Scheduler {
 public:
  using Key = std::uint32_t;

  Scheduler();  // on the singleton loop's wheel
  explicit Scheduler(TimerManager& manager) : _manager(&manager) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void Invoke(Key key, std::function<void()> action, std::uint32_t delay, std::uint32_t period = 0);
  void Stop(Key key);
  // True when the key has a timer that has not finished.
  bool Pending(Key key) const;

 private:
  TimerManager* _manager;
  std::map<Key, std::shared_ptr<TimerWrapper>> _timers;
};

}  // namespace kesh
