#include "net/script/ui_loop.h"

#include <exception>
#include <mutex>

#include "net/script/launcher.h"
#include "runtime/core/log.h"

namespace hestrel::io {

namespace {

// The live component and its queue; the queue is what other threads reach.
struct Current {
  std::mutex lock;
  UiLoop* ins = nullptr;  // main thread
  bool active = false;    // main thread
  std::shared_ptr<void> queue;
};

Current& Live() {
  static Current current;
  return current;
}

}  // namespace

UiLoop::UiLoop() : _jobs(std::make_shared<Queue>()) {}
UiLoop::~UiLoop() = default;

UiLoop* UiLoop::Ins() { return Live().ins; }
bool UiLoop::Active() { return Live().active; }

bool UiLoop::Post(Action action) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard guard(Live().lock);
    queue = std::static_pointer_cast<Queue>(Live().queue);
  }
  if (!queue) return false;
  queue->jobs.Add(std::move(action));
  return true;
}

void UiLoop::Perform(Action action) { _jobs->jobs.Add(std::move(action)); }

void UiLoop::OnDispatch() {
  try {
    // Whole batches under one lock each; what an action queues runs in this
    // pass too. After a failure the rest stay first in line.
    for (_jobs->jobs.TakeAll(_taken); !_taken.empty(); _jobs->jobs.TakeAll(_taken)) {
      while (!_taken.empty()) {
        Action action = std::move(_taken.front());
        _taken.pop_front();
        if (action) action();
      }
    }
  } catch (const std::exception& error) {
    Log::Error(error.what());
  }
}

void UiLoop::Awake() {
  std::lock_guard guard(Live().lock);
  Live().ins = this;
  Live().queue = _jobs;
}

void UiLoop::Start() {
  Live().active = true;
  if (DispatchInterval > 0) {
    Invoke("OnDispatch", DispatchInterval, [this] { OnDispatch(); }, DispatchInterval);
  } else {
    _everyFrame = true;
  }
}

void UiLoop::Update() {
  if (_everyFrame) {
    OnDispatch();
  } else {
    Behaviour::Update();  // no per-frame work
  }
}

void UiLoop::OnDestroy() {
  Launcher::StopAll();
  std::lock_guard guard(Live().lock);
  if (Live().ins == this) {
    Live().ins = nullptr;
    Live().queue.reset();
    Live().active = false;
  }
}

}  // namespace hestrel::io
