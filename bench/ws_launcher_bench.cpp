// Round trips per second from Lua over IO.WebSocketLauncher with 64 requests
// in flight, beside IO.Launcher's TCP road in the same run, both with UiLoop
// dispatching every frame: "x_tcp" is the WebSocket road's rate over the TCP
// road's (goal: at least 0.7). Both roads meet a minimal loopback server of
// the same kind (RawServer, RawWsServer): a blocking thread that echoes
// requests, reading what the socket holds and answering all of it in one
// write, so the figure compares the clients and not their servers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "net/log.h"
#include "net/loop.h"
#include "net/script/io_bindings.h"
#include "net/script/launcher.h"
#include "net/script/web_socket_launcher.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_state.h"
#include "support/null_log.h"
#include "support/protocol_peer.h"

namespace {

using namespace hestrel;

constexpr int kRoundTrips = 20000;
constexpr int kInFlight = 64;
constexpr std::size_t kPayload = 16;

// `L` is IO.Launcher or IO.WebSocketLauncher: the same calls on both roads.
constexpr const char* kScript = R"lua(
  go = Engine.GameObject("bench")
  ui = go:AddComponent(IO.UiLoop)
  ui.DispatchInterval = 0
  opened = 0
  answered = 0
  data = string.rep("x", PAYLOAD)
  function start(L, tag, connection)
    local a = IO.LauncherArgs()
    a.ConnectionStr = connection
    L.Start(tag, a, function(event) if event == "OnOpen" then opened = opened + 1 end end)
  end
  function run(L, tag, inFlight, total)
    answered = 0
    local sent = 0
    local function send()
      sent = sent + 1
      L.Request(tag, data, function()
        answered = answered + 1
        if sent < total then send() end
      end)
    end
    for i = 1, inFlight do send() end
  end
)lua";

double Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

void BM_WebSocketBesideTcp(benchmark::State& state) {
  kesh::Logger::SetIns(std::make_shared<test::NullLog>());
  Log::SetEcho(false);
  World world;
  script::TypeRegistry registry;
  script::RegisterEngineBindings(registry);
  io::RegisterIoBindings(registry);
  script::ScriptState lua;
  lua.Bind(registry);
  script::InstallComponentEntries(lua, registry);
  kesh::Loop loop;
  io::Launcher::UseLoop(loop);
  test::RawServer tcpServer;
  test::RawWsServer wsServer;
  lua.DoString("PAYLOAD = " + std::to_string(kPayload));
  lua.DoString(kScript);
  lua_State* L = lua.lua();
  // Runs frames until the global is at least `want`; false after 60 s.
  auto frames = [&](const char* global, double want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Global(L, global) < want) {
      world.Step(1.0 / 30.0);
      lua.ReleasePending();
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
  };
  world.Step(1.0 / 30.0);
  lua.DoString("start(IO.Launcher, 'tcp', '127.0.0.1:" + std::to_string(tcpServer.Port()) + "')");
  lua.DoString("start(IO.WebSocketLauncher, 'ws', '" + wsServer.Url("/bench") + "')");
  if (!frames("opened", 2)) state.SkipWithError("no connection");

  auto timed = [&](const std::string& road, const std::string& tag) {
    const auto start = std::chrono::steady_clock::now();
    lua.DoString("run(" + road + ", '" + tag + "', " + std::to_string(kInFlight) + ", " + std::to_string(kRoundTrips) + ")");
    if (!frames("answered", kRoundTrips)) return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double wsRate = 0, tcpRate = 0;
  for (auto _ : state) {
    const double ws = timed("IO.WebSocketLauncher", "ws");
    const double tcp = timed("IO.Launcher", "tcp");
    if (ws <= 0 || tcp <= 0) {
      state.SkipWithError("round trips did not finish");
      break;
    }
    state.SetIterationTime(ws);
    wsRate += kRoundTrips / ws;
    tcpRate += kRoundTrips / tcp;
  }
  // Both roads stopped; the loop, which runs on this thread, runs the TCP
  // client's stop, so the server's connection ends before the server goes.
  lua.DoString("IO.WebSocketLauncher.StopAll() IO.Launcher.StopAll()");
  lua.DoString("Engine.Object.DestroyImmediate(go)");
  for (int i = 0; i < 30; ++i) {  // the sockets report their close
    world.Step(1.0 / 30.0);
    loop.RunPending();
  }
  io::Launcher::UseLoop(kesh::Loop::Ins());
  const double n = static_cast<double>(state.iterations());
  state.counters["ws_rt_per_s"] = wsRate / n;
  state.counters["tcp_rt_per_s"] = tcpRate / n;
  state.counters["x_tcp"] = wsRate / tcpRate;
  kesh::Logger::SetIns(nullptr);
}
BENCHMARK(BM_WebSocketBesideTcp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
