#pragma once

// A loopback WebSocket server for the WebSocket tests (Beast, 127.0.0.1 only,
// one io thread of its own). It speaks the game protocol with an encoder of
// its own: by default it answers every request with err 0 and the request's
// data, and every ping with its pong; tests can replace the answers, send
// pushes and raw messages, close with a code, drop the connection or go
// silent. Given a certificate it speaks wss://.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hestrel::test {

class WsTestServer {
 public:
  using Bytes = std::vector<std::uint8_t>;
  struct Message {
    int connection = 0;  // 1 for the first connection accepted
    bool text = false;
    Bytes bytes;
  };
  struct Options {
    int refuseStatus = 0;  // when set, the upgrade is answered with this status
    std::string certificatePem{};  // with the key: wss://
    std::string keyPem{};
  };
  // Answers to one whole protocol message (the frames joined); each entry is
  // sent as one binary message. The default echoes requests and pongs pings.
  using Responder = std::function<std::vector<Bytes>(const Bytes& message)>;

  WsTestServer();
  explicit WsTestServer(Options options);
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  std::uint16_t Port() const;
  std::string Url(std::string_view path = "/") const;

  void SetResponder(Responder responder);
  // Stops answering anything (and WebSocket pings) from now on.
  void SetSilent(bool silent);

  int Connections() const;
  std::vector<Message> Received() const;
  int PingsReceived() const;  // WebSocket-level pings from clients
  // Waits (bounded, a few seconds) until the counts are reached.
  bool WaitConnections(int n) const;
  bool WaitReceived(std::size_t n) const;
  bool WaitEnded(int n) const;  // connections that ended

  // To the latest connection.
  void SendBinary(Bytes bytes);
  void SendText(std::string text);
  void CloseWith(std::uint16_t code, std::string reason);
  void Drop();  // the TCP connection closed abruptly, no close frame

  // The protocol's framing, written apart from the client's.
  static Bytes Frame(const Bytes& message, std::uint8_t countdown = 1);
  static std::vector<Bytes> Frames(const Bytes& joined);  // splits a binary message into frames (header included)
  static Bytes Join(const Bytes& binaryMessage);           // the frames' payloads joined

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hestrel::test
