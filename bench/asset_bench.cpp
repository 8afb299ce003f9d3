// Asset loads against their baselines, measured side by side in one run:
//   CachedLoadAsset  ResourceManager::LoadAsset of a cached asset against a
//                    bare hash-map lookup of the same key ("x_map": time per
//                    load over time per lookup; goal at most 3).
//   BundleRead       opening a 50 MB bundle and reading every asset in it
//                    (each entry's CRC checked) against read(2) of the same
//                    file into a new buffer ("x_read_speed": our MB/s over
//                    read's; goal at least 0.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/resource_manager.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/log.h"
#include "support/bundle_maker.h"
#include "thread_time.h"

namespace {

void CachedLoadAsset(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  using hestrel::ResourceManager;
  hestrel::test::BundleEntries entries;
  // Names of the length the lobby's assets have: the joined key ("lobby_ui",
  // a NUL, "hall_icon_12") is longer than a string keeps without allocating.
  for (int i = 0; i < 64; ++i) entries.emplace_back("ui/hall_icon_" + std::to_string(i) + ".txt", "x");
  ResourceManager::AddBundle("lobby_ui", hestrel::AssetBundle::LoadFromMemory(hestrel::test::MakeBundle(entries)), false);
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("hall_icon_" + std::to_string(i));
  for (const auto& n : names) ResourceManager::LoadAsset("lobby_ui", n);  // cached from here on
  // The baseline: the same keys in a plain map of the same kind.
  std::unordered_map<std::string, hestrel::Handle<hestrel::Object>> bare;
  std::vector<std::string> keys;
  for (const auto& n : names) {
    keys.push_back(ResourceManager::CacheKey("lobby_ui", n));
    bare[keys.back()] = ResourceManager::LoadAsset("lobby_ui", n);
  }
  constexpr int kRounds = 1000;
  double spent = 0, base = 0;
  for (auto _ : state) {
    spent += ThreadNanos([&] {
      for (int r = 0; r < kRounds; ++r)
        for (const auto& n : names) benchmark::DoNotOptimize(ResourceManager::LoadAsset("lobby_ui", n));
    });
    state.PauseTiming();
    base += ThreadNanos([&] {
      for (int r = 0; r < kRounds; ++r)
        for (const auto& k : keys) benchmark::DoNotOptimize(bare.find(k)->second.get());
    });
    state.ResumeTiming();
  }
  state.counters["x_map"] = spent / base;
  ResourceManager::ResetForTest();
  hestrel::AssetStore::Reset();
}
BENCHMARK(CachedLoadAsset)->Unit(benchmark::kMillisecond);

void BundleRead(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  constexpr int kEntries = 50;
  constexpr std::size_t kEntry = 1 << 20;
  std::mt19937 rng(7);
  hestrel::test::BundleEntries entries;
  for (int i = 0; i < kEntries; ++i) {
    std::string bytes(kEntry, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    entries.emplace_back("data/blob" + std::to_string(i) + ".bytes", std::move(bytes));
  }
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "hestrel_bundle_read_bench.u3d";
  hestrel::test::WriteBundle(path, entries);
  const std::size_t size = std::filesystem::file_size(path);
  double spent = 0, base = 0;
  for (auto _ : state) {
    spent += ThreadNanos([&] {
      hestrel::AssetBundle* bundle = hestrel::AssetBundle::LoadFromFile(path.string());
      for (const std::string& name : bundle->GetAllAssetNames())
        benchmark::DoNotOptimize(bundle->LoadAsset(name, hestrel::AssetType::Text));
      bundle->Unload(true);
    });
    state.PauseTiming();
    base += ThreadNanos([&] {
      // Into memory of its own, as the bundle's assets are: a warm buffer
      // used again each round would skip the page faults any reader that
      // keeps the bytes pays.
      std::unique_ptr<char[]> buffer(new char[size]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      benchmark::DoNotOptimize(buffer.get());
    });
    state.ResumeTiming();
  }
  state.counters["x_read_speed"] = base / spent;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  hestrel::AssetStore::Reset();
  std::filesystem::remove(path);
}
BENCHMARK(BundleRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
