/*
 * Checks routines, which are coroutines owned by a behaviour, and the delayed calls made with
 * Invoke. StartRoutine runs a routine up to its first wait, and the frame loop resumes it at the
 * point that the wait names. A Host writes its own callbacks into the same list as the routine
 * steps, so comparing that list shows exactly where in the frame a step ran. The later tests end
 * routines by stopping, deactivating, destroying or throwing, and check that nothing of them runs
 * on.
 */
#include "runtime/core/routine.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/async_operation.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// Notes its Update and LateUpdate so routine steps can be placed in the frame.
struct Host : Behaviour {
  // Must be set before the first frame, since the callbacks write through it without a check.
  std::vector<std::string>* out = nullptr;
  void Update() override { out->push_back("Update"); }
  void LateUpdate() override { out->push_back("LateUpdate"); }
  void OnGUI() override { out->push_back("OnGUI"); }
  void FixedUpdate() override { out->push_back("FixedUpdate"); }
};

// Writes "~" into the log when the routine frame holding it is destroyed.
struct Sentinel {
  std::vector<std::string>* out;
  ~Sentinel() { out->push_back("~"); }
};

class RoutineTest : public test::WorldTest {
 protected:
  // The first frame gets the host's start out of the way, and clearing the list means that each
  // test sees only the steps it caused itself.
  RoutineTest() {
    world.time().fixed_delta_time = 1.0 / 30;  // one fixed step per frame
    host = GameObject::Create("host")->AddComponent<Host>();
    host->out = &steps;
    frames.Frame();  // started
    steps.clear();
  }
  // Writes a pair of steps around each wait, so the place of "after" in the list shows when the
  // wait ended. With times above 1, the next "before" follows in the same resume.
  Routine Note(Wait wait, int times = 1) {
    for (int i = 0; i < times; ++i) {
      steps.push_back("before");
      co_await wait;
      steps.push_back("after");
    }
  }
  std::vector<std::string> steps;
  Host* host;
};

using Steps = std::vector<std::string>;

TEST_F(RoutineTest, FirstStepRunsAtStartAndNextFrameResumesAfterTheUpdates) {
  host->StartRoutine(Note(NextFrame(), 2));
  EXPECT_EQ(steps, (Steps{"before"}));
  frames.Frame();
  EXPECT_EQ(steps, (Steps{"before", "FixedUpdate", "Update", "after", "before", "LateUpdate", "OnGUI"}));
  frames.Frame();
  // The first frame ends with seven entries, 0 to 6; FixedUpdate and Update of the second are 7
  // and 8, so the resumed step is entry 9.
  EXPECT_EQ(steps.at(9), "after");
}

TEST_F(RoutineTest, EndOfFrameResumesInThisFrameAfterTheGuiPass) {
  host->StartRoutine(Note(WaitForEndOfFrame()));
  frames.Frame();
  EXPECT_EQ(steps, (Steps{"before", "FixedUpdate", "Update", "LateUpdate", "OnGUI", "after"}));
}

TEST_F(RoutineTest, FixedUpdateWaitResumesAfterTheNextFixedStep) {
  host->StartRoutine(Note(WaitForFixedUpdate()));
  frames.Frame();
  // The resume comes right after the fixed step and before Update, which relies on the fixture's
  // single fixed step per frame.
  EXPECT_EQ(steps, (Steps{"before", "FixedUpdate", "after", "Update", "LateUpdate", "OnGUI"}));
}

TEST_F(RoutineTest, ScaledSecondsFollowTheTimeScaleRealSecondsDoNot) {
  frames.set_step(0.1);
  // At half speed each 0.1 s frame adds 0.05 s of game time, so the real wait of 0.5 s takes 5
  // frames and the scaled one 10.
  world.time().time_scale = 0.5;
  auto scaled = host->StartRoutine(Note(WaitForSeconds(0.5)));
  auto real = host->StartRoutine(Note(WaitForSecondsRealtime(0.5)));
  frames.Frames(4);
  EXPECT_TRUE(scaled.running());
  EXPECT_TRUE(real.running());
  frames.Frame();  // 0.5 s of real time
  EXPECT_TRUE(scaled.running());
  EXPECT_FALSE(real.running());
  frames.Frames(4);
  EXPECT_TRUE(scaled.running());
  frames.Frame();  // 0.5 s of game time
  EXPECT_FALSE(scaled.running());
}

TEST_F(RoutineTest, ZeroSecondsStillWaitsForTheNextFrame) {
  host->StartRoutine(Note(WaitForSeconds(0)));
  EXPECT_EQ(steps, (Steps{"before"}));
  frames.Frame();
  EXPECT_EQ(steps, (Steps{"before", "FixedUpdate", "Update", "after", "LateUpdate", "OnGUI"}));
}

TEST_F(RoutineTest, AsyncOperationWaitEndsOnceItIsDone) {
  auto op = std::make_shared<AsyncOperation>();
  auto r = host->StartRoutine(Note(WaitForOperation(op)));
  frames.Frames(3);
  EXPECT_TRUE(r.running());
  // Completing the operation does not resume the routine by itself; that happens during the next
  // frame.
  op->Complete();
  frames.Frame();
  EXPECT_FALSE(r.running());
  EXPECT_EQ(steps.back(), "OnGUI");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "after"), 1);
}

