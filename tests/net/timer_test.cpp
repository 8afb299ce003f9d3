#include "net/timer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "net/scheduler.h"
#include "net_fakes.h"

namespace kesh {
namespace {

// Ticks (the wheel's jiffy before it advanced) at which a timer ran.
struct Runs {
  TimerManager* wheel;
  std::vector<std::int64_t> ticks;
  Timer::Handler Record() {
    return [this](Timer&) { ticks.push_back(wheel->Jiffies() - 1); };
  }
};

TEST(TimerWheelTest, RunTicksOfOneShotAndPeriodicTimers) {
  struct Case {
    std::uint32_t due, period;
    std::int64_t until;
    std::vector<std::int64_t> ticks;
  };
  const std::vector<Case> cases = {
      {0, 0, 10, {0}},
      {5, 0, 300, {5}},
      {10000, 10000, 30002, {10000, 20001, 30002}},
      {1, 255, 800, {1, 257, 513, 769}},  // re-filed into the slot being run
      {300, 0, 400, {300}},              // via level 2
      {20000, 0, 20000, {20000}},        // via level 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.due << "/" << c.period);
    TimerManager wheel;
    Runs runs{&wheel, {}};
    Timer timer(c.due, c.period);
    timer.Arrived.push_back(runs.Record());
    timer.Start(wheel);
    wheel.Update(c.until);
    EXPECT_EQ(runs.ticks, c.ticks);
    EXPECT_EQ(timer.Started(), c.period != 0);
  }
}

TEST(TimerWheelTest, FilesByDistanceAtEveryLevelBoundary) {
  // Worked by hand at jiffies 100, so Expires = 100 + due: level 1 holds
  // distances 0..255 in slot Expires & 255; levels 2..5 hold up to 2^14,
  // 2^20, 2^26 and beyond, in slot (Expires >> 8, 14, 20, 26) & 63.
  struct Case {
    std::uint32_t due;
    int level;
    int slot;
  };
  const std::vector<Case> cases = {
      {0, 1, 100},         {255, 1, 99},          // 355 wraps to 99
      {256, 2, 1},         {10000, 2, 39},        // 10100 = 39 * 256 + 116
      {16383, 2, 0},       {16384, 3, 1},         // 16483 = 64 * 256 + 99: slot 64 wraps to 0
      {700000, 3, 42},     {1048575, 3, 0},       // 700100 = 42 * 2^14 + 11972
      {1048576, 4, 1},     {50000000, 4, 47},     // 50000100 = 47 * 2^20 + 717028
      {67108863, 4, 0},    {67108864, 5, 1},
      {2684354560u, 5, 40}, {4294967295u, 5, 0},  // 2684354660 = 40 * 2^26 + 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due);
    TimerManager wheel;
    wheel.Update(99);  // jiffies 100, so slots are not all zero
    Timer timer(c.due, 0);
    timer.Start(wheel);
    const auto place = wheel.PlaceOf(timer);
    EXPECT_EQ(place.Level, c.level);
    EXPECT_EQ(place.Slot, c.slot);
  }
}

TEST(TimerWheelTest, FarTimerCascadesDownAndRunsAtItsTick) {
  TimerManager wheel;
  Runs runs{&wheel, {}};
  Timer timer(70000000, 0);
  timer.Arrived.push_back(runs.Record());
  timer.Start(wheel);
  EXPECT_EQ(wheel.PlaceOf(timer).Level, 5);
  wheel.Update(67108864);  // the level-5 slot cascades at tick 2^26
  EXPECT_EQ(wheel.PlaceOf(timer).Level, 4);
  wheel.Update(69999999);
  EXPECT_EQ(wheel.PlaceOf(timer).Level, 1);
  EXPECT_TRUE(runs.ticks.empty());
  wheel.Update(70000000);
  EXPECT_EQ(runs.ticks, std::vector<std::int64_t>{70000000});
}

TEST(TimerWheelTest, HandlersMayRemoveAndAddTimers) {
  TimerManager wheel;
  Runs runs{&wheel, {}};
  Timer victim(10, 0), self(10, 5), spawned(0, 0), again(10, 0);
  victim.Arrived.push_back(runs.Record());
  spawned.Arrived.push_back(runs.Record());
  // Same tick, filed before the victim: removes it, stops itself, files a
  // zero-delay timer (which waits for the next tick).
  self.Arrived.push_back([&](Timer& t) {
    victim.Stop();
    wheel.Remove(t);
    wheel.Add(spawned);
    EXPECT_EQ(runs.ticks.size(), 0u);
  });
  // Start from its own handler does nothing.
  int againRuns = 0;
  again.Arrived.push_back([&](Timer& t) {
    ++againRuns;
    t.Start(wheel);
  });
  self.Start(wheel);
  victim.Start(wheel);
  again.Start(wheel);
  wheel.Update(10);
  EXPECT_TRUE(runs.ticks.empty());
  EXPECT_FALSE(victim.Started());
  EXPECT_FALSE(self.Started());
  EXPECT_FALSE(again.Started());
  wheel.Update(11);
  EXPECT_EQ(runs.ticks, std::vector<std::int64_t>{11});
  wheel.Update(100);
  EXPECT_EQ(againRuns, 1);
}

TEST(TimerWheelTest, TimerRefiledIntoItsOwnSlotCanStillBeRemoved) {
  TimerManager wheel;
  Runs runs{&wheel, {}};
  Timer a(1, 255), b(1, 0), c(257, 0);
  a.Arrived.push_back(runs.Record());
  b.Arrived.push_back(runs.Record());
  c.Arrived.push_back([&](Timer&) { runs.ticks.push_back(-1); });
  a.Start(wheel);
  b.Start(wheel);
  wheel.Update(1);  // a goes back into slot 1, behind the places just run
  c.Start(wheel);   // due at 257 too, filed after a
  EXPECT_EQ(wheel.PlaceOf(a).Slot, 1);
  EXPECT_EQ(wheel.PlaceOf(c).Slot, 1);
  a.Stop();
  wheel.Update(600);
  EXPECT_EQ(runs.ticks, (std::vector<std::int64_t>{1, 1, -1}));
}

TEST(TimerWheelTest, ThrowingHandlerIsLoggedAndTheWheelGoesOn) {
  test::ScopedLog log;
  TimerManager wheel;
  Runs runs{&wheel, {}};
  Timer bad(3, 4), good(3, 0);
  bad.Arrived.push_back([](Timer&) { throw std::runtime_error("boom"); });
  good.Arrived.push_back(runs.Record());
  bad.Start(wheel);
  good.Start(wheel);
  wheel.Update(8);
  EXPECT_EQ(runs.ticks, std::vector<std::int64_t>{3});
  EXPECT_TRUE(bad.Started());  // still periodic
  auto lines = log->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Error] Timer exception, boom : std::runtime_error"), 2);
}

TEST(TimerWheelTest, StalledClockCatchesUpTickByTick) {
  TimerManager wheel;
  Runs runs{&wheel, {}};
  Timer t(0, 99);
  t.Arrived.push_back(runs.Record());
  t.Start(wheel);
  wheel.Update(1000);
  EXPECT_EQ(runs.ticks, (std::vector<std::int64_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

TEST(TimerWheelTest, DestroyedTimerLeavesTheWheel) {
  TimerManager wheel;
  {
    Timer t(5, 0);
    t.Arrived.push_back([](Timer&) { FAIL(); });
    t.Start(wheel);
  }
  wheel.Update(10);
}

TEST(SchedulerTest, SecondInvokeReplacesThePendingTimer) {
  TimerManager wheel;
  Scheduler scheduler(wheel);
  std::vector<std::string> ran;
  scheduler.Invoke(1, [&] { ran.push_back("first"); }, 100);
  wheel.Update(50);
  scheduler.Invoke(1, [&] { ran.push_back("second"); }, 100);
  scheduler.Invoke(2, [&] { ran.push_back("other key"); }, 10);
  wheel.Update(149);
  EXPECT_EQ(ran, std::vector<std::string>{"other key"});
  wheel.Update(151);
  EXPECT_EQ(ran, (std::vector<std::string>{"other key", "second"}));
  EXPECT_FALSE(scheduler.Pending(1));
  scheduler.Stop(1);  // after it ran: harmless
  scheduler.Stop(9);  // never scheduled
  wheel.Update(1000);
  EXPECT_EQ(ran.size(), 2u);
}

TEST(SchedulerTest, PeriodicActionStopsAndReschedulesItselfFromItsHandler) {
  TimerManager wheel;
  Scheduler scheduler(wheel);
  int periodic = 0;
  std::vector<std::int64_t> chained;
  // Stopping its own key from inside its handler: the wrapper is freed only
  // after the handler returns (AddressSanitizer watches this).
  scheduler.Invoke(1, [&] {
    if (++periodic == 3) scheduler.Stop(1);
  }, 10, 10);
  // Rescheduling the same key from inside its handler works: a new timer.
  std::function<void()> chain = [&] {
    chained.push_back(wheel.Jiffies() - 1);
    if (chained.size() < 3) scheduler.Invoke(2, chain, 5);
  };
  scheduler.Invoke(2, chain, 5);
  wheel.Update(200);
  EXPECT_EQ(periodic, 3);
  EXPECT_EQ(chained, (std::vector<std::int64_t>{5, 11, 17}));
}

TEST(SchedulerTest, DestroyingTheSchedulerCancelsItsTimers) {
  TimerManager wheel;
  int ran = 0;
  {
    Scheduler scheduler(wheel);
    scheduler.Invoke(1, [&] { ++ran; }, 5, 5);
  }
  wheel.Update(100);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace kesh
