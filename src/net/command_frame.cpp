/*
 * Turns received bytes into commands for the sink. Feed parses straight from the caller's bytes
 * while nothing is held over, and otherwise appends to the held tail and parses that. Cut does the
 * parsing and returns how far it got, so Feed knows which bytes to keep. A non-empty error text is
 * the broken state, and it makes later Feeds return at once.
 */
#include "net/command_frame.h"

namespace kesh {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::size_t CommandFrameReader::Cut(std::span<const std::uint8_t> data, const Sink& sink) {
  std::size_t at = 0;
  while (data.size() - at >= 4) {
    const auto length = static_cast<std::int32_t>(Le32(data.data() + at));
    if (length < 0) {
      _error = "Frame length " + std::to_string(length) + " is negative";
      return at;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size > _maxFrame) {
      _error = "Frame length " + std::to_string(size) + " is over the limit of " + std::to_string(_maxFrame);
      return at;
    }
    // Leaves the length field unconsumed, so the next Feed reads it again along with the rest of
    // the body.
    if (data.size() - at - 4 < size) break;
    const std::uint8_t* frame = data.data() + at + 4;
    at += 4 + size;
    if (size < CommandProtocol::HEAD_BASE_LEN) continue;
    std::int32_t command = frame[9] | frame[10] << 8;
    std::size_t head = CommandProtocol::HEAD_BASE_LEN;
    if (command == CommandProtocol::CMD_GAME_DATA) {
      if (size < CommandProtocol::GAME_DATA_HEAD_LEN) {
        _error = "Game data frame of " + std::to_string(size) + " bytes has no room for its tag";
        return at;
      }
      // The tag replaces the command: a 20-byte game frame takes its command from bytes 11 to 14
      // and has a 5-byte body.
      command = static_cast<std::int32_t>(Le32(frame + head));
      head = CommandProtocol::GAME_DATA_HEAD_LEN;
    }
    // Tested after the tag is read, so game data tagged 10147 is dropped too.
    if (command == CommandProtocol::CMD_VOICE_DATA) continue;
    sink(command, std::span(frame + head, size - head));
  }
  return at;
}

bool CommandFrameReader::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
  if (Broken()) return false;
  if (_pending.empty()) {
    // The usual case: whole frames in one read are cut straight from it.
    const std::size_t used = Cut(bytes, sink);
    if (Broken()) return false;
    _pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
    return true;
  }
  _pending.insert(_pending.end(), bytes.begin(), bytes.end());
  const std::size_t used = Cut(_pending, sink);
  if (Broken()) {
    _pending.clear();
    return false;
  }
  _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

}  // namespace kesh
