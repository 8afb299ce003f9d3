/*
 * Passes each log line to standard error and to two groups of listeners. Write echoes the line,
 * queues it for MainThread listeners if there are any, then calls the AnyThread listeners on the
 * writing thread. The main thread drains the queue, either at the end of its own Write or through
 * DeliverPending. One mutex guards the list and queue and is released before listeners run, while
 * two recursive mutexes cover the listener calls themselves.
 */
#include "runtime/core/log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/core/application.h"

namespace hestrel {

namespace {

struct Line {
  LogLevel level;
  std::string text;
};

// Shared between the list and any snapshots, so an entry removed during a delivery stays alive
// until that delivery lets go of it. The removed flag stops later calls from such a snapshot.
struct Entry {
  Log::ListenerId id;
  Log::Delivery delivery;
  Log::Listener listener;
  std::atomic<bool> removed{false};
};

using EntryList = std::vector<std::shared_ptr<Entry>>;

struct State {
  std::mutex mutex;  // guards the fields below
  EntryList entries;
  // Lets Write skip the queue when nobody would drain it.
  int main_listeners = 0;
  std::deque<Line> main_queue;
  // main_queue's size, readable without the lock: a frame with nothing to
  // deliver (nearly every frame) takes no lock at all.
  std::atomic<std::size_t> main_pending{0};
  Log::ListenerId next_id = 1;

  // Held while AnyThread listeners run, so they see one line at a time and a
  // removed listener is known to be idle. Re-entrant: a listener may log.
  std::recursive_mutex any_dispatch;
  // The same for the MainThread listeners.
  std::recursive_mutex main_dispatch;

  std::atomic<bool> echo{true};
  std::mutex echo_mutex;
};

State& state() {
  static State s;
  return s;
}

// These mark, per thread, that a dispatch is already on the stack, so that a line logged by a
// listener is postponed instead of starting a nested delivery.
thread_local bool tl_any_dispatching = false;
thread_local std::deque<Line> tl_any_nested;
thread_local bool tl_main_dispatching = false;

// Copies the matching entries so that listeners run without the state mutex and may themselves log
// or add listeners.
EntryList Snapshot(Log::Delivery delivery) {
  EntryList out;
  std::lock_guard lock(state().mutex);
  for (const auto& e : state().entries)
    if (e->delivery == delivery) out.push_back(e);
  return out;
}

void Deliver(const EntryList& entries, const Line& line) {
  for (const auto& e : entries) {
    if (e->removed.load()) continue;
    // A throwing listener must not cost the other listeners their line.
    try {
      e->listener(line.level, line.text);
    } catch (...) {
    }
  }
}

void DispatchAnyThread(Line line) {
  if (tl_any_dispatching) {  // logged from inside a listener: after this line
    tl_any_nested.push_back(std::move(line));
    return;
  }
  std::lock_guard lock(state().any_dispatch);
  tl_any_dispatching = true;
  Deliver(Snapshot(Log::Delivery::AnyThread), line);
  // Lines logged by listeners wait here until everyone has seen the current one: if a listener
  // logs B while handling A, all get A before B. Each line takes a fresh snapshot, so listener
  // changes apply from the next line.
  while (!tl_any_nested.empty()) {
    Line next = std::move(tl_any_nested.front());
    tl_any_nested.pop_front();
    Deliver(Snapshot(Log::Delivery::AnyThread), next);
  }
  tl_any_dispatching = false;
}

void EchoLine(LogLevel level, std::string_view message) {
  if (!state().echo.load(std::memory_order_relaxed)) return;
  std::string text;
  if (level != LogLevel::Info) {
    text += LogLevelName(level);
    text += ": ";
  }
  text += message;
  text += '\n';
  // The line is complete, newline included, before the lock is taken, so lines from several
  // threads do not mix.
  std::lock_guard lock(state().echo_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "Info";
    case LogLevel::Warning:
      return "Warning";
    case LogLevel::Error:
      return "Error";
  }
  return "Info";
}

void Log::Write(LogLevel level, std::string_view message) {
  EchoLine(level, message);
  {
    std::lock_guard lock(state().mutex);
    // Lines from the main thread are queued too, which keeps them behind earlier lines from other
    // threads.
    if (state().main_listeners > 0) {
      state().main_queue.push_back(Line{level, std::string(message)});
      state().main_pending.store(state().main_queue.size(), std::memory_order_release);
    }
  }
  DispatchAnyThread(Line{level, std::string(message)});
  if (Application::IsMainThread()) DeliverPending();
}

void Log::DeliverPending() {
  if (state().main_pending.load(std::memory_order_acquire) == 0) return;
  // A nested call can return at once, because the loop further up the stack also picks up the new
  // line.
  if (!Application::IsMainThread() || tl_main_dispatching) return;
  std::lock_guard dispatch(state().main_dispatch);
  tl_main_dispatching = true;
  for (;;) {
    Line line;
    {
      // Held just long enough to take one line; delivering under it would deadlock as soon as a
      // listener logged.
      std::lock_guard lock(state().mutex);
      if (state().main_queue.empty()) break;
      line = std::move(state().main_queue.front());
      state().main_queue.pop_front();
      state().main_pending.store(state().main_queue.size(), std::memory_order_release);
    }
    Deliver(Snapshot(Delivery::MainThread), line);
  }
  tl_main_dispatching = false;
}

Log::ListenerId Log::AddListener(Listener listener, Delivery delivery) {
  auto entry = std::make_shared<Entry>();
  entry->delivery = delivery;
  entry->listener = std::move(listener);
  std::lock_guard lock(state().mutex);
  entry->id = state().next_id++;
  // Counted under the same lock as the insertion, so queueing starts with the first line written
  // after it.
  if (delivery == Delivery::MainThread) ++state().main_listeners;
  state().entries.push_back(entry);
  return entry->id;
}

void Log::RemoveListener(ListenerId id) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(state().mutex);
    auto& list = state().entries;
    for (auto it = list.begin(); it != list.end(); ++it) {
      if ((*it)->id != id) continue;
      entry = *it;
      list.erase(it);
      break;
    }
    if (!entry) return;
    entry->removed.store(true);
    // With the last MainThread listener gone, pending lines have no receiver and would otherwise
    // reach one added later.
    if (entry->delivery == Delivery::MainThread && --state().main_listeners == 0) {
      state().main_queue.clear();
      state().main_pending.store(0, std::memory_order_release);
    }
  }
  // Wait out a delivery that may still be inside the listener.
  if (entry->delivery == Delivery::AnyThread) {
    // The mutex is recursive, so a listener that removes itself passes straight through instead of
    // waiting for itself.
    std::lock_guard wait(state().any_dispatch);
  } else {
    std::lock_guard wait(state().main_dispatch);
  }
}

void Log::SetEcho(bool on) { state().echo.store(on); }
bool Log::Echo() { return state().echo.load(); }

}  // namespace hestrel
