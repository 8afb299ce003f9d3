#include "net/timer.h"

#include <exception>

#include "net/log.h"
#include "net/loop.h"

namespace kesh {

void QueueEntry::Unlink() {
  Prev->Next = Next;
  Next->Prev = Prev;
  Prev = Next = this;
}

void QueueEntry::LinkBefore(QueueEntry& head) {
  Prev = head.Prev;
  Next = &head;
  head.Prev->Next = this;
  head.Prev = this;
}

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
    for (auto& head : level) {
      while (head.Linked()) {
        QueueEntry* entry = head.Next;
        entry->Unlink();
        entry->Timer->_hasEntry = false;
        entry->Timer->_manager = nullptr;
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
  if (timer._hasEntry) return;
  timer.Expires = _timerJiffies + timer.DueTime;
  timer._entry.Timer = &timer;
  timer._hasEntry = true;
  timer._manager = this;
  File(timer._entry);
}

void TimerManager::File(QueueEntry& entry) {
  const std::int64_t expires = entry.Timer->Expires;
  const std::int64_t d = expires - _timerJiffies;
  QueueEntry* head;
  if (d < 0) {
    head = &_tv1[_timerJiffies & 255];
  } else if (d < 256) {
    head = &_tv1[expires & 255];
  } else if (d < (1 << 14)) {
    head = &_tv2[(expires >> 8) & 63];
  } else if (d < (1 << 20)) {
    head = &_tv3[(expires >> 14) & 63];
  } else if (d < (1 << 26)) {
    head = &_tv4[(expires >> 20) & 63];
  } else {
    head = &_tv5[(expires >> 26) & 63];
  }
  entry.LinkBefore(*head);
}

TimerManager::Place TimerManager::PlaceOf(const Timer& timer) const {
  const QueueEntry* entry = &timer._entry;
  if (!entry->Linked()) return {0, -1};
  // Walk to the head (the only entry without a timer) and find its level.
  const QueueEntry* head = entry->Next;
  while (head->Timer) head = head->Next;
  auto find = [head](const auto& level, int number) -> Place {
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (&level[i] == head) return {number, static_cast<int>(i)};
    }
    return {0, -1};
  };
  for (Place p : {find(_tv1, 1), find(_tv2, 2), find(_tv3, 3), find(_tv4, 4), find(_tv5, 5)}) {
    if (p.Level) return p;
  }
  return {0, -1};
}

int TimerManager::CascadeLevel(std::array<QueueEntry, 64>& level, int index) {
  QueueEntry& head = level[index];
  // Move the list aside first: re-filing may append to this very slot.
  QueueEntry work;
  if (head.Linked()) {
    work.Next = head.Next;
    work.Prev = head.Prev;
    work.Next->Prev = &work;
    work.Prev->Next = &work;
    head.Next = head.Prev = &head;
  }
  while (work.Linked()) {
    QueueEntry* entry = work.Next;
    entry->Unlink();
    File(*entry);
  }
  return index;
}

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
    ++_timerJiffies;
    QueueEntry& head = _tv1[i];
    if (!head.Linked()) continue;
    QueueEntry work;
    work.Next = head.Next;
    work.Prev = head.Prev;
    work.Next->Prev = &work;
    work.Prev->Next = &work;
    head.Next = head.Prev = &head;
    while (work.Linked()) {
      QueueEntry* entry = work.Next;
      entry->Unlink();
      Timer& timer = *entry->Timer;
      _deletedRunningTimer = false;
      _runningTimer = &timer;
      RunTimer(timer);
      if (_deletedRunningTimer || timer.Period == 0) {
        Discard(timer);
      } else {
        timer.Expires = _timerJiffies + timer.Period;
        File(*entry);
      }
      _runningTimer = nullptr;
      _retired.clear();
    }
    // Entries a handler filed into this working list's slot keep their own
    // tick; anything left here was re-linked by File onto a real head.
  }
  _runningTimer = nullptr;
  _deletedRunningTimer = false;
}

void TimerManager::RunTimer(Timer& timer) {
  if (timer.Arrived.empty()) return;
  timer._running = true;
  timer._stopWhileRunning = false;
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
  timer._entry.Timer = nullptr;
}

void TimerManager::Remove(Timer& timer) {
  if (!timer._hasEntry) return;
  if (&timer == _runningTimer) {
    _deletedRunningTimer = true;
    return;
  }
  timer._entry.Unlink();
  Discard(timer);
}

void TimerManager::Retire(std::shared_ptr<void> object) {
  if (_runningTimer) _retired.push_back(std::move(object));
}

}  // namespace kesh
