#include "net/loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/scheduler.h"
#include "net_fakes.h"

namespace kesh {
namespace {

using namespace std::chrono_literals;

// Polls until pred holds or two seconds pass.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 400; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

TEST(LoopThreadedTest, JobsFromManyThreadsRunInOrderOnTheLoopThread) {
  Loop loop;
  std::thread runner([&] { loop.Run(); });
  constexpr int kProducers = 4, kJobs = 2000;
  std::vector<std::vector<int>> seen(kProducers);  // loop thread only
  std::atomic<int> wrongThread{0};
  const auto loopId = runner.get_id();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kJobs; ++i) {
        loop.Enqueue([&, p, i] {
          if (std::this_thread::get_id() != loopId) ++wrongThread;
          seen[p].push_back(i);
        });
      }
    });
  }
  for (auto& t : producers) t.join();
  loop.Stop();
  runner.join();  // the final drain runs what was still queued
  EXPECT_EQ(wrongThread.load(), 0);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kJobs));
    EXPECT_TRUE(std::is_sorted(seen[p].begin(), seen[p].end()));
  }
}

TEST(LoopThreadedTest, ThrowingJobIsLoggedAndTheNextOneRuns) {
  test::ScopedLog log;
  Loop loop;
  std::atomic<bool> after{false};
  loop.Enqueue([] { throw std::runtime_error("boom"); });
  loop.Enqueue([&] { after = true; });
  std::thread runner([&] { loop.Run(); });
  EXPECT_TRUE(WaitFor([&] { return after.load(); }));
  loop.Stop();
  runner.join();
  EXPECT_TRUE(log->Has("[Fatal] boom : std::runtime_error"));
}

TEST(LoopThreadedTest, StopDrainsLateJobsThenOnlyDrainsForever) {
  Loop loop;
  std::atomic<int> ran{0};
  // Posted while the drain waits: runs.
  std::thread late;
  loop.Enqueue([&] {
    loop.Stop();
    late = std::thread([&] {
      std::this_thread::sleep_for(5ms);
      loop.Enqueue([&] { ++ran; });
    });
  });
  std::thread runner([&] { loop.Run(); });
  runner.join();
  late.join();
  EXPECT_EQ(ran.load(), 1);
  // Posted after Run returned: nobody runs it...
  loop.Enqueue([&] { ++ran; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ran.load(), 1);
  // ...until Run is called again, which only drains and returns.
  std::thread again([&] { loop.Run(); });
  again.join();
  EXPECT_EQ(ran.load(), 2);
}

TEST(LoopThreadedTest, WheelFollowsAnInjectedClock) {
  auto clock = std::make_shared<ManualClock>(5000);
  Loop loop(clock);
  std::atomic<int> runs{0};
  std::unique_ptr<Scheduler> scheduler;
  loop.Enqueue([&] {
    scheduler = std::make_unique<Scheduler>(loop.TimerMgr);
    scheduler->Invoke(1, [&] { ++runs; }, 10000, 10000);
  });
  std::thread runner([&] { loop.Run(); });
  std::this_thread::sleep_for(30ms);
  // Filed after the first pass ran tick 0: due at tick 1 + 10000.
  clock->Advance(10000);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(runs.load(), 0);
  clock->Advance(1);
  EXPECT_TRUE(WaitFor([&] { return runs.load() == 1; }));
  clock->Advance(10000);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(runs.load(), 1);  // runs are period + 1 apart
  clock->Advance(1);
  EXPECT_TRUE(WaitFor([&] { return runs.load() == 2; }));
  loop.Enqueue([&] { scheduler.reset(); });
  loop.Stop();
  runner.join();
}

TEST(BlockingCollectionThreadedTest, TryTakeWaitsForAnAddAndMayEndEarly) {
  BlockingCollection<int> queue;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.TryTake(20).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);
  std::thread producer([&] {
    std::this_thread::sleep_for(10ms);
    queue.Add(7);
  });
  auto item = queue.TryTake(2000);
  producer.join();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(*item, 7);
  // Add then Take leaves the event signalled: the next wait ends at once,
  // empty-handed.
  queue.Add(1);
  EXPECT_EQ(queue.Take().value_or(-1), 1);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.TryTake(1000).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(ConcurrentStackThreadedTest, PushesFromManyThreadsAreAllPopped) {
  ConcurrentStack<int> stack;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) stack.Push(t * 1000 + i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(stack.Count(), 2000u);
  int popped = 0;
  while (stack.TryPop()) ++popped;
  EXPECT_EQ(popped, 2000);
  EXPECT_FALSE(stack.TryPop().has_value());
}

}  // namespace
}  // namespace kesh
