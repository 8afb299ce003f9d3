/*
 * Queues work for the main component from a worker thread and checks that it runs on the main
 * thread, without loss. The counters are plain ints because the handlers that change them are
 * expected to run on the main thread alone.
 */
#include <atomic>
#include <thread>

#include "startup_fixture.h"

namespace hestrel {
namespace {

using MainLoopThreaded = test::StartupTest;

TEST_F(MainLoopThreaded, WorkFromAWorkerRunsOnTheMainThread) {
  Scene s = Build();
  FrameOfHandOver(s);
  frames.Frame();
  int delayed_frame = 0, off_main = 0, actions = 0;  // main thread only
  std::thread worker([&] {
    Main::DelayRun(2.0f, [&] {
      if (!Application::IsMainThread()) ++off_main;
      delayed_frame = static_cast<int>(world.time().frame_count);
    });
    for (int i = 0; i < 200; ++i)
      Main::PendingAction([&] {
        if (!Application::IsMainThread()) ++off_main;
        ++actions;
      });
  });
  // Joined before any frame runs, so all 201 items are queued under the same frame count and
  // queued_at is a fixed starting point.
  worker.join();
  const int queued_at = static_cast<int>(world.time().frame_count);
  frames.Frames(70);
  EXPECT_EQ(actions, 200);
  EXPECT_EQ(off_main, 0);
  // Two seconds of 1/30 s frames after the next frame step.
  EXPECT_NEAR(delayed_frame - queued_at, 61, 1);
}

TEST_F(MainLoopThreaded, MessageCallFromAWorkerRunsOnTheMainThread) {
  Scene s = Build();
  FrameOfHandOver(s);
  int calls = 0, off_main = 0;
  auto handler = MessageFunc::Native([&](const MessageArgs&) {
    if (!Application::IsMainThread()) ++off_main;
    ++calls;
  });
  std::atomic<bool> done{false};
  // Here frames run while the worker is still posting, so adding and draining overlap.
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) MessageCenter::Call(handler, {});
    done = true;
  });
  while (!done) frames.Frame();
  worker.join();
  // Picks up messages posted after the loop's last frame had already drained the queue.
  frames.Frame();
  EXPECT_EQ(calls, 100);
  EXPECT_EQ(off_main, 0);
}

}  // namespace
}  // namespace hestrel
