// One frame of the pump over 10,000 behaviours whose Update does trivial
// work, beside a plain loop making the same 10,000 virtual calls on the same
// objects, run in the same process: "x_plain" is the frame's time over the
// loop's (goal: at most 1.5). The loop pays the same memory traffic as the
// frame, so the figure is what the pump adds: lists, checks, guards, phases.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"

std::int64_t g_sink = 0;

// Outside the anonymous namespace, so the plain loop can't prove the dynamic
// type and makes a real virtual call, as the pump does.
struct Counter : hestrel::Behaviour {
  std::int64_t n = 0;
  void Update() override;
};
void Counter::Update() { g_sink += ++n; }

namespace {

constexpr int kCount = 10000;

double PlainSeconds(const std::vector<Counter*>& order, std::int64_t rounds) {
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t r = 0; r < rounds; ++r)
    for (Counter* c : order) c->Update();
  benchmark::DoNotOptimize(g_sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
}

void BM_FrameOf10000Behaviours(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  hestrel::World world;
  world.time().fixed_delta_time = 1.0;  // no fixed step inside the measured frames
  std::vector<Counter*> plain;
  for (int i = 0; i < kCount; ++i) plain.push_back(hestrel::GameObject::Create("o")->AddComponent<Counter>());
  world.Step(1.0 / 60);  // Start, and the callbacks not overridden drop off their lists
  world.Step(1.0 / 60);

  std::int64_t frames = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    world.Step(1.0 / 60);
    ++frames;
  }
  double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 static_cast<double>(frames);
  double base = PlainSeconds(plain, frames);
  benchmark::DoNotOptimize(g_sink);
  state.counters["plain_us"] = base * 1e6;
  state.counters["x_plain"] = frame / base;
}
BENCHMARK(BM_FrameOf10000Behaviours)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
