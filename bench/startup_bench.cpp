// The client's first start against a plain copy and read of the same files,
// measured side by side in one run:
//   FirstStartWith200Bundles  from GameManager::Start on a fresh data folder
//       (the packaged list and 200 small bundles copied one file a frame, the
//       bundles opened one a frame, the stamp written, the lobby's Init and
//       Start run) to the return of the lobby's Start, against copying the
//       same 201 files into an empty folder with plain file calls and reading
//       each copy back with read(2) ("x_copy": start-up time over the plain
//       copy's; goal at most 3).
// Frames are stepped back to back: the figure is the work of the start-up,
// not the 30 frames a second the client waits between them on a phone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_manager.h"
#include "app/resource_manager.h"
#include "base/app_const.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "script_host/lua_file_utils.h"
#include "script_host/lua_manager.h"
#include "support/bundle_maker.h"
#include "thread_time.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBundles = 200;  // the script bundle and 199 art bundles

constexpr const char* kMain = R"(
  local Main = {}
  function Main.Init() Inited = true end
  function Main.Start() Started = Inited end
  return Main)";

// The packaged folder: the lobby list, its script bundle and the art bundles,
// each of four small entries (about 4 KB a bundle). Gives the files' names.
std::vector<std::string> Package(const fs::path& pkg) {
  fs::create_directories(pkg);
  std::vector<std::string> files{"AssetsList.ini", "lobby_lua.u3d"};
  std::string list = "[Assets]\nlobby_lua.u3d=1\n";
  hestrel::test::WriteBundle(pkg / "lobby_lua.u3d", {{"assets/lobby_lua/main.lua", kMain}});
  for (int b = 1; b < kBundles; ++b) {
    const std::string name = "art" + std::to_string(b) + ".u3d";
    hestrel::test::BundleEntries entries;
    for (int e = 0; e < 4; ++e)
      entries.emplace_back("art" + std::to_string(b) + "/item" + std::to_string(e) + ".txt",
                           std::string(1000, static_cast<char>('a' + (b + e) % 26)));
    hestrel::test::WriteBundle(pkg / name, entries);
    files.push_back(name);
    list += name + "=1\n";
  }
  std::ofstream(pkg / "AssetsList.ini", std::ios::binary) << list;
  return files;
}

// Whole-file copy and read-back with nothing but the system's file calls.
void CopyAndRead(const fs::path& from, const fs::path& to, std::vector<char>& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) throw std::runtime_error("can't copy " + from.string());
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) throw std::runtime_error("short write");
  ::close(in);
  ::close(out);
  const int back = ::open(to.c_str(), O_RDONLY);
  while (::read(back, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
  ::close(back);
}

void FirstStartWith200Bundles(benchmark::State& state) {
  hestrel::Log::SetEcho(false);
  char pattern[] = "/tmp/hestrel_startup_bench_XXXXXX";
  if (!::mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root(pattern), pkg = root / "pkg", data = root / "data", plain = root / "plain";
  const std::vector<std::string> files = Package(pkg);
  const hestrel::ApplicationPaths saved = hestrel::Application::Paths();
  hestrel::Application::SetPaths(pkg, data);
  hestrel::AppInfo::ResetForTest();
  hestrel::AppConst::ResetForTest();
  hestrel::Util::ResetPaths();

  hestrel::World world;
  std::vector<char> buffer(1 << 16);
  double spent = 0, base = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    fs::create_directories(data);
    fs::remove_all(plain);
    hestrel::GameManager::ResetForTest();
    hestrel::ResourceManager::ResetForTest();
    hestrel::AssetStore::Reset();
    hestrel::LuaLoader::Destroy();
    hestrel::LuaManager::isStartOk = false;
    state.ResumeTiming();

    hestrel::LuaManager* host = nullptr;
    spent += ThreadNanos([&] {
      host = hestrel::GameObject::Create("GameManager")->AddComponent<hestrel::LuaManager>();
      hestrel::GameManager::Start();
      for (int i = 0; i < 4 * kBundles && !hestrel::GameManager::startError; ++i, ++frames) world.Step(1.0 / 30.0);
    });

    state.PauseTiming();
    if (hestrel::GameManager::startError != std::string() || !hestrel::LuaManager::isStartOk) {
      state.SkipWithError(("the lobby did not start: " + hestrel::GameManager::startError.value_or("no result")).c_str());
      break;
    }
    hestrel::DestroyImmediate(host->gameObject());
    base += ThreadNanos([&] {
      fs::create_directories(plain);
      for (const std::string& f : files) CopyAndRead(pkg / f, plain / f, buffer);
    });
    state.ResumeTiming();
  }
  state.counters["x_copy"] = spent / base;
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  hestrel::GameManager::ResetForTest();
  hestrel::ResourceManager::ResetForTest();
  hestrel::AssetStore::Reset();
  hestrel::LuaLoader::Destroy();
  hestrel::Application::SetPaths(saved);
  hestrel::Util::ResetPaths();
  fs::remove_all(root);
}
BENCHMARK(FirstStartWith200Bundles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
