#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/command_frame.h"
#include "net_fakes.h"

namespace kesh {
namespace {

using test::Hex;
using test::Unhex;

struct Cut {
  std::int32_t command;
  std::string body;  // hex
  bool operator==(const Cut&) const = default;
};

std::string Show(const std::vector<Cut>& cuts) {
  std::string out;
  for (const Cut& c : cuts) out += std::to_string(c.command) + ":[" + c.body + "] ";
  return out;
}

struct Read {
  std::vector<Cut> frames;
  bool broken = false;
  std::string error;
};

// Feeds the stream in receives of `chunk` bytes (0: all at once).
Read Feed(const Bytes& stream, std::size_t chunk, std::size_t maxFrame = CommandProtocol::kDefaultMaxFrame) {
  CommandFrameReader reader(maxFrame);
  Read out;
  auto sink = [&](std::int32_t command, std::span<const std::uint8_t> body) { out.frames.push_back({command, Hex(body)}); };
  if (chunk == 0) chunk = stream.size() ? stream.size() : 1;
  for (std::size_t at = 0; at < stream.size() && !out.broken; at += chunk) {
    out.broken = !reader.Feed(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)), sink);
  }
  out.error = reader.Error();
  return out;
}

// Frames as they arrive: u32 length, u8 node, u32 id, u32 reserve, u16 command.
const char* kPlain5 = "0D000000 01 34120000 00000000 0500 4142";  // command 5, body "AB"
const char* kEmpty7 = "0B000000 01 00000000 00000000 0700";       // command 7, no body

TEST(CommandFrameReader, CutsFramesAsTheProtocolSays) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<Cut> frames;
    bool broken;
  };
  const std::vector<Case> cases = {
      {"a plain frame", kPlain5, {{5, "41 42"}}, false},
      {"a header and no body", kEmpty7, {{7, ""}}, false},
      {"game data reports its tag", "10000000 04 07000000 00000000 0F04 4D000000 78", {{77, "78"}}, false},
      {"a negative tag is passed on as it is", "0F000000 04 00000000 00000000 0F04 FFFFFFFF", {{-1, ""}}, false},
      {"voice frames are dropped, direct or as a tag",
       std::string("0C000000 01 00000000 00000000 A327 00 0F000000 04 00000000 00000000 0F04 A3270000 ") + kPlain5,
       {{5, "41 42"}},
       false},
      {"lengths of 0 and 10 are consumed and dropped",
       std::string("00000000 0A000000 01020304050607080900 ") + kEmpty7, {{7, ""}}, false},
      {"several frames keep their order", std::string(kPlain5) + kEmpty7 + kPlain5,
       {{5, "41 42"}, {7, ""}, {5, "41 42"}}, false},
      {"game data too short for its tag breaks the stream, after what came before",
       std::string(kEmpty7) + "0B000000 04 00000000 00000000 0F04 " + kPlain5, {{7, ""}}, true},
      {"a negative length breaks the stream at once", std::string(kEmpty7) + "00000080", {{7, ""}}, true},
      {"an unfinished frame waits", "0D000000 01 34120000 00000000 0500 41", {}, false},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {0, 1, 3, 14}) {
      SCOPED_TRACE(std::string(c.name) + ", receives of " + std::to_string(chunk));
      const Read r = Feed(Unhex(c.stream), chunk);
      EXPECT_EQ(Show(c.frames), Show(r.frames));
      EXPECT_EQ(c.broken, r.broken) << r.error;
    }
  }
}

TEST(CommandFrameReader, ALengthOverTheLimitBreaksTheStreamBeforeItsBytesArrive) {
  CommandFrameReader reader(64);
  int frames = 0;
  auto sink = [&](std::int32_t, std::span<const std::uint8_t>) { ++frames; };
  Bytes fits = Unhex("40000000 01 00000000 00000000 0500");
  fits.resize(4 + 64, 0xAA);
  ASSERT_TRUE(reader.Feed(fits, sink));
  EXPECT_EQ(1, frames);
  EXPECT_FALSE(reader.Feed(Unhex("41000000"), sink));  // 65 bytes announced: nothing is buffered for it
  EXPECT_EQ("Frame length 65 is over the limit of 64", reader.Error());
  EXPECT_EQ(0u, reader.Buffered());
  // Bytes after the break are refused.
  EXPECT_FALSE(reader.Feed(Unhex(kPlain5), sink));
  EXPECT_EQ(1, frames);
}

TEST(CommandFrameReader, KeepsOnlyTheUnfinishedRest) {
  CommandFrameReader reader;
  std::vector<Cut> frames;
  auto sink = [&](std::int32_t command, std::span<const std::uint8_t> body) { frames.push_back({command, Hex(body)}); };
  const Bytes stream = Unhex(std::string(kPlain5) + kPlain5);
  ASSERT_TRUE(reader.Feed(std::span(stream).first(20), sink));  // one frame and 3 bytes of the next
  EXPECT_EQ(1u, frames.size());
  EXPECT_EQ(3u, reader.Buffered());
  ASSERT_TRUE(reader.Feed(std::span(stream).subspan(20), sink));
  EXPECT_EQ(2u, frames.size());
  EXPECT_EQ(0u, reader.Buffered());
}

}  // namespace
}  // namespace kesh
