#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hestrel {
namespace {

constexpr int kThreads = 8;
constexpr int kLines = 500;

TEST(LogThreaded, EveryLineFromEveryThreadReachesEachListenerOneAtATime) {
  Log::SetEcho(false);
  // Plain counters: the log promises AnyThread listeners never run at once,
  // so the thread sanitizer would flag a broken promise here.
  int any_count = 0;
  std::vector<int> per_thread(kThreads, 0);
  auto any = Log::AddListener([&](LogLevel, std::string_view text) {
    ++any_count;
    per_thread[static_cast<std::size_t>(text[0] - 'a')]++;
  });
  int main_count = 0;
  auto main = Log::AddListener([&](LogLevel, std::string_view) { ++main_count; }, Log::Delivery::MainThread);

  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t] {
      std::string tag(1, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) Log::Info(tag + std::to_string(i));
    });
  // The main thread drains while the workers write.
  for (int i = 0; i < 50; ++i) Log::DeliverPending();
  for (auto& w : workers) w.join();
  Log::DeliverPending();

  EXPECT_EQ(any_count, kThreads * kLines);
  for (int n : per_thread) EXPECT_EQ(n, kLines);
  EXPECT_EQ(main_count, kThreads * kLines);
  Log::RemoveListener(any);
  Log::RemoveListener(main);
  Log::SetEcho(true);
}

TEST(LogThreaded, RemovingAListenerWaitsUntilItIsIdle) {
  Log::SetEcho(false);
  // The listener blocks inside its first call until the test lets it go, so
  // a removal made meanwhile meets a call that is still running.
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false, returned = false;
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  auto id = Log::AddListener([&](LogLevel, std::string_view) {
    if (calls++ > 0) return;
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    finished = true;
  });
  std::thread writer([] { Log::Info("held"); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  bool finished_at_return = false;
  std::thread remover([&] {
    Log::RemoveListener(id);
    finished_at_return = finished.load();
    std::lock_guard lock(m);
    returned = true;
    cv.notify_all();
  });
  {
    // A removal that does not wait comes back at once; give it the chance
    // before letting the listener go.
    std::unique_lock lock(m);
    EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return returned; }))
        << "RemoveListener returned while the listener was still running";
    release = true;
    cv.notify_all();
  }
  remover.join();
  writer.join();
  EXPECT_TRUE(finished_at_return);

  // Removed means never called again.
  Log::Info("after");
  std::thread([] { Log::Info("after, elsewhere"); }).join();
  EXPECT_EQ(calls.load(), 1);
  Log::SetEcho(true);
}

}  // namespace
}  // namespace hestrel
