// The command fuzz target's input stream: random bytes, or frames of the
// command protocol (plain, game data, voice, short, broken lengths) with
// random damage. Usage: net_command_fuzz [inputs] [seconds] [seed]

#include "fuzz_main.h"

namespace {

// Appends the low `bytes` bytes of v, lowest first: 1039 (0x040F) in two bytes goes out as 0F 04.
// `bytes` must stay at 4 or below, since a shift by 32 is undefined for this type.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Generate(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(byte(rng)));  // control byte
  if (rng() % 4 == 0) {
    const std::size_t n = rng() % 20000;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(byte(rng)));
    return out;
  }
  const int frames = 1 + static_cast<int>(rng() % 40);
  for (int f = 0; f < frames; ++f) {
    // The head built here is 11 bytes: one random, four random, four zero and a two-byte command.
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(byte(rng))};
    PutLe(frame, static_cast<std::uint32_t>(rng()), 4);
    PutLe(frame, 0, 4);
    const std::uint16_t commands[] = {5, 1039, 10147, static_cast<std::uint16_t>(rng())};
    const std::uint16_t command = commands[rng() % 4];
    PutLe(frame, command, 2);
    if (command == 1039 && rng() % 8 != 0) PutLe(frame, rng() % 3 == 0 ? 10147 : static_cast<std::uint32_t>(rng()), 4);
    const std::size_t body = rng() % 5 == 0 ? rng() % 9000 : rng() % 16;
    for (std::size_t i = 0; i < body; ++i) frame.push_back(static_cast<std::uint8_t>(byte(rng)));
    // The frame already has at least 11 bytes, so this only ever shortens it, to 0 to 10 bytes,
    // and the head is left incomplete.
    if (rng() % 6 == 0) frame.resize(rng() % 11);  // 10 bytes or fewer
    // Taken after the cut, so even a short frame gets a true length; the four length bytes are not
    // counted.
    std::uint32_t length = static_cast<std::uint32_t>(frame.size());
    // Sets the top bit, so the value is at least 2 GiB, or negative when read as signed.
    if (rng() % 50 == 0) length = 0x80000000u | static_cast<std::uint32_t>(rng());
    PutLe(out, length, 4);
    out.insert(out.end(), frame.begin(), frame.end());
    // The index starts at 1 to leave the control byte alone, and may fall in an earlier frame.
    if (rng() % 30 == 0) out[1 + rng() % (out.size() - 1)] = static_cast<std::uint8_t>(byte(rng));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) { return kesh::test::RunFuzzDriver(argc, argv, Generate); }
