#pragma once

// Bundles for tests: zip archives built in memory from path/bytes pairs, in
// the layout hestrel-pack writes (stored entries, in the order given), and
// small valid pictures and sounds to put in them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace hestrel::test {

using BundleEntries = std::vector<std::pair<std::string, std::string>>;

std::vector<std::uint8_t> MakeBundle(const BundleEntries& entries);
void WriteBundle(const std::filesystem::path& path, const BundleEntries& entries, const std::string& prefix = {});

// A w x h PNG picture.
std::string MakePng(int width, int height);
// A 16-bit mono PCM WAV of `seconds` at 8000 Hz.
std::string MakeWav(double seconds);

}  // namespace hestrel::test
