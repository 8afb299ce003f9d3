// Request/response round trips per second on one loopback connection, with 1
// and with 64 requests in flight, beside a minimal blocking-socket client
// exchanging the same frames with the same kind of server (the machine's
// limit) in the same run. Both clients read what the socket holds and send
// the requests that those answers free in one write, and both meet a server
// that answers all it read in one write. "x_raw" is the client's rate over
// the raw one (goals: at least 0.7 with one in flight, at least 1.0 with 64).

#include <benchmark/benchmark.h>

#include <thread>

#include "net/log.h"
#include "net/loop.h"
#include "support/client_round_trips.h"
#include "support/null_log.h"
#include "support/protocol_peer.h"

namespace {

// With many in flight a run of 20000 lasts a few milliseconds: ten times as
// many keep that figure above the machine's noise.
constexpr int kRoundTrips = 20000;
constexpr std::size_t kPayload = 16;

void BM_ClientRoundTrips(benchmark::State& state) {
  kesh::Logger::SetIns(std::make_shared<hestrel::test::NullLog>());
  const int inFlight = static_cast<int>(state.range(0));
  const int roundTrips = inFlight > 1 ? 10 * kRoundTrips : kRoundTrips;
  kesh::Loop loop;
  std::thread runner([&] { loop.Run(); });
  {
    hestrel::test::RawServer server;
    hestrel::test::ClientRoundTrips client(loop, "127.0.0.1", server.Port());
    if (!client.Opened()) state.SkipWithError("no connection");
    double clientRate = 0, rawRate = 0;
    for (auto _ : state) {
      const double seconds = client.Run(inFlight, roundTrips, kPayload);
      if (seconds < 0) {
        state.SkipWithError("round trips did not finish");
        break;
      }
      state.SetIterationTime(seconds);
      clientRate += roundTrips / seconds;
      rawRate += hestrel::test::RawExchange::RoundTrips(inFlight, roundTrips, kPayload);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rt_per_s"] = clientRate / n;
    state.counters["raw_rt_per_s"] = rawRate / n;
    state.counters["x_raw"] = clientRate / rawRate;
  }
  loop.Stop();
  runner.join();
  kesh::Logger::SetIns(nullptr);
}
// Each iteration runs the client and then the raw exchange: the machine's
// speed drifts from second to second, and the ratio of runs side by side
// holds still only over several of them.
BENCHMARK(BM_ClientRoundTrips)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientRoundTrips)->Arg(64)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