TEST_F(RoutineTest, NestedRoutineRunsInsideAndTheOuterGoesOnWhenItEnds) {
  auto inner = [this]() -> Routine {
    steps.push_back("inner 1");
    co_await NextFrame();
    steps.push_back("inner 2");
  };
  auto outer = [&, this]() -> Routine {
    steps.push_back("outer 1");
    // Awaiting a routine runs its first step at once, inside the outer one, so "inner 1" directly
    // follows the outer step.
    co_await inner();
    steps.push_back("outer 2");
    co_await inner();
    steps.push_back("outer 3");
  };
  auto r = host->StartRoutine(outer());
  EXPECT_EQ(steps, (Steps{"outer 1", "inner 1"}));
  steps.clear();
  frames.Frame();
  // One resume finishes the first inner routine, carries the outer one on, and starts the second
  // inner one, all without losing a frame in between.
  EXPECT_EQ(steps, (Steps{"FixedUpdate", "Update", "inner 2", "outer 2", "inner 1", "LateUpdate", "OnGUI"}));
  frames.Frame();
  EXPECT_FALSE(r.running());
  // The frame above left seven entries, so after FixedUpdate and Update at 7 and 8 the last two
  // steps are 9 and 10.
  EXPECT_EQ(steps.at(9), "inner 2");
  EXPECT_EQ(steps.at(10), "outer 3");
}

TEST_F(RoutineTest, WaitingOnAnotherRoutineEndsWhenItEndsOrIsStopped) {
  auto worker = host->StartRoutine(Note(WaitForSeconds(100)), "worker");
  // The handle is passed as a parameter because parameters are copied into the coroutine's frame.
  // Captures would stay in the lambda object, which is gone at the end of this statement.
  auto waiter = host->StartRoutine([](RoutineHandle w) -> Routine { co_await WaitForRoutine(w); }(worker));
  frames.Frames(2);
  EXPECT_TRUE(waiter.running());
  host->StopRoutine(worker);
  frames.Frame();
  EXPECT_FALSE(waiter.running());
  // A finished routine: no wait at all.
  bool went_on = false;
  // Capturing is fine here: a finished routine causes no suspension, so the whole body runs inside
  // StartRoutine while the lambda object still exists.
  host->StartRoutine([&]() -> Routine {
    co_await WaitForRoutine(worker);
    went_on = true;
  }());
  EXPECT_TRUE(went_on);
}

TEST_F(RoutineTest, StopOneByNameOrAllDestroysTheirFrames) {
  auto body = [this](Wait w) -> Routine {
    // The loop never ends, so the sentinel can only go when the suspended frame is destroyed, and
    // each "~" stands for one destroyed frame.
    Sentinel s{&steps};
    for (;;) co_await w;
  };
  auto a = host->StartRoutine(body(NextFrame()), "a");
  auto b1 = host->StartRoutine(body(NextFrame()), "b");
  auto b2 = host->StartRoutine(body(WaitForEndOfFrame()), "b");
  auto c = host->StartRoutine(body(WaitForFixedUpdate()), "c");
  frames.Frame();
  steps.clear();
  host->StopRoutine(a);
  EXPECT_EQ(steps, (Steps{"~"}));
  EXPECT_FALSE(a.running());
  // Stops both routines that share the name, whatever each is waiting for.
  host->StopRoutine("b");
  EXPECT_FALSE(b1.running());
  EXPECT_FALSE(b2.running());
  EXPECT_TRUE(c.running());
  host->StopAllRoutines();
  EXPECT_FALSE(c.running());
  // One "~" for a, two for the pair named "b" and one for c.
  EXPECT_EQ(steps.size(), 4u);
  host->StopRoutine(a);  // twice is harmless
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItsRoutinesDisablingTheBehaviourDoesNot) {
  auto keeps = host->StartRoutine(Note(NextFrame(), 100));
  host->set_enabled(false);
  frames.Frame();
  EXPECT_TRUE(keeps.running());
  // The disabled host no longer gets Update, yet its routine was still resumed once in that frame.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "after"), 1);
  host->gameObject()->SetActive(false);
  EXPECT_FALSE(keeps.running());
  // Activating again does not bring the ended routine back, so the count below stays at 1.
  host->gameObject()->SetActive(true);
  frames.Frames(2);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "after"), 1);
  // Starting on an inactive object fails with an error.
  host->gameObject()->SetActive(false);
  // The failure shows as a handle that is not running, together with a logged error, and not as an
  // exception.
  auto none = host->StartRoutine(Note(NextFrame()));
  EXPECT_FALSE(none.running());
  EXPECT_TRUE(log.HasError("Routine couldn't be started because the object 'host' is inactive"));
}

