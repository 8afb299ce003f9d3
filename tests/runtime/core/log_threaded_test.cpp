#include "runtime/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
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
  std::atomic<bool> removed{false};
  std::atomic<int> late_calls{0};
  auto id = Log::AddListener([&](LogLevel, std::string_view) {
    if (removed.load()) late_calls++;
  });
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop.load()) Log::Info("tick");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Log::RemoveListener(id);
  removed.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop.store(true);
  writer.join();
  EXPECT_EQ(late_calls.load(), 0);
  Log::SetEcho(true);
}

}  // namespace
}  // namespace hestrel
