#pragma once

// Reads the frames a WebSocket server sends (RFC 6455), as they arrive: the
// caller keeps the bytes read so far in one buffer, asks for the next item,
// drops the bytes the item used up, and reads more when it needs more. One
// call parses as many whole frames as it takes to give one item: a message
// (its fragments joined), a ping, a pong or a close, or the error that fails
// the connection. A frame is only taken once it is whole in the buffer.
//
// What fails: reserved bits set, an unknown opcode, a masked frame (a server
// never masks), a length not in its shortest form or with the top bit set, a
// control frame over 125 bytes or fragmented, a continuation without a
// message or a new message inside a fragmented one, a message over the size
// limit, text (or a close reason) that is not UTF-8, a close code no endpoint
// may send. Once failed the parser gives the same error again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hestrel::web {

class WsFrameParser {
 public:
  enum class Kind : std::uint8_t { NeedMore, Text, Binary, Ping, Pong, Close, Error };
  struct Item {
    Kind kind = Kind::NeedMore;
    // Text and Binary: the whole message; Ping and Pong: the payload; Close:
    // the reason; Error: the failure's text. It points into the bytes given
    // or into the parser, valid until the next call or until those bytes go.
    std::string_view data{};
    // Close: the frame's code, 1005 when it has none. Error: the code of the
    // close frame that answers it (1002, 1007 or 1009).
    std::uint16_t code = 0;
    // The bytes at the front of those given that this call used up.
    std::size_t used = 0;
    // NeedMore: how many bytes beyond those given the frame being read still
    // needs, as far as its header tells.
    std::size_t want = 0;
  };

  explicit WsFrameParser(std::size_t maxMessage) : maxMessage_(maxMessage) {}

  Item Next(const std::uint8_t* data, std::size_t size);

  // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
  // code points past U+10FFFF).
  static bool IsUtf8(const std::uint8_t* data, std::size_t size);

 private:
  Item Fail(std::uint16_t code, std::string text, std::size_t used);

  std::size_t maxMessage_;
  bool inMessage_ = false;  // a fragmented message has begun
  bool text_ = false;       // ... and it is text
  std::string message_;     // its fragments so far
  bool failed_ = false;
  std::uint16_t errorCode_ = 0;
  std::string error_;
};

}  // namespace hestrel::web
