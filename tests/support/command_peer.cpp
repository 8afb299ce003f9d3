// The command protocol's side of the loopback peer: its own encoder and
// decoder, written from the wire layout, and a listener that never accepts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/protocol_peer.h"

namespace hestrel::test {

namespace {

// Appends the low `bytes` bytes of `v`, lowest first: 1039 (0x040F) in two bytes becomes 0F 04.
// Higher bytes are dropped without notice.
void PutLe(PeerBytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads what PutLe wrote, for fields of up to four bytes. It does no bounds check, so the caller
// must know that `at + bytes` lies within `b`.
std::uint32_t Le(const PeerBytes& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

// The prefix is `length` as given, not the size of `rest`, so a caller can build a frame whose
// announced length disagrees with its bytes.
PeerBytes CommandCodec::Raw(std::uint32_t length, std::span<const std::uint8_t> rest) {
  PeerBytes out;
  out.reserve(4 + rest.size());
  PutLe(out, length, 4);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The length counts everything after the prefix: 1 + 4 + 4 + 2 = 11 bytes of header plus the body.
// A 5-byte body gives a prefix of 16 and 20 bytes in all.
PeerBytes CommandCodec::Frame(std::uint16_t command, std::span<const std::uint8_t> body, std::uint8_t nodeType) {
  PeerBytes head;
  head.reserve(11 + body.size());
  head.push_back(nodeType);
  PutLe(head, 0x1234, 4);  // node id: the client ignores it
  PutLe(head, 0, 4);
  PutLe(head, command, 2);
  head.insert(head.end(), body.begin(), body.end());
  return Raw(static_cast<std::uint32_t>(head.size()), head);
}

PeerBytes CommandCodec::GameFrame(std::int32_t tag, std::span<const std::uint8_t> body) {
  PeerBytes rest;
  rest.reserve(4 + body.size());
  PutLe(rest, static_cast<std::uint32_t>(tag), 4);
  rest.insert(rest.end(), body.begin(), body.end());
  return Frame(1039, rest, 4);
}

// Input may be cut anywhere: an incomplete frame stays in `_pending` until a later call completes
// it, and one call may yield several frames.
void CommandCodec::Decoder::Feed(std::span<const std::uint8_t> bytes) {
  _pending.insert(_pending.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (_pending.size() - at >= 4) {
    const std::uint32_t length = Le(_pending, at, 4);
    if (_pending.size() - at - 4 < length) break;
    Command c;
    c.raw.assign(_pending.begin() + static_cast<long>(at), _pending.begin() + static_cast<long>(at + 4 + length));
    // Offsets into `raw` include the 4-byte prefix, so the command sits at 4 + 9 = 13 and the body
    // at 15. A frame shorter than the 11-byte header is still queued, with only `raw` filled in.
    if (length >= 11) {
      c.command = static_cast<std::uint16_t>(Le(c.raw, 13, 2));
      std::size_t body = 15;
      // A 1039 frame too short for a tag keeps its leftover bytes as body.
      if (c.command == 1039 && length >= 15) {
        c.tag = static_cast<std::int32_t>(Le(c.raw, 15, 4));
        body = 19;
      }
      c.body.assign(c.raw.begin() + static_cast<long>(body), c.raw.end());
    }
    _frames.push_back(std::move(c));
    at += 4 + length;
  }
  // Erased once after the loop, since `at` indexes into the buffer while frames are being cut.
  _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(at));
}

std::optional<CommandCodec::Command> CommandCodec::Decoder::Next() {
  if (_frames.empty()) return std::nullopt;
  Command c = std::move(_frames.front());
  _frames.pop_front();
  return c;
}

StalledListener::StalledListener() {
  _listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A backlog of 0 holds one finished handshake; the filler takes it, and
  // later handshakes are dropped until someone accepts, which nobody does.
  if (::bind(_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(_listener, 0) != 0)
    throw std::runtime_error("stalled listener: bind or listen failed");
  // The port was left 0 for the system to choose; reading the address back gives both `_port` and
  // the filler's target.
  socklen_t len = sizeof at;
  ::getsockname(_listener, reinterpret_cast<sockaddr*>(&at), &len);
  _port = ntohs(at.sin_port);
  _filler = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(_filler, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
    throw std::runtime_error("stalled listener: the filler could not connect");
}

StalledListener::~StalledListener() {
  ::close(_filler);
  ::close(_listener);
}

}  // namespace hestrel::test
