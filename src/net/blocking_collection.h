#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stack>
#include <utility>
#include <vector>

namespace kesh {

// First-in-first-out queue under one lock, with an auto-reset event that each
// Add signals once (also when nobody waits), so a wait may end early with
// nothing to take. A consumer that polls an empty queue (TakeAll every frame
// or every loop pass) does not take the lock: the producers' Add never
// contends with those polls.
template <class T>
class BlockingCollection {
 public:
  void Add(T item) {
    // Signalled under the lock: once a taker has the item, the collection
    // may be destroyed, so Add must be finished with it by then.
    std::lock_guard guard(_lock);
    _items.push_back(std::move(item));
    _filled.store(true, std::memory_order_seq_cst);
    _signalled = true;
    _event.notify_one();
  }

  // Never waits.
  std::optional<T> Take() {
    std::lock_guard guard(_lock);
    return TakeLocked();
  }

  // Moves every item, in order, to the end of `into`; never waits. One lock
  // for a whole batch, for a consumer that drains the queue in passes.
  // An Add that races with it is taken by the next call.
  void TakeAll(std::deque<T>& into) {
    // Sequentially consistent with Add's store: a consumer that announces
    // it is about to sleep and then finds this false is seen by the
    // producer's check that follows its Add (the loop's wake).
    if (!_filled.load(std::memory_order_seq_cst)) return;
    std::lock_guard guard(_lock);
    if (into.empty()) {
      into.swap(_items);
    } else {
      for (auto& item : _items) into.push_back(std::move(item));
      _items.clear();
    }
    _filled.store(false, std::memory_order_relaxed);
  }

  std::optional<T> TryTake(int milliseconds) {
    std::unique_lock guard(_lock);
    if (auto item = TakeLocked()) return item;
    bool came = _event.wait_for(guard, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                                [this] { return _signalled; });
    if (!came) return std::nullopt;
    _signalled = false;
    return TakeLocked();
  }

  std::size_t Count() const {
    std::lock_guard guard(_lock);
    return _items.size();
  }

 private:
  std::optional<T> TakeLocked() {
    if (_items.empty()) return std::nullopt;
    T item = std::move(_items.front());
    _items.pop_front();
    if (_items.empty()) _filled.store(false, std::memory_order_relaxed);
    return item;
  }

  mutable std::mutex _lock;
  std::condition_variable _event;
  bool _signalled = false;
  std::atomic<bool> _filled{false};  // written under the lock: _items is not empty
  std::deque<T> _items;
};

// Last-in-first-out stack under one lock.
template <class T>
class ConcurrentStack {
 public:
  std::size_t Count() const {
    std::lock_guard guard(_lock);
    return _items.size();
  }
  void Push(T item) {
    std::lock_guard guard(_lock);
    _items.push_back(std::move(item));
  }
  std::optional<T> TryPop() {
    std::lock_guard guard(_lock);
    if (_items.empty()) return std::nullopt;
    T item = std::move(_items.back());
    _items.pop_back();
    return item;
  }

 private:
  mutable std::mutex _lock;
  std::vector<T> _items;
};

}  // namespace kesh
