// The session fuzz target's input stream: half random bytes and half
// well-formed frames with random damage. Usage: net_session_fuzz [inputs]
// [seconds] [seed]

#include "fuzz_main.h"

namespace {

// Writes one frame. The length is the slice plus the countdown byte, low byte first, so a full
// slice of 4095 gives 4096, written as 00 10. The two length bytes can hold a slice of up to
// 65534.
void Frame(std::vector<std::uint8_t>& out, std::uint8_t countdown, const std::vector<std::uint8_t>& slice) {
  const std::size_t length = slice.size() + 1;
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(countdown);
  out.insert(out.end(), slice.begin(), slice.end());
}

std::vector<std::uint8_t> Generate(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(byte(rng)));  // control byte
  if (rng() % 2 == 0) {
    std::size_t n = rng() % 20000;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(byte(rng)));
    return out;
  }
  int messages = 1 + static_cast<int>(rng() % 30);
  for (int m = 0; m < messages; ++m) {
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(rng() % 9)};
    // A quarter of the messages may be long enough to need two or three frames; the rest fit in
    // one.
    std::size_t n = rng() % 4 == 0 ? rng() % 12000 : rng() % 8;
    for (std::size_t i = 0; i < n; ++i) message.push_back(static_cast<std::uint8_t>(byte(rng)));
    // Rounds up: 4095 bytes give one slice, 4096 give two. The message has at least its first
    // byte, so there is at least one slice.
    std::size_t slices = (message.size() + 4094) / 4095;
    for (std::size_t s = 0; s < slices; ++s) {
      std::size_t from = s * 4095, to = std::min(message.size(), from + 4095);
      std::vector<std::uint8_t> slice(message.begin() + static_cast<long>(from), message.begin() + static_cast<long>(to));
      std::uint8_t countdown = static_cast<std::uint8_t>(slices - s);
      // Only the countdown is spoilt here; the length still matches, so a reader can find the next
      // frame.
      if (rng() % 40 == 0) countdown = static_cast<std::uint8_t>(byte(rng));
      Frame(out, countdown, slice);
    }
    // Index 0 is the control byte and stays as it is; any later byte, headers included, may be
    // hit.
    if (rng() % 25 == 0) out[1 + rng() % (out.size() - 1)] = static_cast<std::uint8_t>(byte(rng));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) { return kesh::test::RunFuzzDriver(argc, argv, Generate); }
