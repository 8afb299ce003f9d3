// Adding and firing 100,000 timers on the wheel, beside a std::priority_queue
// of the same timers run in the same process: "x_heap" is the wheel's time
// over the heap's (goal: at most 0.5).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "net/timer.h"

namespace {

constexpr int kTimers = 100000;

std::vector<std::uint32_t> Dues(std::uint32_t spread) {
  std::mt19937 rng(7);
  std::vector<std::uint32_t> dues(kTimers);
  for (auto& d : dues) d = rng() % spread;
  return dues;
}

// The same work on a binary heap ordered by expiry (and filing order).
double HeapSeconds(const std::vector<std::uint32_t>& dues, std::int64_t rounds) {
  struct Item {
    std::int64_t expires;
    int seq;
    bool operator>(const Item& o) const { return expires != o.expires ? expires > o.expires : seq > o.seq; }
  };
  std::vector<kesh::Timer> timers(kTimers);
  std::int64_t fired = 0;
  for (auto& t : timers) t.Arrived.push_back([&fired](kesh::Timer&) { ++fired; });
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t r = 0; r < rounds; ++r) {
    std::vector<Item> storage;
    storage.reserve(kTimers);
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap(std::greater<>{}, std::move(storage));
    for (int i = 0; i < kTimers; ++i) heap.push({dues[i], i});
    while (!heap.empty()) {
      kesh::Timer& t = timers[heap.top().seq];
      heap.pop();
      for (auto& h : t.Arrived) h(t);
    }
  }
  benchmark::DoNotOptimize(fired);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
}

void BM_WheelAddAndFire(benchmark::State& state) {
  const auto dues = Dues(static_cast<std::uint32_t>(state.range(0)));
  std::vector<kesh::Timer> timers(kTimers);
  std::int64_t fired = 0;
  for (int i = 0; i < kTimers; ++i) {
    timers[i].DueTime = dues[i];
    timers[i].Arrived.push_back([&fired](kesh::Timer&) { ++fired; });
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kesh::TimerManager wheel;
    for (auto& t : timers) wheel.Add(t);
    wheel.Update(state.range(0));
  }
  double own = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
  if (fired != static_cast<std::int64_t>(kTimers) * state.iterations()) state.SkipWithError("not every timer fired");
  state.counters["x_heap"] = own / HeapSeconds(dues, state.iterations());
  state.SetItemsProcessed(state.iterations() * kTimers);
}
// Due times spread over 1 s, 10 s and 100 s.
BENCHMARK(BM_WheelAddAndFire)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
