/*
 * Queues timers by expiry tick in slot arrays and runs their handlers as the clock passes. Add
 * computes the expiry and File picks a slot; Update walks the ticks in order, pulls timers down
 * from coarser levels, runs the due slot and files periodic timers again. Slots hold bare
 * pointers, so a filed timer knows its slot and index, and removal blanks that place. Stopping a
 * timer from its own handler only sets flags, acted on once the handler returns.
 */
#include "net/timer.h"

#include <exception>

#include "net/log.h"
#include "net/loop.h"

namespace kesh {

namespace {
// Timers this many places ahead are fetched while the current one runs:
// the slots hold pointers, so the wheel can ask for them early.
constexpr std::size_t kAhead = 8;
}  // namespace

Timer::~Timer() {
  if (_hasEntry && _manager) _manager->Remove(*this);
}

void Timer::Start(TimerManager& manager) { manager.Add(*this); }
void Timer::Start() { Start(Loop::Ins().TimerMgr); }

void Timer::Stop() {
  // The running handler's own function object must not be destroyed under
  // it: the list is cleared when the handlers return.
  if (_running) {
    _stopWhileRunning = true;
  } else {
    Arrived.clear();
  }
  if (_manager) _manager->Remove(*this);
}

TimerManager::TimerManager() = default;

TimerManager::~TimerManager() {
  // Timers still filed are forgotten, so their destructors find no wheel.
  auto forget = [](auto& level) {
    for (auto& slot : level) {
      for (Timer* timer : slot.Entries) {
        if (!timer) continue;
        timer->_hasEntry = false;
        timer->_slot = nullptr;
        timer->_manager = nullptr;
      }
    }
  };
  forget(_tv1);
  forget(_tv2);
  forget(_tv3);
  forget(_tv4);
  forget(_tv5);
}

void TimerManager::Add(Timer& timer) {
  // A timer that is queued or running is left as it is, so starting it again does not restart its
  // DueTime.
  if (timer._hasEntry) return;
  timer.Expires = _timerJiffies + timer.DueTime;
  timer._hasEntry = true;
  timer._manager = this;
  File(timer);
}

// The distance to expiry picks the level; bits of the expiry itself pick the slot. With
// _timerJiffies 100 and Expires 400, d is 300 and the timer goes to _tv2[1]; the cascade at tick
// 256 files it again with d 144, into _tv1[144].
void TimerManager::File(Timer& timer) {
  const std::int64_t expires = timer.Expires;
  const std::int64_t d = expires - _timerJiffies;
  TimerSlot* slot;
  // Already overdue: the next tick to run takes it.
  if (d < 0) {
    slot = &_tv1[_timerJiffies & 255];
  } else if (d < 256) {
    slot = &_tv1[expires & 255];
  } else if (d < (1 << 14)) {
    slot = &_tv2[(expires >> 8) & 63];
  } else if (d < (1 << 20)) {
    slot = &_tv3[(expires >> 14) & 63];
  } else if (d < (1 << 26)) {
    slot = &_tv4[(expires >> 20) & 63];
  } else {
    slot = &_tv5[(expires >> 26) & 63];
  }
  timer._slot = slot;
  timer._index = static_cast<std::uint32_t>(slot->Entries.size());
  slot->Entries.push_back(&timer);
}

TimerManager::Place TimerManager::PlaceOf(const Timer& timer) const {
  const TimerSlot* slot = timer._slot;
  if (!slot) return {0, -1};
  auto find = [slot](const auto& level, int number) -> Place {
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (&level[i] == slot) return {number, static_cast<int>(i)};
    }
    return {0, -1};
  };
  for (Place p : {find(_tv1, 1), find(_tv2, 2), find(_tv3, 3), find(_tv4, 4), find(_tv5, 5)}) {
    if (p.Level) return p;
  }
  return {0, -1};
}

void TimerManager::Consume(TimerSlot& slot, std::size_t n) {
  auto& entries = slot.Entries;
  if (entries.size() == n) {
    entries.clear();
    return;
  }
  // Entries filed into this slot while it was worked through move up.
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n));
  // Moved entries need their new index, or Remove would blank another timer's place.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k]) entries[k]->_index = static_cast<std::uint32_t>(k);
  }
}

