#pragma once

#include <functional>
#include <string>

#include "app/pending_queue.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/routine.h"

namespace hestrel {

// A routine queued for the main thread, and what to run when it ends.
struct CoroutineCommand {
  Routine Enumerator;
  std::function<void()> OnComplete;
};

// The game manager's start as the main component's start step calls it. The
// game manager fills it in; until then the call is made and does nothing.
class GameManagerStart {
 public:
  static void Set(std::function<void()> start);
  static void Run();
};

// The main component: kept across scene loads for the whole run. It writes
// the log file, starts the platform facade and the game manager, and each
// frame drains the cross-thread message queue, turns the back key into the
// script event and runs the work queued for the main thread. Every routine
// of the start-up and resource code runs on it.
class Main : public Behaviour {
 public:
  ~Main() override;

  // The running main component, or null.
  static Main* Inst();

  // Queue work for the main thread; callable from any thread. DelayRun's
  // action runs `time` seconds of game time after the next frame step.
  static void DelayRun(float time, std::function<void()> action);
  static void PendingAction(std::function<void()> action);

  static Routine WaitSeconds(float seconds);
  // Runs the command's routine nested to its end, then its OnComplete.
  Routine RunCoroutineInfo(CoroutineCommand command);

  // Adds a component to the main object (the script driver, for instance).
  template <class T>
  static T* AddComponent() {
    Main* main = Inst();
    return main ? main->gameObject()->template AddComponent<T>() : nullptr;
  }

  // Drops queued work; for tests.
  static void ResetForTest();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
};

}  // namespace hestrel
