/*
 * Keeps one shared wrapper per key, starts it on the manager's wheel, and hands it to that manager
 * once it is stopped, replaced, or left over when the scheduler is destroyed.
 */
#include "net/scheduler.h"

#include "net/loop.h"

namespace kesh {

std::shared_ptr<TimerWrapper> TimerWrapper::Create(std::function<void()> action, std::uint32_t delay,
                                                   std::uint32_t period) {
  auto wrapper = std::make_shared<TimerWrapper>();
  wrapper->_action = std::move(action);
  wrapper->_timer.DueTime = delay;
  wrapper->_timer.Period = period;
  TimerWrapper* self = wrapper.get();
  // The wrapper owns the timer, so the handler may refer to it plainly.
  wrapper->_timer.Arrived.push_back([self](Timer&) {
    if (self->_action) self->_action();
  });
  return wrapper;
}

Scheduler::Scheduler() : Scheduler(Loop::Ins().TimerMgr) {}

Scheduler::~Scheduler() {
  for (auto& [key, wrapper] : _timers) {
    wrapper->Stop();
    _manager->Retire(std::move(wrapper));
  }
}

void Scheduler::Invoke(Key key, std::function<void()> action, std::uint32_t delay, std::uint32_t period) {
  // The key's old timer is stopped and retired here; assigning over its map entry alone would do
  // neither.
  Stop(key);
  auto wrapper = TimerWrapper::Create(std::move(action), delay, period);
  wrapper->Start(*_manager);
  _timers[key] = std::move(wrapper);
}

void Scheduler::Stop(Key key) {
  auto found = _timers.find(key);
  if (found == _timers.end()) return;
  std::shared_ptr<TimerWrapper> wrapper = std::move(found->second);
  _timers.erase(found);
  wrapper->Stop();
  // Stopped from inside its own handler, the wrapper lives until it returns.
  _manager->Retire(std::move(wrapper));
}

bool Scheduler::Pending(Key key) const {
  auto found = _timers.find(key);
  // A timer that has run out keeps its entry until the key is stopped or scheduled again, so
  // finding the key is not enough.
  return found != _timers.end() && found->second->Started();
}

}  // namespace kesh
