#include "runtime/web/ws_frame.h"

#include <cstring>

namespace hestrel::web {

namespace {

constexpr std::uint8_t kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xa;

constexpr std::uint16_t kProtocolError = 1002, kInvalidData = 1007, kTooBig = 1009;

// The codes a close frame may carry on the wire.
bool ValidCloseCode(std::uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

std::string_view View(const std::uint8_t* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

}  // namespace

bool WsFrameParser::IsUtf8(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t v;
      std::memcpy(&v, s + i, 8);
      if ((v & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t more;
    std::uint8_t lo = 0x80, hi = 0xbf;  // the range of the byte after the lead
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2;
      if (c == 0xe0) lo = 0xa0;  // overlong
      if (c == 0xed) hi = 0x9f;  // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3;
      if (c == 0xf0) lo = 0x90;  // overlong
      if (c == 0xf4) hi = 0x8f;  // past U+10FFFF
    } else {
      return false;
    }
    if (n - i <= more) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k <= more; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

WsFrameParser::Item WsFrameParser::Fail(std::uint16_t code, std::string text, std::size_t used) {
  failed_ = true;
  errorCode_ = code;
  error_ = std::move(text);
  return Item{Kind::Error, error_, errorCode_, used};
}

WsFrameParser::Item WsFrameParser::Next(const std::uint8_t* data, std::size_t size) {
  if (failed_) return Item{Kind::Error, error_, errorCode_, 0};
  // A large joined message lets its buffer go once it has been handed over.
  if (!inMessage_ && message_.capacity() > (1u << 20)) std::string().swap(message_);
  std::size_t pos = 0;
  for (;;) {
    const std::uint8_t* p = data + pos;
    const std::size_t have = size - pos;
    if (have < 2) return Item{Kind::NeedMore, {}, 0, pos, 2 - have};
    const bool fin = (p[0] & 0x80) != 0;
    const std::uint8_t opcode = p[0] & 0x0f;
    const std::uint8_t len7 = p[1] & 0x7f;
    if (p[0] & 0x70) return Fail(kProtocolError, "Protocol error: reserved bits set", pos);
    if (opcode != kContinuation && opcode != kText && opcode != kBinary && opcode != kClose && opcode != kPing &&
        opcode != kPong) {
      return Fail(kProtocolError, "Protocol error: unknown opcode " + std::to_string(opcode), pos);
    }
    if (p[1] & 0x80) return Fail(kProtocolError, "Protocol error: masked frame from the server", pos);
    const bool control = opcode >= kClose;
    if (control && !fin) return Fail(kProtocolError, "Protocol error: fragmented control frame", pos);
    if (control && len7 > 125) return Fail(kProtocolError, "Protocol error: control frame over 125 bytes", pos);
    const std::size_t header = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0);
    if (have < header) return Item{Kind::NeedMore, {}, 0, pos, header - have};
    std::uint64_t length = len7;
    if (len7 == 126) {
      length = (std::uint64_t{p[2]} << 8) | p[3];
      if (length < 126) return Fail(kProtocolError, "Protocol error: length not in its shortest form", pos);
    } else if (len7 == 127) {
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
      if (length >> 63) return Fail(kProtocolError, "Protocol error: length with its top bit set", pos);
      if (length <= 0xffff) return Fail(kProtocolError, "Protocol error: length not in its shortest form", pos);
    }
    if (!control) {
      if (opcode == kContinuation && !inMessage_) {
        return Fail(kProtocolError, "Protocol error: continuation without a message", pos);
      }
      if (opcode != kContinuation && inMessage_) {
        return Fail(kProtocolError, "Protocol error: new message inside a fragmented one", pos);
      }
      const std::uint64_t before = opcode == kContinuation ? message_.size() : 0;
      if (length > maxMessage_ || before + length > maxMessage_) {
        return Fail(kTooBig, "Message over " + std::to_string(maxMessage_) + " bytes", pos);
      }
    }
    if (have - header < length) {
      return Item{Kind::NeedMore, {}, 0, pos, static_cast<std::size_t>(header + length - have)};
    }
    const std::uint8_t* payload = p + header;
    const std::size_t n = static_cast<std::size_t>(length);
    pos += header + n;

    switch (opcode) {
      case kPing:
        return Item{Kind::Ping, View(payload, n), 0, pos};
      case kPong:
        return Item{Kind::Pong, View(payload, n), 0, pos};
      case kClose: {
        if (n == 0) return Item{Kind::Close, {}, 1005, pos};
        if (n == 1) return Fail(kProtocolError, "Protocol error: close frame of one byte", pos);
        const auto code = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
        if (!ValidCloseCode(code)) {
          return Fail(kProtocolError, "Protocol error: close code " + std::to_string(code), pos);
        }
        if (!IsUtf8(payload + 2, n - 2)) return Fail(kInvalidData, "Protocol error: close reason not UTF-8", pos);
        return Item{Kind::Close, View(payload + 2, n - 2), code, pos};
      }
      case kContinuation:
        message_.append(reinterpret_cast<const char*>(payload), n);
        if (!fin) continue;
        inMessage_ = false;
        if (text_ && !IsUtf8(reinterpret_cast<const std::uint8_t*>(message_.data()), message_.size())) {
          return Fail(kInvalidData, "Protocol error: text not UTF-8", pos);
        }
        return Item{text_ ? Kind::Text : Kind::Binary, message_, 0, pos};
      default:  // text or binary, the first frame of a message
        if (fin) {
          if (opcode == kText && !IsUtf8(payload, n)) {
            return Fail(kInvalidData, "Protocol error: text not UTF-8", pos);
          }
          return Item{opcode == kText ? Kind::Text : Kind::Binary, View(payload, n), 0, pos};
        }
        inMessage_ = true;
        text_ = opcode == kText;
        message_.assign(reinterpret_cast<const char*>(payload), n);
        continue;
    }
  }
}

}  // namespace hestrel::web
