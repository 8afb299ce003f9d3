// Framing and unframing a 1 MB message, each beside a memcpy of the same
// bytes timed in the same run: the counter "x_memcpy" is the ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "net/circular_buffer.h"
#include "net/extractor.h"
#include "net/framing.h"

namespace {

constexpr std::size_t kMessage = 1000000;

std::vector<std::uint8_t> Message() {
  std::vector<std::uint8_t> m(kMessage);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 31);
  return m;
}

// Seconds per memcpy of n bytes, measured over as many rounds as the
// benchmark ran.
double MemcpySeconds(std::size_t n, std::int64_t rounds) {
  std::vector<std::uint8_t> from(n, 1), to(n);
  auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < rounds; ++i) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(rounds);
}

void BM_Frame1MB(benchmark::State& state) {
  const auto message = Message();
  std::vector<std::uint8_t> wire;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kesh::Framing::Cut(message, wire);
    benchmark::DoNotOptimize(wire.data());
    benchmark::ClobberMemory();
  }
  double own = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
  state.counters["x_memcpy"] = own / MemcpySeconds(kMessage, state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMessage));
}
BENCHMARK(BM_Frame1MB);

// The receive side as a session runs it: bytes land in the 4096-byte ring
// as receives of what it offers, the extractor cuts frame bodies, and the
// slices are joined into the message.
void BM_Unframe1MB(benchmark::State& state) {
  const auto message = Message();
  std::vector<std::uint8_t> wire;
  kesh::Framing::Cut(message, wire);
  std::vector<std::uint8_t> joined;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kesh::CircularBuffer ring(4096);
    kesh::Extractor extractor(4096);
    std::vector<std::vector<std::uint8_t>> slices;
    std::size_t at = 0;
    while (at < wire.size()) {
      std::size_t n = std::min<std::size_t>(ring.WritableSize(), wire.size() - at);
      std::memcpy(ring.FreeTail().data(), wire.data() + at, n);
      ring.MoveByWrite(n);
      at += n;
      int count = 0;
      extractor.Process(ring, count);
      if (ring.Overload()) ring.Arrange();
      while (!extractor.Packages.empty()) {
        auto body = std::move(extractor.Packages.front());
        extractor.Packages.pop_front();
        const bool last = body[0] == 1;
        body.erase(body.begin());
        slices.push_back(std::move(body));
        if (last) {
          joined.clear();
          for (const auto& s : slices) joined.insert(joined.end(), s.begin(), s.end());
          slices.clear();
        }
      }
    }
    benchmark::DoNotOptimize(joined.data());
  }
  double own = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
  if (joined != message) state.SkipWithError("joined message differs");
  state.counters["x_memcpy"] = own / MemcpySeconds(kMessage, state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMessage));
}
BENCHMARK(BM_Unframe1MB);

}  // namespace

BENCHMARK_MAIN();
