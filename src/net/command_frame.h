#pragma once

// The older command protocol: every frame is a little-endian u32 length (the
// bytes that follow), an 11-byte header (node type u8, node id u32, reserve
// u32, command u16) and the body. Game data carries command 1039 and its real
// command in an i32 tag after the header (a 15-byte header).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kesh {

struct CommandProtocol {
  static constexpr std::uint16_t CMD_GAME_DATA = 1039;
  static constexpr std::uint16_t CMD_VOICE_DATA = 10147;
  static constexpr std::size_t HEAD_BASE_LEN = 11;
  static constexpr std::size_t GAME_DATA_HEAD_LEN = 15;
  static constexpr std::size_t MAX_READ = 8192;
  static constexpr std::uint8_t NODE_TYPE_GS = 4;
  static constexpr std::uint8_t NODE_TYPE_GD = 39;
  // Far above any real frame; a longer one is a broken or hostile peer.
  static constexpr std::size_t kDefaultMaxFrame = 16u << 20;
};

// Cuts received bytes into frames. Frames whose length is 10 or less and
// voice frames are consumed and dropped; a negative length, a length over the
// limit (both known as soon as the length arrives) or a game-data frame too
// short for its tag break the stream, which then stays broken.
class CommandFrameReader {
 public:
  // The command (the tag for game data) and the body, which points into the
  // reader and is valid only during the call.
  using Sink = std::function<void(std::int32_t command, std::span<const std::uint8_t> body)>;

  explicit CommandFrameReader(std::size_t maxFrame = CommandProtocol::kDefaultMaxFrame) : _maxFrame(maxFrame) {}

  // Hands every whole frame so far to sink, in order. False once broken
  // (Error() says why); frames cut before the break were still handed over.
  bool Feed(std::span<const std::uint8_t> bytes, const Sink& sink);

  bool Broken() const { return !_error.empty(); }
  const std::string& Error() const { return _error; }
  // Bytes kept for a frame not yet complete.
  std::size_t Buffered() const { return _pending.size(); }

 private:
  // Cuts from data; returns the bytes consumed, or sets _error.
  std::size_t Cut(std::span<const std::uint8_t> data, const Sink& sink);

  std::size_t _maxFrame;
  std::vector<std::uint8_t> _pending;
  std::string _error;
};

}  // namespace kesh
