#pragma once

// Runs a fuzz target without libFuzzer: a fixed-seed stream of generated
// inputs, bounded in count and time. Usage: <driver> [inputs] [seconds] [seed]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kesh::test {

using FuzzGenerator = std::vector<std::uint8_t> (*)(std::mt19937& rng);

inline int RunFuzzDriver(int argc, char** argv, FuzzGenerator generate) {
  const long inputs = argc > 1 ? std::atol(argv[1]) : 1500;
  const long seconds = argc > 2 ? std::atol(argv[2]) : 20;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 20261230u;
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long ran = 0;
  for (; ran < inputs && std::chrono::steady_clock::now() < deadline; ++ran) {
    auto input = generate(rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("ran %ld inputs (seed %u)\n", ran, seed);
  return 0;
}

}  // namespace kesh::test
