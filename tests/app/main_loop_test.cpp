/*
 * Drives the main component one frame at a time: queued actions and delays, routines, the back
 * key, pause and resume, posted messages and a scene change. The fixture runs the start scene
 * until Main exists and then clears the log, so a test sees its own lines alone. Work is queued
 * first and checked after frames.Frame(), because the queue and the messages are served by the
 * frame, not by the call that adds to them.
 */
#include <stdexcept>

#include "startup_fixture.h"

namespace hestrel {
namespace {

// The start scene run to the point where the main component ticks.
class MainLoopTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    scene_ = Build();
    FrameOfHandOver(scene_);
    frames.Frame();  // Main's start step
    ASSERT_NE(Main::Inst(), nullptr);
    // Start-up lines would otherwise spoil the tests that compare the whole log or count its
    // errors.
    log.Clear();
  }
  Scene scene_;
};

TEST_F(MainLoopTest, QueuedWorkRunsInOrderWithRoutinesFirst) {
  std::vector<std::string> seen;
  Main::PendingAction([&] { seen.push_back("a1"); });
  Main::DelayRun(0, [&] { seen.push_back("delayed"); });
  // The inner action is queued while the pass is running and still runs in it, after a2.
  Main::PendingAction([&] {
    seen.push_back("a2");
    Main::PendingAction([&] { seen.push_back("queued inside the pass"); });
  });
  frames.Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "queued inside the pass"}));
  frames.Frame();  // a zero wait still waits for the next frame
  EXPECT_EQ(seen.back(), "delayed");
  frames.Frames(3);
  EXPECT_EQ(seen.size(), 4u);  // nothing runs twice
}

TEST_F(MainLoopTest, DelayRunWaitsScaledTime) {
  int ran = 0;
  Main::DelayRun(1.0f, [&] { ++ran; });
  // Each 1/30 s frame now counts as 1/60 s of game time: 59 frames give about 0.98 s, and the
  // three after them bring it to about 1.03 s.
  Time::set_timeScale(0.5f);
  frames.Frames(59);  // 59/30 s real, under 1 s of game time
  EXPECT_EQ(ran, 0);
  frames.Frames(3);
  EXPECT_EQ(ran, 1);
}

// The throw ends the pass, so a3 waits for the next frame. The failed action is removed with a1,
// and neither comes back in the third frame.
TEST_F(MainLoopTest, FailingActionIsLoggedDroppedAndTheRestRunNextFrame) {
  std::vector<std::string> seen;
  Main::PendingAction([&] { seen.push_back("a1"); });
  Main::PendingAction([] { throw std::runtime_error("queued action broke"); });
  Main::PendingAction([&] { seen.push_back("a3"); });
  frames.Frame();
  EXPECT_EQ(seen, std::vector<std::string>{"a1"});
  EXPECT_TRUE(log.HasError("queued action broke"));
  frames.Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a3"}));
  frames.Frame();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

TEST_F(MainLoopTest, RunCoroutineInfoRunsTheRoutineThenItsCompletion) {
  std::vector<std::string> seen;
  // The coroutine reaches its captures through the lambda object, so the lambda is a named local
  // that outlives the frames below.
  auto work = [&]() -> Routine {
    seen.push_back("step 1");
    co_await NextFrame();
    seen.push_back("step 2");
  };
  Main::Inst()->StartRoutine(Main::Inst()->RunCoroutineInfo({work(), [&] { seen.push_back("done"); }}));
  // StartRoutine runs the body at once up to its first wait; the rest and the completion follow in
  // the next frame.
  EXPECT_EQ(seen, std::vector<std::string>{"step 1"});
  frames.Frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"step 1", "step 2", "done"}));
}

TEST_F(MainLoopTest, BackKeyRaisesTheSlotOnlyOnceScriptsHaveStarted) {
  int backs = 0;
  NotificationToLua::OnMenuBack = [&] { ++backs; };
  Input::TapKey(KeyCode::Escape);
  frames.Frame();
  EXPECT_EQ(backs, 0);  // scripts not started
  LuaManager::isStartOk = true;
  Input::PressKey(KeyCode::Escape);
  frames.Frame();
  EXPECT_EQ(backs, 0);  // pressed, not released
  Input::ReleaseKey(KeyCode::Escape);
  frames.Frame();
  EXPECT_EQ(backs, 1);
  frames.Frame();
  EXPECT_EQ(backs, 1);  // once per release
  Input::TapKey(KeyCode::Escape);
  frames.Frame();
  EXPECT_EQ(backs, 2);
  // Also lets go of the reference to the local counter.
  NotificationToLua::OnMenuBack = nullptr;
  Input::TapKey(KeyCode::Escape);
  frames.Frame();  // unset: nothing, no failure
}

TEST_F(MainLoopTest, PauseAndResumeLogTheirLinesThenRaiseTheirSlots) {
  Util::SetTickSource([] { return 1'234'567; });
  std::vector<std::string> order;
  NotificationToLua::OnPause = [&] { order.push_back("OnPause"); };
  NotificationToLua::OnResume = [&] { order.push_back("OnResume"); };
  world.SetPaused(true);
  world.SetPaused(false);
  EXPECT_EQ(order, (std::vector<std::string>{"OnPause", "OnResume"}));
  // The tick 1234567 is printed as 3456: the last digit is dropped and the four before it are
  // kept.
  std::vector<std::string> want{"3456\t[Log]游戏暂停 一切停止", "3456\t[Log]游戏开始  万物生机"};
  EXPECT_EQ(log.texts(), want);

  NotificationToLua::ClearAll();
  log.Clear();
  world.SetPaused(true);
  world.SetPaused(false);
  EXPECT_EQ(log.texts(), want);  // only the lines, no failure
}

TEST_F(MainLoopTest, MessagesPostedAnywhereAreHandledInTheNextFrame) {
  std::vector<int> got;
  MessageCenter::Register("Download", MessageFunc::Native([&](const MessageArgs& a) {
    got.push_back(std::any_cast<int>(a[0]));
  }));
  // Post and Call are both deferred, even on the main thread, and share one order.
  MessageCenter::Post("Download", {1});
  MessageCenter::Call(MessageFunc::Native([&](const MessageArgs& a) { got.push_back(std::any_cast<int>(a[0])); }),
                      {2});
  EXPECT_TRUE(got.empty());
  frames.Frame();
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

TEST_F(MainLoopTest, MainComponentOutlivesASceneLoadAndAddsComponents) {
  world.RegisterScene("Other", [] { GameObject::Create("other root"); });
  world.LoadScene("Other");
  frames.Frame();
  ASSERT_NE(Main::Inst(), nullptr);
  // The same object as before the load, not a new one built in its place.
  EXPECT_EQ(Main::Inst()->gameObject(), scene_.main);
  auto* added = Main::AddComponent<Graphic>();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->gameObject(), scene_.main);
}

}  // namespace
}  // namespace hestrel
