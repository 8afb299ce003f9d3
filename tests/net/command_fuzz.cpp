// Fuzz target over the command protocol's frame reader: the bytes after a
// control byte are fed whole and again in receives of arbitrary sizes. Both
// must give the same frames and the same verdict, keep no more than one
// unfinished frame, and never hand over a voice frame or an oversized body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/command_frame.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Cut {
  std::int32_t command;
  std::vector<std::uint8_t> body;
  bool operator==(const Cut&) const = default;
};

struct Outcome {
  std::vector<Cut> frames;
  bool broken = false;
};

Outcome Read(std::span<const std::uint8_t> bytes, std::size_t maxFrame, std::size_t chunkSeed) {
  kesh::CommandFrameReader reader(maxFrame);
  Outcome out;
  auto sink = [&](std::int32_t command, std::span<const std::uint8_t> body) {
    Check(command != kesh::CommandProtocol::CMD_VOICE_DATA);
    Check(body.size() + kesh::CommandProtocol::HEAD_BASE_LEN <= maxFrame);
    out.frames.push_back({command, {body.begin(), body.end()}});
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = chunkSeed == 0 ? bytes.size() : 1 + (chunkSeed * (at + 7)) % 97;
    n = std::min(n, bytes.size() - at);
    const bool whole = reader.Feed(bytes.subspan(at, n), sink);
    at += n;
    Check(whole == !reader.Broken());
    if (!whole) {
      out.broken = true;
      // Nothing more comes out of a broken stream.
      const std::size_t before = out.frames.size();
      Check(!reader.Feed(bytes.subspan(at), sink));
      Check(out.frames.size() == before);
      break;
    }
    Check(reader.Buffered() < 4 + maxFrame);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The control byte picks a small limit (so oversized frames are common) or
  // the default one, and how the stream is cut into receives.
  const std::size_t maxFrame = data[0] & 1 ? 64 + data[0] : kesh::CommandProtocol::kDefaultMaxFrame;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const Outcome whole = Read(bytes, maxFrame, 0);
  const Outcome pieces = Read(bytes, maxFrame, 1 + (data[0] >> 1));
  Check(whole.broken == pieces.broken);
  Check(whole.frames == pieces.frames);
  return 0;
}
