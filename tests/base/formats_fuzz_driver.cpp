// Runs the file-format fuzz target without libFuzzer: a fixed-seed stream of
// inputs, a third random bytes and the rest well-formed files (name-header
// bundles, encrypted texts, bundles of every asset kind) with random damage,
// bounded in count and time. Usage: base_formats_fuzz [inputs] [seconds] [seed]
// `base_formats_fuzz --seeds DIR` writes well-formed inputs of each reader into
// DIR instead, as the libFuzzer program's starting corpus (scripts/fuzz).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/encryption_file.h"
#include "support/bundle_maker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WellFormed(std::mt19937& rng, std::uint8_t kind) {
  switch (kind % 3) {
    case 0: {
      const std::string name = "lobby" + std::to_string(rng() % 100) + ".u3d";
      Bytes out{static_cast<std::uint8_t>(name.size())};
      out.insert(out.end(), name.begin(), name.end());
      const std::string header = hestrel::EncryptionFile::NameHeader(name);
      out.insert(out.end(), header.begin(), header.end());
      for (int i = 0, n = static_cast<int>(rng() % 64); i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
      return out;
    }
    case 1: return hestrel::XXTeaFile::Encode(std::string(rng() % 200, 'x'));
    default: {
      static const std::string png = hestrel::test::MakePng(3, 2), wav = hestrel::test::MakeWav(0.01);
      hestrel::test::BundleEntries entries{{"a/t.txt", "text"},
                                           {"a/p.png", png},
                                           {"a/s.wav", wav},
                                           {"a/o.prefab", R"({"name":"o","children":[{"name":"c"}]})"},
                                           {"a/m.mat", R"({"color":[1,0,0],"mainTexture":"p"})"}};
      entries.resize(1 + rng() % entries.size());
      return hestrel::test::MakeBundle(entries);
    }
  }
}

Bytes Generate(std::mt19937& rng) {
  const auto kind = static_cast<std::uint8_t>(rng() % 3);
  Bytes out{kind};
  if (rng() % 3 == 0) {
    for (std::size_t i = 0, n = rng() % 4000; i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
    return out;
  }
  Bytes file = WellFormed(rng, kind);
  for (int i = 0, n = static_cast<int>(rng() % 4); i < n && !file.empty(); ++i)
    file[rng() % file.size()] = static_cast<std::uint8_t>(rng());
  if (rng() % 4 == 0 && !file.empty()) file.resize(rng() % file.size());
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// Well-formed inputs, undamaged: a few of each reader's files.
int WriteSeeds(const std::filesystem::path& dir) {
  std::mt19937 rng(1);
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 30; ++i) {
    const auto kind = static_cast<std::uint8_t>(i % 3);
    Bytes input{kind};
    const Bytes file = WellFormed(rng, kind);
    input.insert(input.end(), file.begin(), file.end());
    std::ofstream(dir / ("seed" + std::to_string(i)), std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return WriteSeeds(argv[2]);
  const long inputs = argc > 1 ? std::atol(argv[1]) : 2000;
  const long seconds = argc > 2 ? std::atol(argv[2]) : 20;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 20261230u;
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long ran = 0;
  for (; ran < inputs && std::chrono::steady_clock::now() < deadline; ++ran) {
    const Bytes input = Generate(rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("base_formats_fuzz: %ld inputs, seed %u\n", ran, seed);
  return 0;
}
