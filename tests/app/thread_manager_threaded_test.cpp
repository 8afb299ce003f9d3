/*
 * Brings the application up through its start-up scene, then checks where background work and its
 * completion run, what happens when the work throws, and what a download logs. Completions arrive
 * while frames are being run, so a test that waits for one has to keep running frames through the
 * fixture's polling helper. Counts of log lines are the main evidence for failures and downloads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/main.h"
#include "app/thread_manager.h"
#include "download_files.h"
#include "runtime/core/application.h"
#include "startup_fixture.h"
#include "support/http_test_server.h"

namespace hestrel {
namespace {

using namespace std::chrono_literals;

class ThreadManagerTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    scene_ = Build();
    FrameOfHandOver(scene_);
    frames.Frame();  // Main's start step
    ASSERT_NE(Main::Inst(), nullptr);
    // Cleared last, so that messages logged during start-up do not add to the counts the tests
    // make.
    log.Clear();
  }
  // Runs frames until done holds (or three seconds pass).
  bool FramesUntil(const std::function<bool()>& done) {
    // The condition is tested before each frame, so one that already holds costs no frame; the
    // call after the loop catches a result of the last frame.
    for (int i = 0; i < 1500 && !done(); ++i) {
      frames.Frame();
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  Scene scene_;
};

TEST_F(ThreadManagerTest, DoRunsTheWorkOffTheMainThreadAndTheCompletionOnIt) {
  // Starts with the value the test does not expect, so work that never ran would fail the check
  // below.
  std::atomic<bool> workOnMain{true};
  std::atomic<bool> release{false};
  int completions = 0;
  bool completionOnMain = false;
  ThreadManager::Do(
      [&] {
        workOnMain = Application::IsMainThread();
        while (!release) std::this_thread::yield();
      },
      [&] {
        ++completions;
        completionOnMain = Application::IsMainThread();
      });
  // The work spins until release is set, so these frames give an early completion the chance to
  // show itself.
  frames.Frames(3);
  EXPECT_EQ(0, completions) << "the work has not returned yet";
  release = true;
  ASSERT_TRUE(FramesUntil([&] { return completions > 0; }));
  // Further frames would reveal a completion that is delivered twice.
  frames.Frames(2);
  EXPECT_EQ(1, completions);
  EXPECT_FALSE(workOnMain);
  EXPECT_TRUE(completionOnMain);
}

TEST_F(ThreadManagerTest, AThrowingWorkIsLoggedAndStillCompletes) {
  int completions = 0;
  ThreadManager::Do([] { throw std::runtime_error("work broke"); }, [&] { ++completions; });
  ASSERT_TRUE(FramesUntil([&] { return completions > 0; }));
  EXPECT_EQ(1, log.Count("ThreadManager.Do: work broke"));
}

TEST_F(ThreadManagerTest, DownloadFileLogsItsOutcome) {
  test::HttpTestServer server({{"/f", {.body = test::DownloadBody(5000)}}});
  const std::string root = Application::persistentDataPath() + "/";
  ThreadManager::DownloadFile(server.Url("/f?key=1"), root + "a.bin", nullptr, nullptr);
  ThreadManager::DownloadFile(server.Url("/missing"), root + "b.bin", nullptr, nullptr);
  EXPECT_EQ(1, log.Count("---DownloadFile " + server.Url("/f") + " to " + root + "a.bin")) << ::testing::PrintToString(log.texts());
  // The two downloads may end in either order, so the wait is for both outcome lines.
  ASSERT_TRUE(FramesUntil([&] { return log.Count("DownloadFile finish!") == 1 && log.Count("faild!") == 1; }))
      << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.Count("DownloadFile finish!" + server.Url("/f")));
  EXPECT_EQ(1, log.Count("DownloadFile " + server.Url("/missing") + " faild!HTTP 404"));
  EXPECT_EQ(0, log.Count("key=1"));
  EXPECT_TRUE(test::ReadWholeFile(root + "a.bin") == test::DownloadBody(5000));
}

}  // namespace
}  // namespace hestrel
