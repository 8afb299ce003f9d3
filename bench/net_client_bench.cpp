// Request/response round trips per second on one loopback connection, with 1
// and with 64 requests in flight, beside a minimal blocking-socket client
// exchanging the same frames with the same kind of server (the machine's
// limit) in the same run. Both clients read what the socket holds and send
// the requests that those answers free in one write, and both meet a server
// that answers all it read in one write. "x_raw" is the client's rate over
// the raw one (goals: at least 0.7 with one in flight, at least 1.0 with 64).

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <thread>

#include "net/client.h"
#include "net/log.h"
#include "net/loop.h"
#include "support/null_log.h"
#include "support/protocol_peer.h"

namespace {

constexpr int kRoundTrips = 20000;
constexpr std::size_t kPayload = 16;

class OpenSignal : public kesh::DefaultDispatcher {
 public:
  std::promise<void> opened;
  void OnOpen(const kesh::SessionPtr&) override { opened.set_value(); }
  void OnClose(const kesh::SessionPtr&, kesh::SessionCloseReason) override {}
};

// Keeps inFlight requests outstanding until total have been answered.
struct Pump {
  Pump(kesh::SessionPtr s, int n, int t) : session(std::move(s)), inFlight(n), total(t) {}
  kesh::SessionPtr session;
  int inFlight, total, sent = 0, answered = 0;
  kesh::Bytes data = kesh::Bytes(kPayload, 7);
  std::promise<void> done;
  void Send() {
    ++sent;
    session->Request(data, [this](const kesh::Result&) {
      if (++answered == total) {
        done.set_value();
      } else if (sent < total) {
        Send();
      }
    });
  }
  void Begin() {
    for (int i = 0; i < inFlight && sent < total; ++i) Send();
  }
};

void BM_ClientRoundTrips(benchmark::State& state) {
  kesh::Logger::SetIns(std::make_shared<hestrel::test::NullLog>());
  const int inFlight = static_cast<int>(state.range(0));
  kesh::Loop loop;
  std::thread runner([&] { loop.Run(); });
  hestrel::test::RawServer peer;
  auto dispatcher = std::make_shared<OpenSignal>();
  auto config = std::make_shared<kesh::Client::Config>();
  config->Host = "127.0.0.1";
  config->Port = peer.Port();
  config->Dispatcher = dispatcher;
  auto client = kesh::Client::Create(config, loop);
  auto opened = dispatcher->opened.get_future();
  client->StartOnThread();
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    state.SkipWithError("no connection");
  }
  double clientRate = 0, rawRate = 0;
  for (auto _ : state) {
    Pump pump(client->Session(), inFlight, kRoundTrips);
    auto finished = pump.done.get_future();
    const auto start = std::chrono::steady_clock::now();
    loop.Enqueue([&] { pump.Begin(); });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      state.SkipWithError("round trips did not finish");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    clientRate += kRoundTrips / seconds;
    rawRate += hestrel::test::RawExchange::RoundTrips(inFlight, kRoundTrips, kPayload);
  }
  std::promise<void> stopped;
  loop.Enqueue([&] {
    client->Stop();
    client.reset();
    stopped.set_value();
  });
  stopped.get_future().wait();
  loop.Stop();
  runner.join();
  const double n = static_cast<double>(state.iterations());
  state.counters["rt_per_s"] = clientRate / n;
  state.counters["raw_rt_per_s"] = rawRate / n;
  state.counters["x_raw"] = clientRate / rawRate;
  kesh::Logger::SetIns(nullptr);
}
BENCHMARK(BM_ClientRoundTrips)->Arg(1)->Arg(64)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
