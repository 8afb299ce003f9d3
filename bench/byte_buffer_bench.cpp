// ByteBuffer against memcpy of the same bytes: writing and reading 1 MB as
// 32-bit integers and as 4 KB byte arrays. Each benchmark reports
// "x_memcpy", its time per megabyte over the time of a 1 MB memcpy run
// beside it in the same process (goals: byte arrays at most 1.5, integers at
// most 4).
//
// The allocator is told to keep the memory it is given back, so that a run
// measures the buffer and its growth rather than the kernel handing out fresh
// pages for each 1 MB writer (the memcpy baseline writes to memory it already
// has, too).
#include "base/byte_buffer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using hestrel::ByteBuffer;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytes = 1 << 20;
constexpr std::size_t kInts = kBytes / 4;
constexpr std::size_t kArray = 4096;
constexpr std::size_t kArrays = kBytes / kArray;

void CopyOnce(std::vector<std::uint8_t>& dst, const std::vector<std::uint8_t>& src) {
  std::memcpy(dst.data(), src.data(), kBytes);
  benchmark::DoNotOptimize(dst.data());
  benchmark::ClobberMemory();
}

template <class F>
double Nanos(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Runs `body` once per iteration, each time next to one 1 MB memcpy, and
// reports the ratio of the two sums: pairing them keeps the figure steady
// while other work on the machine comes and goes.
template <class Body>
void Measure(benchmark::State& state, Body body) {
  std::vector<std::uint8_t> src(kBytes, 0x5A), dst(kBytes);
  double spent = 0, base = 0;
  for (auto _ : state) {
    spent += Nanos(body);
    state.PauseTiming();
    base += Nanos([&] { CopyOnce(dst, src); });
    state.ResumeTiming();
  }
  state.counters["x_memcpy"] = spent / base;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// Keeps a writer's bytes observable without handing the writer's address to
// the optimiser, as native code that builds a message in a local would.
void Keep(const ByteBuffer& w) {
  benchmark::DoNotOptimize(w.Size());
  benchmark::ClobberMemory();
}

std::shared_ptr<const ByteBuffer::Bytes> IntRecords() {
  ByteBuffer w;
  for (std::size_t i = 0; i < kInts; ++i) w.WriteInt(static_cast<std::int32_t>(i));
  return std::make_shared<const ByteBuffer::Bytes>(w.ToBytes());
}

std::shared_ptr<const ByteBuffer::Bytes> ArrayRecords() {
  const ByteBuffer::Bytes chunk(kArray, 0xA5);
  ByteBuffer w;
  for (std::size_t i = 0; i < kArrays; ++i) w.WriteBytes(chunk);
  return std::make_shared<const ByteBuffer::Bytes>(w.ToBytes());
}

void byte_buffer_baseline_memcpy_1MB(benchmark::State& state) {
  std::vector<std::uint8_t> src(kBytes, 0x5A), dst(kBytes);
  Measure(state, [&] { CopyOnce(dst, src); });
}
BENCHMARK(byte_buffer_baseline_memcpy_1MB);

void byte_buffer_write_ints_1MB(benchmark::State& state) {
  Measure(state, [] {
    ByteBuffer w;
    for (std::size_t i = 0; i < kInts; ++i) w.WriteInt(static_cast<std::int32_t>(i));
    Keep(w);
  });
}
BENCHMARK(byte_buffer_write_ints_1MB);

void byte_buffer_read_ints_1MB(benchmark::State& state) {
  const auto data = IntRecords();
  Measure(state, [&] {
    ByteBuffer r(data);
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < kInts; ++i) sum += r.ReadInt();
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(byte_buffer_read_ints_1MB);

void byte_buffer_write_4KB_arrays_1MB(benchmark::State& state) {
  const ByteBuffer::Bytes chunk(kArray, 0xA5);
  Measure(state, [&] {
    ByteBuffer w;
    for (std::size_t i = 0; i < kArrays; ++i) w.WriteBytes(chunk);
    Keep(w);
  });
}
BENCHMARK(byte_buffer_write_4KB_arrays_1MB);

void byte_buffer_read_4KB_arrays_1MB(benchmark::State& state) {
  const auto data = ArrayRecords();
  Measure(state, [&] {
    ByteBuffer r(data);
    for (std::size_t i = 0; i < kArrays; ++i) {
      auto bytes = r.ReadBytes();
      benchmark::DoNotOptimize(bytes.data());
    }
  });
}
BENCHMARK(byte_buffer_read_4KB_arrays_1MB);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
