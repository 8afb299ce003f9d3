/*
 * Splits a message into framed slices, sizing the output once and then filling it front to back.
 */
#include "net/framing.h"

#include <cstring>

namespace kesh {

bool Framing::Cut(std::span<const std::uint8_t> message, std::vector<std::uint8_t>& out) {
  const std::size_t length = message.size();
  if (length == 0 || length > MaxMessage) return false;
  const std::size_t n = SliceCount(length);
  out.resize(length + 3 * n);
  std::uint8_t* at = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    // For 5000 bytes, n is 2: slices of 4095 and 905, length fields 4096 and 906, countdown 2 then
    // 1, 5006 bytes in all.
    const std::size_t d = (i + 1 < n) ? SliceMax : length - SliceMax * (n - 1);
    const std::size_t field = d + 1;
    at[0] = static_cast<std::uint8_t>(field & 0xff);
    at[1] = static_cast<std::uint8_t>(field >> 8);
    at[2] = static_cast<std::uint8_t>(n - i);
    std::memcpy(at + 3, message.data() + SliceMax * i, d);
    at += d + 3;
  }
  return true;
}

}  // namespace kesh
