#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace hestrel {

// Work queued for the main thread: routine commands and plain actions, under
// one re-entrant lock. Any thread queues; the main thread runs a pass once
// per frame.
//
// A pass starts every queued routine command, then runs every queued action,
// in queue order, re-reading the lengths at each step so that work queued
// during the pass (by a routine's first step or by an action) runs in it.
// Work queued after its list was walked waits for the next pass, never lost.
// An action that throws ends the pass: it and everything already run are
// dropped, the rest stays queued, and the exception is handed to `on_error`.
template <class Command>
class PendingQueue {
 public:
  using Action = std::function<void()>;

  void QueueCommand(Command command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }

  void QueueAction(Action action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }

  bool Empty() const {
    std::lock_guard lock(mutex_);
    return commands_.empty() && actions_.empty();
  }

  // `start` begins one routine command; `on_error` gets a failed action's exception.
  void RunPass(const std::function<void(Command&)>& start,
               const std::function<void(std::exception_ptr)>& on_error) {
    std::lock_guard lock(mutex_);
    if (commands_.empty() && actions_.empty()) return;
    std::size_t started = 0;
    for (; started < commands_.size(); ++started) {
      Command command = std::move(commands_[started]);  // the list may grow while it starts
      start(command);
    }
    std::size_t ran = 0;
    try {
      for (; ran < actions_.size(); ++ran) {
        Action action = std::move(actions_[ran]);  // may queue more actions
        if (action) action();
      }
    } catch (...) {
      actions_.erase(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(ran + 1));
      commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(started));
      on_error(std::current_exception());
      return;
    }
    actions_.erase(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(ran));
    commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(started));
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    commands_.clear();
    actions_.clear();
  }

 private:
  mutable std::recursive_mutex mutex_;
  std::vector<Command> commands_;
  std::vector<Action> actions_;
};

}  // namespace hestrel
