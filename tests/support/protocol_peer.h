#pragma once

// A loopback game server for tests and benchmarks of the message protocol.
// It has its own small encoder and decoder, written from the wire layout and
// not from the client's code, listens on 127.0.0.1 or [::1] only, and runs
// on an io thread of its own. Scripted policies decide how it answers.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hestrel::test {

using PeerBytes = std::vector<std::uint8_t>;

// One WebSocket frame as a server writes it: the first byte (FIN and
// opcode) as given, no mask, the length in its shortest form.
void AppendServerWsFrame(PeerBytes& out, std::uint8_t first, std::span<const std::uint8_t> payload);

// The peer's own codec.
struct PeerCodec {
  // The frames of one message: slices of up to 4095 bytes, each after a
  // little-endian length (slice + 1) and a countdown byte.
  static PeerBytes Encode(std::span<const std::uint8_t> message);
  // One frame with a given countdown (for hand-made streams).
  static PeerBytes Frame(std::uint8_t countdown, std::span<const std::uint8_t> slice);

  // Joins frames back into messages; any chunking of the stream will do.
  class Decoder {
   public:
    void Feed(std::span<const std::uint8_t> bytes);
    std::optional<PeerBytes> Next();
    bool Failed() const { return _failed; }

   private:
    PeerBytes _pending;
    PeerBytes _joining;
    std::deque<PeerBytes> _messages;
    bool _failed = false;
  };
};

// The older command protocol's frames: a little-endian u32 length, then an
// 11-byte header (node type u8, server id u16, 0 u16, 0 u32, command u16)
// or for game data command 1039 and an i32 tag, then the body.
struct CommandCodec {
  static PeerBytes Frame(std::uint16_t command, std::span<const std::uint8_t> body, std::uint8_t nodeType = 1);
  static PeerBytes GameFrame(std::int32_t tag, std::span<const std::uint8_t> body);
  // A length field and whatever bytes follow, for broken frames.
  static PeerBytes Raw(std::uint32_t length, std::span<const std::uint8_t> rest = {});

  struct Command {
    PeerBytes raw;  // the whole frame, length included
    std::uint16_t command = 0;
    std::optional<std::int32_t> tag;  // game data
    PeerBytes body;
  };
  class Decoder {
   public:
    void Feed(std::span<const std::uint8_t> bytes);
    std::optional<Command> Next();

   private:
    PeerBytes _pending;
    std::deque<Command> _frames;
  };
};

class ProtocolPeer {
 public:
  enum class Family { V4, V6 };
  // What the peer decodes: the message protocol, or the command protocol
  // (no policies apply; the frames are recorded).
  enum class Wire { Messages, Commands };
  enum class RequestPolicy {
    Echo,           // err 0, the request's data
    FixedError,     // the given err, no data
    Delay,          // echo after the given delay
    Never,          // no answer
    OutOfOrder,     // hold one request, answer the next one first
    UnknownSerial,  // echo under serial + 1000
    MultiSlice,     // err 0 and the given number of bytes
  };
  enum class PingPolicy { Pong, Ignore, UnknownSerial };

  struct Message {
    std::uint8_t pattern = 0;
    std::uint16_t serial = 0;  // request serial, or ping / pong serial
    PeerBytes data;            // after the fixed fields
    PeerBytes raw;             // the whole joined message
  };

  explicit ProtocolPeer(Family family = Family::V4, Wire wire = Wire::Messages);
  ~ProtocolPeer();
  ProtocolPeer(const ProtocolPeer&) = delete;
  ProtocolPeer& operator=(const ProtocolPeer&) = delete;

  std::uint16_t Port() const { return _port; }
  const char* Host() const;

  void SetRequestPolicy(RequestPolicy policy, std::uint16_t err = 0, int delayMs = 0, std::size_t bytes = 0);
  void SetPingPolicy(PingPolicy policy);

  // Sent on the newest connection.
  void SendPush(PeerBytes data);
  void SendPing(std::uint8_t serial);
  void SendRaw(PeerBytes bytes, std::size_t chunk = 0, int pauseMs = 0);
  void CloseFin();  // graceful: the client reads end of stream
  void CloseRst();  // abortive: the client's read fails
  void StopListening();
  void ResumeListening();
  // A peer that stops reading lets the client's writes pile up.
  void PauseReading();
  void ResumeReading();

  int Accepts() const;
  // Connections the client has not closed (nor the peer reset).
  int OpenConnections() const;
  std::vector<std::chrono::steady_clock::time_point> AcceptTimes() const;
  std::vector<Message> Messages() const;
  int Count(std::uint8_t pattern) const;
  bool DecodeFailed() const;
  std::vector<CommandCodec::Command> Commands() const;

  // Polls pred every few milliseconds until it holds or timeout passes.
  static bool WaitFor(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::uint16_t _port = 0;
  Family _family;
};

// A listener whose accept queue is full: connects to it neither succeed nor
// fail, they wait, as with a peer that drops the handshake.
class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  std::uint16_t Port() const { return _port; }

 private:
  int _listener = -1;
  int _filler = -1;
  std::uint16_t _port = 0;
};

// The benchmark's server: a blocking thread that accepts one connection and
// answers every request frame with an echo response (a ping with its pong,
// anything else with nothing). It reads what the socket holds and answers
// all of it in one write, as a batching server would, so the client under
// test and the raw client below meet the same server.
class RawServer {
 public:
  RawServer();
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  std::uint16_t Port() const { return _port; }

 private:
  int _listener = -1;
  std::uint16_t _port = 0;
  std::thread _thread;
};

// RawServer's twin for WebSocket clients: the same answers, each request
// frame carried in one binary message and each answer sent as one unmasked
// binary frame, all the answers to one read in one write. A blocking thread
// per connection (127.0.0.1, ws:// only): it takes the upgrade, joins
// fragmented messages, answers pings with pongs and a close with a close of
// the same code, and ends a connection that breaks the framing rules with
// close 1002 (1009 for a message over 1 MB).
class RawWsServer {
 public:
  RawWsServer();
  ~RawWsServer();
  RawWsServer(const RawWsServer&) = delete;
  RawWsServer& operator=(const RawWsServer&) = delete;
  std::uint16_t Port() const { return _port; }
  std::string Url(std::string_view path = "/") const;

  // The Sec-WebSocket-Accept answer to a Sec-WebSocket-Key.
  static std::string AcceptKey(std::string_view key);

 private:
  struct Connection {
    int fd = -1;  // -1 once its thread closed it
    std::thread thread;
  };
  void Accept();

  int _listener = -1;
  std::uint16_t _port = 0;
  std::thread _acceptor;
  std::mutex _lock;  // guards the connections' fds
  std::list<Connection> _connections;
};

// The machine's limit for the benchmark: a blocking client exchanging the
// same frames with a RawServer over loopback, n requests in flight. Like the
// client under test it reads what the socket holds and sends the requests
// that the answers free in one write.
struct RawExchange {
  // Round trips per second over the given number of round trips.
  static double RoundTrips(int inFlight, int total, std::size_t payload);
};

}  // namespace hestrel::test
