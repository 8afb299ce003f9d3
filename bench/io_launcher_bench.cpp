// Round trips per second from Lua through IO.Launcher with 64 requests in
// flight and UiLoop dispatching every frame (DispatchInterval 0), beside the
// C++ client on the same kind of loopback server in the same run: "x_client"
// is the script side's rate over the C++ client's (goal: at least 0.5).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/script/io_bindings.h"
#include "net/script/launcher.h"
#include "net/log.h"
#include "net/loop.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_state.h"
#include "support/client_round_trips.h"
#include "support/null_log.h"
#include "support/protocol_peer.h"

namespace {

using namespace hestrel;

// Total per round, not per chain: run() starts 64 chains, and each answer sends one more request
// until 20000 have gone out.
constexpr int kRoundTrips = 20000;
constexpr int kInFlight = 64;
constexpr std::size_t kPayload = 16;

// PAYLOAD has to be a global before this chunk loads, because string.rep reads it at once. The
// names go, opened and answered stay global since the C++ side reads or uses them by name; sent is
// local to each run() call.
constexpr const char* kScript = R"lua(
  go = Engine.GameObject("bench")
  ui = go:AddComponent(IO.UiLoop)
  ui.DispatchInterval = 0
  opened = false
  answered = 0
  data = string.rep("x", PAYLOAD)
  function start(port)
    local a = IO.LauncherArgs()
    a.ConnectionStr = "127.0.0.1:" .. port
    IO.Launcher.Start("bench", a, function(event) if event == "OnOpen" then opened = true end end)
  end
  function run(inFlight, total)
    answered = 0
    local sent = 0
    local function send()
      sent = sent + 1
      IO.Launcher.Request("bench", data, function()
        answered = answered + 1
        if sent < total then send() end
      end)
    end
    for i = 1, inFlight do send() end
  end
)lua";

// Booleans become 1 or 0, so the flag "opened" and the counter "answered" can both be compared
// with a number. The pop leaves the Lua stack as it was, which matters as this runs once per
// frame.
double Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const double v = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? 1 : 0) : lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

void BM_LauncherRoundTrips(benchmark::State& state) {
  kesh::Logger::SetIns(std::make_shared<test::NullLog>());
  Log::SetEcho(false);
  World world;
  script::TypeRegistry registry;
  script::RegisterEngineBindings(registry);
  io::RegisterIoBindings(registry);
  script::ScriptState lua;
  lua.Bind(registry);
  script::InstallComponentEntries(lua, registry);
  kesh::Loop scriptLoop;
  io::Launcher::UseLoop(scriptLoop);
  test::RawServer server;
  lua.DoString("PAYLOAD = " + std::to_string(kPayload));
  lua.DoString(kScript);
  lua_State* L = lua.lua();
  // Runs frames until the global is at least `want`; false after 60 s.
  auto frames = [&](const char* global, double want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls without sleeping: 1/30 is only the time step handed to the world, so frames follow
    // each other as fast as they can be run.
    while (Global(L, global) < want) {
      world.Step(1.0 / 30.0);
      lua.ReleasePending();
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  };
  world.Step(1.0 / 30.0);
  lua.DoString("start(" + std::to_string(server.Port()) + ")");
  // This does not return. The benchmark loop below then makes no rounds, and the teardown after it
  // still runs.
  if (!frames("opened", 1)) state.SkipWithError("no connection");

  kesh::Loop clientLoop;
  std::thread runner([&] { clientLoop.Run(); });
  double scriptRate = 0, clientRate = 0;
  {
    // The inner block destroys the client and its server while clientLoop is still running on its
    // thread.
    test::RawServer clientServer;
    test::ClientRoundTrips client(clientLoop, "127.0.0.1", clientServer.Port());
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      lua.DoString("run(" + std::to_string(kInFlight) + ", " + std::to_string(kRoundTrips) + ")");
      if (!frames("answered", kRoundTrips)) {
        state.SkipWithError("round trips did not finish");
        break;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Only the script side's time is reported; the C++ client's run, which follows in the same
      // round, shows up in the counters alone.
      state.SetIterationTime(seconds);
      // Rates are summed per round: 20000 trips in 0.5 s add 40000.
      scriptRate += kRoundTrips / seconds;
      const double cpp = client.Run(kInFlight, kRoundTrips, kPayload);
      if (cpp > 0) clientRate += kRoundTrips / cpp;
    }
  }
  clientLoop.Stop();
  // The thread uses clientLoop by reference, so it must end before that local goes away.
  runner.join();
  lua.DoString("Engine.Object.DestroyImmediate(go)");  // stops the launcher's connections and loop
  // scriptLoop is a local, so the launcher is pointed back at the shared loop before this function
  // returns.
  io::Launcher::UseLoop(kesh::Loop::Ins());
  const double n = static_cast<double>(state.iterations());
  state.counters["lua_rt_per_s"] = scriptRate / n;
  state.counters["cpp_rt_per_s"] = clientRate / n;
  // Both sums cover the same rounds, so dividing by n would cancel out.
  state.counters["x_client"] = scriptRate / clientRate;
  kesh::Logger::SetIns(nullptr);
}
BENCHMARK(BM_LauncherRoundTrips)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