int TimerManager::CascadeLevel(std::array<TimerSlot, 64>& level, int index) {
  TimerSlot& slot = level[index];
  const std::size_t n = slot.Entries.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && slot.Entries[k + kAhead]) __builtin_prefetch(slot.Entries[k + kAhead]);
    Timer* timer = slot.Entries[k];
    if (!timer) continue;
    slot.Entries[k] = nullptr;
    File(*timer);
  }
  Consume(slot, n);
  return index;
}

// An index of 0 means that level has wrapped, so the next coarser one must hand down a slot too.
// At tick 512 _tv2 gives 2 and the work ends; at 16384 it gives 0 and _tv3 slot 1 follows.
void TimerManager::Cascade() {
  const auto j = static_cast<std::uint32_t>(_timerJiffies);
  if (CascadeLevel(_tv2, (j >> 8) & 63) != 0) return;
  if (CascadeLevel(_tv3, (j >> 14) & 63) != 0) return;
  if (CascadeLevel(_tv4, (j >> 20) & 63) != 0) return;
  CascadeLevel(_tv5, (j >> 26) & 63);
}

void TimerManager::Update(std::int64_t now) {
  while (now >= _timerJiffies) {
    const int i = static_cast<int>(_timerJiffies & 255);
    if (i == 0) Cascade();
    // Advanced before the handlers run, so a timer they add with DueTime 0 during tick 10 expires
    // at 11 and runs on the next pass, not in the slot being worked through.
    ++_timerJiffies;
    TimerSlot& slot = _tv1[i];
    // Only what was filed before the slot started runs now; a timer filed
    // into it meanwhile (a period of 255) waits for its own tick.
    const std::size_t n = slot.Entries.size();
    if (n == 0) continue;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n && slot.Entries[k + kAhead]) __builtin_prefetch(slot.Entries[k + kAhead]);
      // ...and, once a timer is near, its handlers.
      if (k + kAhead / 2 < n && slot.Entries[k + kAhead / 2]) {
        __builtin_prefetch(slot.Entries[k + kAhead / 2]->Arrived.data());
      }
      Timer* timer = slot.Entries[k];
      if (!timer) continue;  // removed by an earlier handler
      slot.Entries[k] = nullptr;
      timer->_slot = nullptr;
      _deletedRunningTimer = false;
      _runningTimer = timer;
      RunTimer(*timer);
      if (_deletedRunningTimer || timer->Period == 0) {
        Discard(*timer);
      } else {
        timer->Expires = _timerJiffies + timer->Period;
        File(*timer);
      }
      // Cleared before the retired objects go: if one owns this timer, its destructor then reaches
      // the normal path in Remove and blanks the place just filed, instead of only setting the
      // flag.
      _runningTimer = nullptr;
      if (!_retired.empty()) _retired.clear();
    }
    Consume(slot, n);
  }
  _runningTimer = nullptr;
  _deletedRunningTimer = false;
}

void TimerManager::RunTimer(Timer& timer) {
  if (timer.Arrived.empty()) return;
  timer._running = true;
  timer._stopWhileRunning = false;
  // A throwing handler ends this round: later handlers are skipped, but a periodic timer that was
  // not stopped is still filed again.
  try {
    for (std::size_t k = 0; k < timer.Arrived.size() && !timer._stopWhileRunning; ++k) {
      auto& handler = timer.Arrived[k];
      if (handler) handler(timer);
    }
  } catch (const std::exception& error) {
    Logger::Ins()->Error("Timer exception, {0} : {1}", error.what(), ErrorTrace(error));
  } catch (...) {
    Logger::Ins()->Error("Timer exception, {0} : {1}", "unknown error", "");
  }
  timer._running = false;
  if (timer._stopWhileRunning) {
    timer._stopWhileRunning = false;
    timer.Arrived.clear();
  }
}

void TimerManager::Discard(Timer& timer) {
  timer._hasEntry = false;
  timer._slot = nullptr;
}

void TimerManager::Remove(Timer& timer) {
  if (!timer._hasEntry) return;
  if (&timer == _runningTimer) {
    // Update has already taken this timer out of its slot; the flag makes it discard the timer
    // rather than file it for another Period.
    _deletedRunningTimer = true;
    return;
  }
  if (timer._slot) timer._slot->Entries[timer._index] = nullptr;
  Discard(timer);
}

void TimerManager::Retire(std::shared_ptr<void> object) {
  if (_runningTimer) _retired.push_back(std::move(object));
}

}  // namespace kesh
