#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kesh {

// The wire layout of one message: slices of at most 4095 bytes, each framed
// by a little-endian length (slice + 1) and a countdown byte (n, n-1, ..., 1).
struct Framing {
  static constexpr std::size_t PackageMaxSize = 4096;
  static constexpr std::size_t SliceMax = PackageMaxSize - 1;
  static constexpr std::size_t MaxSlices = 255;
  static constexpr std::size_t MaxMessage = SliceMax * MaxSlices;  // 1,044,225

  static std::size_t SliceCount(std::size_t length) { return (length + SliceMax - 1) / SliceMax; }
  static std::size_t FramedSize(std::size_t length) { return length + 3 * SliceCount(length); }

  // Writes the frames of message back to back into out (resized to fit).
  // False, with out untouched, for an empty message or one of more than 255
  // slices, which the countdown byte cannot express.
  static bool Cut(std::span<const std::uint8_t> message, std::vector<std::uint8_t>& out);
};

}  // namespace kesh
