// One update pass of the tween library over 10,000 running float tweens,
// beside a plain loop that moves the same 10,000 values along the same ease
// curve, in the same process: "x_plain" is the pass's time over the loop's.
// The figure is what the library adds: the list, the state checks, the time
// line and the setter call through std::function.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/tween/value_tween.h"

namespace {

constexpr int kCount = 10000;
constexpr double kStep = 1.0 / 60;

double PlainSeconds(std::vector<float>& values, std::int64_t rounds) {
  std::vector<double> elapsed(values.size(), 0.0);
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      elapsed[i] += kStep;
      const double d = 1000.0 + static_cast<double>(i % 7);
      const float p = static_cast<float>(elapsed[i] / d);
      values[i] = 0 + 1000.0f * hestrel::EaseValue(hestrel::Ease::OutQuad, p);
    }
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
}

void BM_UpdateOf10000Tweens(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  hestrel::World world;
  hestrel::Tweens::ResetDefaults();
  std::vector<float> values(kCount, 0.0f);
  for (int i = 0; i < kCount; ++i) {
    float* v = &values[static_cast<std::size_t>(i)];
    hestrel::ValueTween<float>::Create([v] { return *v; }, [v](const float& x) { *v = x; }, 1000.0f,
                                       1000.0f + static_cast<float>(i % 7));
  }
  hestrel::Tweens::Update(hestrel::UpdateType::Normal, kStep, kStep);  // every tween started

  std::int64_t passes = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hestrel::Tweens::Update(hestrel::UpdateType::Normal, kStep, kStep);
    ++passes;
  }
  const double pass = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(passes);
  std::vector<float> plain(kCount, 0.0f);
  const double base = PlainSeconds(plain, passes);
  benchmark::DoNotOptimize(plain.data());
  state.counters["plain_us"] = base * 1e6;
  state.counters["x_plain"] = pass / base;
  hestrel::Tweens::KillAll();
}
BENCHMARK(BM_UpdateOf10000Tweens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
