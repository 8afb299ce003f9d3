/*
 * Checks the frame loop and what hangs on it: fixed steps, scaled and unscaled time, frame hooks,
 * the pumps that run a world, seeded random numbers and scene loading. Components and hooks append
 * to vectors or counters owned by the test, and the counts and order found there show what ran in
 * which frame. Time moves only when a frame is stepped, so each expected value follows from the
 * chosen step. Scene loads run at once between frames, but wait for the next frame when asked for
 * inside one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/frame_pump.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

struct FixedCounter : Behaviour {
  // Belongs to the test and has to be set before the first fixed step, because FixedUpdate writes
  // through it unchecked.
  std::vector<float>* times = nullptr;
  void FixedUpdate() override { times->push_back(Time::time()); }
};

class TimeTest : public test::WorldTest {};

TEST_F(TimeTest, FixedStepsFollowScaledTime) {
  std::vector<float> fixed;
  GameObject::Create("a")->AddComponent<FixedCounter>()->times = &fixed;
  Time::set_fixedDeltaTime(0.02f);
  frames.set_step(0.05);
  // Frame one holds 0.05 s, which gives two steps of 0.02 s and leaves 0.01 s. Frame two starts
  // from 0.06 s and gives three.
  frames.Frames(2);  // 0.10 s: five fixed steps
  EXPECT_EQ(fixed.size(), 5u);
  EXPECT_NEAR(fixed.back(), 0.1f, 1e-5f);  // time inside a fixed step is the step's time
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_NEAR(Time::time(), 0.1f, 1e-6f);
  EXPECT_NEAR(Time::deltaTime(), 0.05f, 1e-6f);

  Time::set_timeScale(0.5f);
  // Each frame now adds 0.025 s of game time. The first gives one step with 0.005 s left, the
  // second makes that 0.03 s, for one step with 0.01 s left. Unscaled time still grows by 0.05 s a
  // frame.
  frames.Frames(2);  // 0.05 s of game time: two more steps, then one carried over
  EXPECT_EQ(fixed.size(), 7u);
  EXPECT_NEAR(Time::deltaTime(), 0.025f, 1e-6f);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.05f, 1e-6f);
  EXPECT_NEAR(Time::unscaledTime(), 0.2f, 1e-6f);
  EXPECT_NEAR(Time::time(), 0.15f, 1e-6f);

  Time::set_timeScale(0);
  frames.Frames(3);
  EXPECT_EQ(fixed.size(), 7u);  // no game time, no fixed steps
  EXPECT_NEAR(Time::time(), 0.15f, 1e-6f);
  Time::set_timeScale(-1);
  EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(TimeTest, FrameHooksRunAtTheirPlaces) {
  // Update and FixedUpdate write into the same list as the hooks, so one comparison fixes the
  // order of both kinds of call.
  struct Marker : Behaviour {
    std::vector<std::string>* out;
    void FixedUpdate() override { out->push_back("FixedUpdate"); }
    void Update() override { out->push_back("Update"); }
  };
  std::vector<std::string> out;
  GameObject::Create("m")->AddComponent<Marker>()->out = &out;
  world.AddFrameHook(FramePhase::BeginFrame, [&] { out.push_back("begin"); });
  // The returned number is the key for RemoveFrameHook. A FixedStep hook runs after FixedUpdate,
  // once per fixed step, so it is silent in a frame that has none.
  int fixed = world.AddFrameHook(FramePhase::FixedStep, [&] { out.push_back("step"); });
  world.AddFrameHook(FramePhase::EndFrame, [&] { out.push_back("end"); });
  Time::set_fixedDeltaTime(0.5f);
  frames.set_step(1.0 / 3);
  frames.Frames(2);  // two thirds of a second: one fixed step, in the second frame
  EXPECT_EQ(out, (std::vector<std::string>{"begin", "Update", "end", "begin", "FixedUpdate", "step", "Update", "end"}));
  world.RemoveFrameHook(fixed);
  out.clear();
  // The third frame brings game time to 1 s, where the second fixed step falls due. FixedUpdate
  // still runs; just the removed hook is gone from the list.
  frames.Frames(1);
  EXPECT_EQ(out, (std::vector<std::string>{"begin", "FixedUpdate", "Update", "end"}));
}

TEST_F(TimeTest, ALongFrameCountsAtMostTheMaximumDelta) {
  std::vector<float> fixed;
  GameObject::Create("a")->AddComponent<FixedCounter>()->times = &fixed;
  world.Step(10.0);  // a stall
  EXPECT_NEAR(Time::deltaTime(), 1.0f / 3, 1e-6f);
  EXPECT_NEAR(Time::unscaledDeltaTime(), 10.0f, 1e-6f);
  // Fixed steps follow the capped delta, not the 10 s stall: a third of a second in steps of 0.02
  // s is 16.67, so 16 whole steps. Without the cap one slow frame would set off hundreds.
  EXPECT_EQ(fixed.size(), 16u);
}

TEST_F(TimeTest, PumpRunsUntilALimitOrAQuitRequest) {
  // The return value is the number of frames run by this call, not the world's total.
  EXPECT_EQ(RunFixedStep(world, 0.1, {.frames = 3}), 3);
  // The seconds limit is measured on the world's clock, so it takes 7 more frames of 0.1 s to
  // reach 1.0 s.
  EXPECT_EQ(RunFixedStep(world, 0.1, {.seconds = 1.0}), 7);  // 0.3 s were already gone
  struct Quitter : Behaviour {
    void Update() override {
      if (Time::frameCount() == 12) gameObject()->world()->RequestQuit();
    }
  };
  GameObject::Create("q")->AddComponent<Quitter>();
  // With no limit given, the quit request has to end the loop. Ten frames have run already, so
  // frame 12 is the second of this call.
  EXPECT_EQ(RunFixedStep(world, 0.1, {}), 2);
  EXPECT_TRUE(world.quit_requested());
  // A quit request stays set on the world, so a later run ends before its first frame.
  EXPECT_EQ(RunFixedStep(world, 0.1, {.frames = 5}), 0);
  World other;
  EXPECT_EQ(RunRealTime(other, {.frames = 2}), 2);  // paced at 60 frames a second
  // Real time differs from run to run, so the check is merely that the clock moved.
  EXPECT_GT(other.time().unscaled_time, 0.0);
}

TEST_F(TimeTest, RandomIsSeedable) {
  Random::InitState(42);
  std::vector<int> a;
  for (int i = 0; i < 5; ++i) a.push_back(Random::Range(0, 10));
  Random::InitState(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Range(0, 10), a[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 200; ++i) {
    int v = Random::Range(3, 5);
    // The whole number form leaves out its upper bound, while the float form may return it. An
    // empty range such as 5 to 5 gives its lower bound.
    EXPECT_TRUE(v == 3 || v == 4);
    float f = Random::Range(1.0f, 2.0f);
    EXPECT_TRUE(f >= 1.0f && f <= 2.0f);
  }
  EXPECT_EQ(Random::Range(5, 5), 5);
}

struct Counter : Behaviour {
  int* destroyed = nullptr;
  void OnDestroy() override { ++*destroyed; }
};

class SceneTest : public test::WorldTest {
 protected:
  SceneTest() {
    // The builder runs when the scene is loaded, not when it is registered, and writes to this
    // fixture's counters through the captured pointer.
    SceneManager::RegisterScene("Lobby", [this] {
      GameObject::Create("LobbyRoot")->AddComponent<Counter>()->destroyed = &destroyed;
      ++built;
    });
    SceneManager::RegisterScene("Game", [] { GameObject::Create("GameRoot"); });
  }
  int destroyed = 0;
  int built = 0;
};

TEST_F(SceneTest, LoadSingleDestroysRootsNotKeptAcrossLoads) {
  auto* keep = GameObject::Create("Main");
  DontDestroyOnLoad(keep);
  // Child is kept through its parent: it survives the loads below as Main/Child even though its
  // own request is refused.
  auto* child = GameObject::Create("Child");
  child->transform()->SetParent(keep->transform());
  DontDestroyOnLoad(child);  // not a root: refused, the root already keeps it
  EXPECT_EQ(log.Count(LogLevel::Warning, "DontDestroyOnLoad only works for root objects"), 1);

  ASSERT_TRUE(SceneManager::LoadScene("Lobby"));  // between frames: at once
  EXPECT_EQ(SceneManager::activeSceneName(), "Lobby");
  EXPECT_NE(GameObject::Find("LobbyRoot"), nullptr);
  EXPECT_TRUE(SceneManager::LoadScene("Game"));
  EXPECT_EQ(GameObject::Find("LobbyRoot"), nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_NE(GameObject::Find("Main/Child"), nullptr);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);

  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_TRUE(log.HasError("Scene 'Nowhere' couldn't be loaded"));
  // A failed load changes nothing: the name is looked up before the old scene is given up.
  EXPECT_EQ(SceneManager::activeSceneName(), "Game");
}

TEST_F(SceneTest, LoadInsideAFrameHappensAtTheStartOfTheNext) {
  struct Loader : Behaviour {
    void Update() override {
      SceneManager::LoadScene("Lobby");
      // Keeps the request to a single one, whatever number of frames the object lives.
      set_enabled(false);
    }
  };
  auto* go = GameObject::Create("Loader");
  go->AddComponent<Loader>();
  // The object dies in the load, so the test asks a handle and leaves the raw pointer alone
  // afterwards.
  Handle<GameObject> h(go);
  frames.Frame();
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(h.alive());
  frames.Frame();
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(h.destroyed());
}

TEST_F(SceneTest, BackgroundLoadReportsProgressThenDone) {
  auto op = SceneManager::LoadSceneAsync("Lobby");
  ASSERT_NE(op, nullptr);
  bool completed = false;
  op->OnCompleted([&](AsyncOperation& o) { completed = o.is_done(); });
  EXPECT_FALSE(op->is_done());
  EXPECT_EQ(op->progress(), 0.0f);
  frames.Frame();
  // The load is spread over two frames: the first just moves the progress to one half, the second
  // builds the scene and completes the operation.
  EXPECT_EQ(op->progress(), 0.5f);
  EXPECT_EQ(built, 0);
  frames.Frame();
  EXPECT_TRUE(op->is_done());
  EXPECT_TRUE(completed);
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(SceneManager::activeSceneName(), "Lobby");
  EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
}

TEST_F(SceneTest, ARoutineOnAKeptObjectWaitsForTheLoad) {
  struct Switcher : Behaviour {
    std::vector<std::string>* out;
    Routine Run() {
      auto op = SceneManager::LoadSceneAsync("Game");
      co_await WaitForOperation(op);
      out->push_back(SceneManager::activeSceneName());
      co_await NextFrame();
      out->push_back("callback");
    }
  };
  std::vector<std::string> out;
  auto* main = GameObject::Create("Main");
  // Without this the load would destroy the object, and the routine waiting on it would not get to
  // its next line.
  DontDestroyOnLoad(main);
  auto* s = main->AddComponent<Switcher>();
  s->out = &out;
  s->StartRoutine(s->Run());
  // The load ends in the second frame and the routine resumes in that same frame, with the new
  // scene already active. NextFrame then holds back the second entry until the third.
  frames.Frames(2);
  EXPECT_EQ(out, (std::vector<std::string>{"Game"}));
  frames.Frame();
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace hestrel
