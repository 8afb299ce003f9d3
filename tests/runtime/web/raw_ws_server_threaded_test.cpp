// The benchmark's raw WebSocket server speaks what the WebSocket road needs:
// the upgrade, request frames in binary messages answered like RawServer's,
// pings and the close handshake; and its framing holds for messages the
// client does not send (fragments, a close with a code, bytes right behind
// the upgrade request).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include "runtime/web/web_socket.h"
#include "support/protocol_peer.h"
#include "deliver_until.h"

namespace hestrel::web {
namespace {

using ::testing::ElementsAre;
using test::RawWsServer;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// One protocol frame (length, countdown 1) around a message.
Bytes Frame(Bytes message) {
  const std::size_t n = message.size() + 1;
  // Made in place: GCC's bounds check misreads an insert behind a three-byte
  // initializer list.
  Bytes out(3 + message.size());
  out[0] = static_cast<std::uint8_t>(n & 0xff);
  out[1] = static_cast<std::uint8_t>(n >> 8);
  out[2] = 1;
  std::copy(message.begin(), message.end(), out.begin() + 3);
  return out;
}

Bytes Request(std::uint16_t serial, const Bytes& data) {
  Bytes m{1, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8)};
  m.insert(m.end(), data.begin(), data.end());
  return Frame(m);
}

Bytes Response(std::uint16_t serial, const Bytes& data) {
  Bytes m{2, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8), 0, 0};
  m.insert(m.end(), data.begin(), data.end());
  return Frame(m);
}

// A socket's events; closes what it watched and waits for the end.
struct Recorder {
  std::vector<std::string> events;
  std::vector<Bytes> binaries;
  bool ended = false;
  std::shared_ptr<WebSocket> socket;

  explicit Recorder(const std::string& url, bool autoPing = false) : socket(WebSocket::Create(url)) {
    socket->OnOpen.Add([this](WebSocket&) { events.push_back("open"); });
    socket->OnBinary.Add([this](WebSocket&, const Bytes& b) { binaries.push_back(b); });
    socket->OnClosed.Add([this](WebSocket&, std::uint16_t code, const std::string& text) {
      events.push_back("closed " + std::to_string(code) + " " + text);
      ended = true;
    });
    socket->OnErrorDesc.Add([this](WebSocket&, const std::string& d) {
      events.push_back("error " + d);
      ended = true;
    });
    socket->SetAutoPing(autoPing);
    socket->SetPingFrequency(100);
    socket->Open();
  }
  Recorder(const Recorder&) = delete;
  ~Recorder() {
    socket->Close();
    EXPECT_TRUE(PumpUntil([&] { return ended; }));
  }
};

TEST(RawWsServer, AcceptKeyIsTheHandshakeDigest) {
  EXPECT_EQ(RawWsServer::AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Requests of every length form (7-bit, 16-bit) and a protocol ping, sent
// back to back: each gets its answer as one binary message, in order.
TEST(RawWsServer, AnswersRequestsAndPingsLikeTheRawServer) {
  RawWsServer server;
  Recorder r(server.Url("/bench"));
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  ASSERT_EQ(r.events[0], "open");
  const std::vector<Bytes> data = {Bytes(16, 'x'), Bytes{}, Bytes(4092, 7)};
  for (std::size_t i = 0; i < data.size(); ++i) r.socket->Send(Request(static_cast<std::uint16_t>(300 + i), data[i]));
  r.socket->Send(Frame({3, 9}));
  ASSERT_TRUE(PumpUntil([&] { return r.binaries.size() >= data.size() + 1; }));
  for (std::size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(r.binaries[i], Response(static_cast<std::uint16_t>(300 + i), data[i])) << i;
  }
  EXPECT_EQ(r.binaries[3], Frame({4, 9}));
}

// The client's own pings time it out unless they are answered; its close
// is answered with a close.
TEST(RawWsServer, KeepsAPingingClientOpenAndAnswersItsClose) {
  RawWsServer server;
  Recorder r(server.Url(), true);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  std::this_thread::sleep_for(600ms);  // six ping periods without traffic
  r.socket->Send(Request(1, {5}));
  ASSERT_TRUE(PumpUntil([&] { return !r.binaries.empty() || r.ended; }));
  r.socket->Close();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 1000 "));
  EXPECT_EQ(r.binaries, (std::vector<Bytes>{Response(1, {5})}));
}

// A hand-made client's frame, masked.
Bytes ClientFrame(std::uint8_t first, const Bytes& payload) {
  const std::uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
  Bytes out{first, static_cast<std::uint8_t>(0x80 | payload.size()), mask[0], mask[1], mask[2], mask[3]};
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ mask[i % 4]);
  return out;
}

// Writes `bytes` in one go and reads until the server ends the connection
// (a read that waits 5 s fails instead).
std::string Exchange(std::uint16_t port, const std::string& bytes) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket s(io);
  s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  const timeval wait{5, 0};
  ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  boost::asio::write(s, boost::asio::buffer(bytes));
  std::string got;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = ::recv(s.native_handle(), chunk, sizeof chunk, 0)) > 0) got.append(chunk, static_cast<std::size_t>(n));
  EXPECT_EQ(n, 0) << "no end of stream";
  return got;
}

TEST(RawWsServer, JoinsFragmentsAndEchoesTheCloseCode) {
  RawWsServer server;
  const std::string upgrade =
      "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nupgrade: WebSocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // Right behind the request: a request in two fragments with a ping
  // between them, then a close with code 4001.
  const Bytes request = Request(7, {'a', 'b', 'c'});
  Bytes frames = ClientFrame(0x02, Bytes(request.begin(), request.begin() + 4));
  for (const Bytes& f : {ClientFrame(0x89, {'p'}), ClientFrame(0x80, Bytes(request.begin() + 4, request.end())),
                         ClientFrame(0x88, {0x0f, 0xa1, 'b', 'y', 'e'})}) {
    frames.insert(frames.end(), f.begin(), f.end());
  }
  const std::string got = Exchange(server.Port(), upgrade + std::string(frames.begin(), frames.end()));
  const std::string head =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  ASSERT_EQ(got.substr(0, head.size()), head);
  const Bytes answer = Response(7, {'a', 'b', 'c'});
  Bytes want{0x8a, 1, 'p', 0x82, static_cast<std::uint8_t>(answer.size())};
  want.insert(want.end(), answer.begin(), answer.end());
  want.insert(want.end(), {0x88, 2, 0x0f, 0xa1});
  EXPECT_EQ(Bytes(got.begin() + static_cast<long>(head.size()), got.end()), want);

  // Not an upgrade (no key): refused.
  const std::string refused = Exchange(server.Port(), "GET / HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n\r\n");
  EXPECT_EQ(refused.substr(0, 26), "HTTP/1.1 400 Bad Request\r\n");
}

}  // namespace
}  // namespace hestrel::web
