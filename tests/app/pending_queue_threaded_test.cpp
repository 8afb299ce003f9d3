/*
 * Four threads queue work while the main thread keeps running passes, and the totals show that
 * nothing is lost, doubled or run on another thread.
 */
#include "app/pending_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hestrel {
namespace {

TEST(PendingQueueThreaded, WorkFromManyThreadsAllRunsOnThePassThread) {
  PendingQueue<int> queue;
  constexpr int kThreads = 4, kEach = 200;
  const auto main_id = std::this_thread::get_id();
  int actions = 0, commands = 0, off_thread = 0;  // touched by passes only
  std::atomic<int> done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        queue.QueueAction([&] {
          if (std::this_thread::get_id() != main_id) ++off_thread;
          ++actions;
        });
        queue.QueueCommand(i);
      }
      // Raised after the thread's last item is queued, so the loop below ends when all queuing is
      // over.
      done++;
    });
  auto pass = [&] { queue.RunPass([&](int&) { ++commands; }, [](std::exception_ptr) {}); };
  while (done.load() < kThreads) pass();
  for (auto& w : workers) w.join();
  // Items queued after the last pass in the loop are still waiting. With them the totals reach 4 *
  // 200 = 800.
  pass();
  EXPECT_EQ(actions, kThreads * kEach);
  EXPECT_EQ(commands, kThreads * kEach);
  EXPECT_EQ(off_thread, 0);
}

}  // namespace
}  // namespace hestrel