TEST_F(RoutineTest, DestroyingTheBehaviourEndsItsRoutines) {
  auto r = host->StartRoutine(Note(NextFrame(), 100));
  Destroy(host);
  frames.Frame();
  EXPECT_FALSE(r.running());
  // One more frame after the end, so that a leftover entry for the destroyed behaviour would be
  // resumed here.
  frames.Frame();
}

TEST_F(RoutineTest, ARoutineMayStopItselfOrDestroyItsObject) {
  auto self_stop = [this]() -> Routine {
    // The routine stops itself while running, so its code goes on to the next co_await and is
    // never resumed from there.
    host->StopAllRoutines();
    steps.push_back("still here");
    co_await NextFrame();
    steps.push_back("never");
  };
  host->StartRoutine(self_stop());
  EXPECT_EQ(steps, (Steps{"still here"}));
  frames.Frame();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "never"), 0);

  auto self_destroy = [this]() -> Routine {
    co_await NextFrame();
    // The host is gone after this call, but the list belongs to the fixture, so the step that
    // follows may still be written.
    DestroyImmediate(host->gameObject());
    steps.push_back("after destroy");
    co_await NextFrame();
    steps.push_back("never");
  };
  // The host pointer dangles after the second routine has run, so a handle tells whether the
  // object died.
  Handle<Host> h(host);
  host->StartRoutine(self_destroy());
  frames.Frames(2);
  EXPECT_TRUE(h.destroyed());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "after destroy"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "never"), 0);
}

// A child that ends its parent's owner (destroyed, or its object made
// inactive) and returns in its first step.
Routine EndOwner(Host* owner, bool destroy, std::vector<std::string>* out) {
  if (destroy) DestroyImmediate(owner);
  else owner->gameObject()->SetActive(false);
  out->push_back("child");
  co_return;
}
// Whatever follows the first wait must not run, even though the child finishes without suspending.
// If the parent did go on, the second call would work on an owner that has already been destroyed
// or deactivated.
Routine Parent(Host* owner, bool destroy, std::vector<std::string>* out) {
  co_await EndOwner(owner, destroy, out);
  out->push_back("parent went on");
  co_await EndOwner(owner, destroy, out);
  co_await NextFrame();
  out->push_back("never");
}

TEST_F(RoutineTest, ANestedRoutineThatEndsItsParentsOwnerStopsTheParentAtOnce) {
  for (bool destroy : {true, false}) {
    std::vector<std::string> trace;
    Host* owner = GameObject::Create("owner")->AddComponent<Host>();
    // Needed even though only the trace is compared, because the callbacks of this host write
    // through the pointer if they run.
    owner->out = &steps;
    auto r = owner->StartRoutine(Parent(owner, destroy, &trace));
    // The child has ended the owner during StartRoutine itself, so the handle is already finished
    // before any frame runs.
    EXPECT_FALSE(r.running()) << destroy;
    frames.Frames(2);
    EXPECT_EQ(trace, (Steps{"child"})) << (destroy ? "destroyed" : "deactivated");
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (destroy ? "destroyed" : "deactivated");
  }
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineAndIsLogged) {
  auto thrower = []() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("bad step");
  };
  auto r = host->StartRoutine(thrower(), "risky");
  frames.Frame();
  EXPECT_FALSE(r.running());
  // The message carries the name given at the start, the type of the behaviour and the text of the
  // exception.
  EXPECT_TRUE(log.HasError("routine 'risky' of Host: bad step"));
  EXPECT_EQ(steps, (Steps{"FixedUpdate", "Update", "LateUpdate", "OnGUI"}));  // the frame went on
}

TEST_F(RoutineTest, InvokeCallsAfterTheDelayRepeatsAndCancelsByName) {
  frames.set_step(0.1);
  int once = 0, again = 0;
  host->Invoke("pass", 0.25f, [&] { ++once; });
  // First due at 0.1 s and then every 0.2 s, so it runs again at 0.3 s, in the third frame, where
  // the 0.25 s call is due as well.
  host->Invoke("tick", 0.1f, [&] {
    ++again;
    // A delay of zero still waits for the next frame: the call from frame one runs in frame two,
    // and the one from frame three in frame four.
    host->Invoke("chained", 0, [&] { steps.push_back("chained"); });
  }, 0.2f);
  EXPECT_TRUE(host->IsInvoking("pass"));
  frames.Frames(2);  // 0.2 s
  EXPECT_EQ(once, 0);
  EXPECT_EQ(again, 1);
  host->set_enabled(false);  // delayed calls go on while disabled
  frames.Frame();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(again, 2);
  EXPECT_FALSE(host->IsInvoking("pass"));
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "chained"), 1);  // the one from the second call waits
  // Ends only the repeats of "tick"; the "chained" call that it already queued still runs, which
  // brings that count to 2.
  host->CancelInvoke("tick");
  frames.Frames(5);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "chained"), 2);
  host->Invoke("late", 1, [&] { ++once; });
  Destroy(host);
  // Twenty frames of 0.1 s go well past the 1 s delay, so the call would have run by now if
  // destroying the host had not dropped it.
  frames.Frames(20);
  EXPECT_EQ(once, 1);
}

}  // namespace
}  // namespace hestrel
