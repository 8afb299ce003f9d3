#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "net/blocking_collection.h"
#include "runtime/core/component.h"

namespace hestrel::io {

// The connections' main-thread queue: an engine component that runs every
// queued action each DispatchInterval seconds of game time (every frame at
// 0). Scripts add it to an object of theirs; no native code creates it. Any
// thread hands it actions through Post; they run on the main thread in the
// order they were queued.
class UiLoop : public Behaviour {
 public:
  using Action = std::function<void()>;

  UiLoop();
  ~UiLoop() override;

  // Seconds of game time between passes; read when the component starts.
  float DispatchInterval = 0.2f;

  // The live component (the last one awake), or none; main thread.
  static UiLoop* Ins();
  // From its start to its destruction.
  static bool Active();
  // Any thread: queues the action on the live component's queue. False when
  // none lives; the action is then dropped.
  static bool Post(Action action);

  // Queues on this component; any thread.
  void Perform(Action action);
  // Actions waiting for the next pass; main thread.
  std::size_t Pending() const { return _taken.size() + _jobs->jobs.Count(); }
  // One pass: every action queued, those queued meanwhile included. An action
  // that fails ends the pass (logged); the rest run in the next one.
  void OnDispatch();

  std::string TypeName() const override { return "UiLoop"; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Queue {
    kesh::BlockingCollection<Action> jobs;
  };
  std::shared_ptr<Queue> _jobs;
  std::deque<Action> _taken;  // main thread: taken in one batch, not yet run
  bool _everyFrame = false;
};

}  // namespace hestrel::io
