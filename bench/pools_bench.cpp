// Spawning and despawning 10,000 instances of one template in a frame from a
// warm spawn pool, beside instantiating and destroying the same 10,000 copies
// in a frame, run in the same process: "x_instantiate" is the pool's time over
// the plain one (below 1: the pool is cheaper). Both frames include the
// world's step, where the plain copies are freed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "pools/by_spawn_pool.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"

namespace {

constexpr int kCount = 10000;

hestrel::GameObject* MakeTemplate() {
  hestrel::GameObject* coin = hestrel::GameObject::Create("Coin");
  hestrel::GameObject* body = hestrel::GameObject::Create("Body");
  body->transform()->SetParent(coin->transform(), false);
  return coin;
}

double PlainSeconds(hestrel::World& world, hestrel::GameObject* tmpl, std::int64_t rounds) {
  std::vector<hestrel::GameObject*> made(kCount);
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t r = 0; r < rounds; ++r) {
    for (auto& m : made) m = hestrel::Instantiate(tmpl);
    for (auto* m : made) hestrel::Destroy(m);
    world.Step(1.0 / 60);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
}

void BM_SpawnAndDespawn10000(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  hestrel::World world;
  world.time().fixed_delta_time = 1.0;
  hestrel::GameObject* tmpl = MakeTemplate();
  hestrel::GameObject* owner = hestrel::GameObject::Create("BenchPool");
  owner->SetActive(false);
  auto* pool = owner->AddComponent<hestrel::pools::BY_SpawnPool>();
  auto option = std::make_shared<hestrel::pools::PrefabPool>();
  option->prefab = tmpl->transform();
  option->preloadAmount = kCount;
  pool->perPrefabPoolOptions.push_back(option);
  owner->SetActive(true);
  world.Step(1.0 / 60);

  std::vector<hestrel::Transform*> out(kCount);
  std::int64_t frames = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (auto& t : out) t = pool->Spawn(tmpl->transform());
    for (auto* t : out) pool->Despawn(t);
    world.Step(1.0 / 60);
    ++frames;
  }
  const double pooled =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(frames);
  const double plain = PlainSeconds(world, tmpl, frames);
  state.counters["plain_us"] = plain * 1e6;
  state.counters["x_instantiate"] = pooled / plain;
}
BENCHMARK(BM_SpawnAndDespawn10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
