#include "net/loop.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <future>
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

// Runs f on the loop thread and waits for it.
void OnLoop(Loop& loop, const std::function<void()>& f) {
  std::promise<void> done;
  auto future = done.get_future();
  loop.Enqueue([&] {
    f();
    done.set_value();
  });
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
}

TEST(LoopThreadedTest, StopDrainsLateJobsThenOnlyDrainsForever) {
  Loop loop;
  std::atomic<int> ran{0};
  // Posted from another thread after Stop, while the loop still runs: the
  // final drain runs it.
  loop.Enqueue([&] {
    loop.Stop();
    std::thread([&] { loop.Enqueue([&] { ++ran; }); }).join();
  });
  std::thread runner([&] { loop.Run(); });
  runner.join();
  EXPECT_EQ(ran.load(), 1);
  // Posted after Run returned: no thread runs it...
  loop.Enqueue([&] { ++ran; });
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
  std::thread runner([&] { loop.Run(); });
  // Moves the clock and runs the wheel up to it on the loop thread.
  auto advance = [&](std::int64_t ms) {
    clock->Advance(ms);
    OnLoop(loop, [&] { loop.Tick(); });
  };
  OnLoop(loop, [&] {
    loop.Tick();  // the wheel is at tick 1
    scheduler = std::make_unique<Scheduler>(loop.TimerMgr);
    scheduler->Invoke(1, [&] { ++runs; }, 10000, 10000);
  });
  // Filed at tick 1: due at tick 1 + 10000.
  advance(10000);
  EXPECT_EQ(runs.load(), 0);
  advance(1);
  EXPECT_EQ(runs.load(), 1);
  advance(10000);
  EXPECT_EQ(runs.load(), 1);  // runs are period + 1 apart
  advance(1);
  EXPECT_EQ(runs.load(), 2);
  OnLoop(loop, [&] { scheduler.reset(); });
  loop.Stop();
  runner.join();
}

TEST(LoopThreadedTest, JobsAndSocketCompletionsWakeAWaitingLoop) {
  // A loop whose passes would otherwise wait out their whole period: every
  // wake must come from the job or the completion itself. Under a period of
  // a minute, a missed wake shows as a test that never ends.
  Loop loop;
  loop.Period = 60000;
  std::thread runner([&] { loop.Run(); });
  for (int i = 0; i < 100; ++i) OnLoop(loop, [] {});
  std::promise<std::thread::id> ranOn;
  boost::asio::post(loop.Context(), [&] { ranOn.set_value(std::this_thread::get_id()); });
  EXPECT_EQ(ranOn.get_future().get(), runner.get_id());
  // Stop wakes it too; the final drain ends with a job that stops waiting.
  loop.Enqueue([&] { loop.Period = 0; });
  loop.Stop();
  runner.join();
}

TEST(BlockingCollectionThreadedTest, TryTakeWaitsForAnAddAndMayEndEarly) {
  BlockingCollection<int> queue;
  EXPECT_FALSE(queue.TryTake(20).has_value());
  std::thread producer([&] { queue.Add(7); });
  auto item = queue.TryTake(60000);
  producer.join();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(*item, 7);
  // Add then Take leaves the event signalled: the next wait ends at once,
  // empty-handed (a wait of a minute would show as a hung test).
  queue.Add(1);
  EXPECT_EQ(queue.Take().value_or(-1), 1);
  EXPECT_FALSE(queue.TryTake(60000).has_value());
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
