#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kesh {

class Timer;
class TimerManager;

// One slot of a wheel level: its timers in filing order. A removed timer
// leaves an empty place, dropped when the slot next runs or cascades, so
// removal is constant time and the order of the others is kept.
struct TimerSlot {
  std::vector<Timer*> Entries;
};

// A millisecond timer filed on a TimerManager. Used on the loop thread only.
// A timer must outlive its queued time; destroying a queued timer removes it,
// and a timer must not be destroyed from inside its own handlers. Inside its
// handlers, change Arrived only through Stop.
class Timer {
 public:
  using Handler = std::function<void(Timer&)>;

  Timer() = default;
  Timer(std::uint32_t dueTime, std::uint32_t period) : DueTime(dueTime), Period(period) {}
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::int64_t Expires = 0;
  std::uint32_t DueTime = 0;
  std::uint32_t Period = 0;
  std::vector<Handler> Arrived;

  // True while queued or running ("has an entry").
  bool Started() const { return _hasEntry; }

  // On the given wheel, or on the singleton loop's wheel.
  void Start(TimerManager& manager);
  void Start();
  // Clears Arrived, then removes the timer from its wheel.
  void Stop();

 private:
  friend class TimerManager;
  TimerSlot* _slot = nullptr;  // where it is filed; none while running
  std::uint32_t _index = 0;    // its place in the slot
  bool _hasEntry = false;
  bool _running = false;
  bool _stopWhileRunning = false;
  TimerManager* _manager = nullptr;
};

// Hierarchical wheel of five levels (256, 64, 64, 64, 64 slots) counting
// milliseconds of the loop clock.
class TimerManager {
 public:
  TimerManager();
  ~TimerManager();
  TimerManager(const TimerManager&) = delete;
  TimerManager& operator=(const TimerManager&) = delete;

  void Add(Timer& timer);
  void Remove(Timer& timer);
  // Runs every tick up to and including now.
  void Update(std::int64_t now);

  // Keeps an object alive until the running timer's handlers return (at once
  // when no timer runs): a scheduler drops a wrapper this way when it is
  // stopped from inside its own handler.
  void Retire(std::shared_ptr<void> object);

  std::int64_t Jiffies() const { return _timerJiffies; }
  const Timer* RunningTimer() const { return _runningTimer; }

  // Where a timer is filed, for tests: level 1..5 and slot (0, -1 when not).
  struct Place {
    int Level;
    int Slot;
  };
  Place PlaceOf(const Timer& timer) const;

 private:
  void File(Timer& timer);
  void Cascade();
  int CascadeLevel(std::array<TimerSlot, 64>& level, int index);
  void RunTimer(Timer& timer);
  void Discard(Timer& timer);
  // Drops the first n places of a slot that has been worked through.
  void Consume(TimerSlot& slot, std::size_t n);

  std::int64_t _timerJiffies = 0;
  Timer* _runningTimer = nullptr;
  bool _deletedRunningTimer = false;
  std::array<TimerSlot, 256> _tv1;
  std::array<TimerSlot, 64> _tv2, _tv3, _tv4, _tv5;
  std::vector<std::shared_ptr<void>> _retired;
};

}  // namespace kesh
