/*
 * Drives the WebSocket client over loopback through opening, messages both ways, closing,
 * timeouts, TLS and its own pings. A typical test attaches a Recorder before Open, waits with
 * PumpUntil for a condition on the recorder or the server, then compares the recorded lines in
 * order. WsTestServer plays the ordinary server, while RawPeer runs a script on its own thread
 * where the exact bytes or a silence matter. What a script stores in the test's locals is compared
 * after Join, because the script's thread writes it. Servers and peers are declared before the
 * recorder, so they still run while its destructor closes the socket.
 */
#include "runtime/web/web_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "runtime/core/log.h"
#include "support/protocol_peer.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "support/ws_test_server.h"
#include "deliver_until.h"

namespace hestrel::web {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::WsTestServer;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// What one socket reported, in order. A socket outlives its last holder
// until it ended, so the recorder closes what it watched and waits for the
// end: no event reaches a recorder that is gone.
struct Recorder {
  // One line per event, its kind first: "open", "text hi", "binary 3", "closed 4000 bye", "error
  // ...", "desc ...". The blank after a close code stays when there is no reason, so the expected
  // line is then "closed 1000 ".
  std::vector<std::string> events;
  // Full contents of the binary messages, since the line in events carries just their size.
  std::vector<Bytes> binaries;
  // Set by a close and by an error alike: it means finished, not finished well. The description
  // does not set it, so tests that wait for this flag and then expect the "desc" line rely on both
  // events arriving before PumpUntil looks at its condition again.
  bool ended = false;
  // Shared ownership, so the destructor can still close the socket after the test's own pointer is
  // gone. Null before Attach, or when a test resets it to give up this hold.
  std::shared_ptr<WebSocket> socket;

  Recorder() = default;
  // The handlers capture this; a copy would share the socket but receive none of its events.
  Recorder(const Recorder&) = delete;
  ~Recorder() {
    if (!socket) return;
    socket->Close();
    // A socket still in Created was never opened, so no end event is awaited from it.
    EXPECT_TRUE(PumpUntil([&] { return ended || socket->state() == WebSocket::State::Created; }));
  }

  void Attach(WebSocket& s) {
    // shared_from_this needs a socket that a shared_ptr already owns, which Create provides.
    socket = s.shared_from_this();
    s.OnOpen.Add([this](WebSocket&) { events.push_back("open"); });
    s.OnMessage.Add([this](WebSocket&, const std::string& t) { events.push_back("text " + t); });
    s.OnBinary.Add([this](WebSocket&, const Bytes& b) {
      events.push_back("binary " + std::to_string(b.size()));
      binaries.push_back(b);
    });
    s.OnClosed.Add([this](WebSocket&, std::uint16_t code, const std::string& text) {
      events.push_back("closed " + std::to_string(code) + " " + text);
      ended = true;
    });
    // The exception pointer may be null, hence the check before what().
    s.OnError.Add([this](WebSocket&, const std::exception* e) {
      events.push_back(std::string("error ") + (e ? e->what() : "none"));
      ended = true;
    });
    s.OnErrorDesc.Add([this](WebSocket&, const std::string& d) { events.push_back("desc " + d); });
  }
};

// Returns as soon as the open has been started; whether it succeeded is learned from the
// recorder's events. The handlers go on first, so no event can come before them. The recorder is
// captured by address and has to outlive the socket's events.
std::shared_ptr<WebSocket> OpenTo(const std::string& url, Recorder& r, WebSocket::Options o = {}) {
  auto s = WebSocket::Create(url, o);
  r.Attach(*s);
  s->Open();
  return s;
}

// A server of raw bytes on 127.0.0.1, for what the test server does not
// do: it answers the upgrade as its script says, writes frames of its own
// (the answer and frames in one write, if it likes) and reads the client's
// frames back. The script runs on a thread of its own; its reads give up
// after a few seconds.
class RawPeer {
 public:
  struct Frame {
    std::uint8_t first = 0;  // FIN, RSV and opcode
    std::string payload;     // unmasked
  };

  // Port 0 lets the system pick a free port. The acceptor is bound and listening before the thread
  // starts, so Url is valid and a client can connect as soon as the constructor returns. The
  // accept itself has no time limit: a test that builds a peer must also connect to it, or Join
  // would not return.
  explicit RawPeer(std::function<void(RawPeer&)> script)
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}), socket_(io_) {
    thread_ = std::thread([this, script = std::move(script)] {
      boost::system::error_code ec;
      acceptor_.accept(socket_, ec);
      if (ec) return;
      timeval limit{5, 0};
      setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      script(*this);
    });
  }
  // The thread uses the sockets and whatever the script captured, so it has to be finished before
  // the members go. Locals a script captures by reference must be declared before the peer, so
  // that they are destroyed after this join.
  ~RawPeer() { Join(); }

  std::string Url(const std::string& target = "/") const {
    return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + target;
  }
  // Also the point after which a test may read what the script wrote. The joinable check lets the
  // destructor call it again after an explicit call.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // The upgrade request, up to its blank line.
  std::string ReadRequest() {
    std::string request;
    char c;
    boost::system::error_code ec;
    // One byte per read, so nothing behind the blank line is taken from the socket and a following
    // frame is left whole for ReadFrame. An error or the end of the connection stops the loop, and
    // the caller gets what had arrived.
    while (request.find("\r\n\r\n") == std::string::npos && socket_.read_some(boost::asio::buffer(&c, 1), ec) == 1) {
      request += c;
    }
    return request;
  }

  // A 101 answer to `request`, its accept right unless told otherwise.
  static std::string Answer(const std::string& request, bool rightAccept = true, bool upgrade = true) {
    const std::string name = "Sec-WebSocket-Key: ";
    const auto at = request.find(name);
    std::string key;
    // The value runs from behind the header's name to the next line end, so its length is that
    // position minus the start of the header minus the name's length. Without the header the key
    // stays empty.
    if (at != std::string::npos) key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
    // Deriving the accept value from a changed key keeps it well formed, yet it belongs to another
    // request.
    if (!rightAccept) key += "x";
    const std::string accept = test::RawWsServer::AcceptKey(key);
    return std::string("HTTP/1.1 101 Switching Protocols\r\n") + (upgrade ? "Upgrade: websocket\r\n" : "") +
           "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n";
  }

  // A frame as a server writes it: unmasked, the length in its shortest form.
  static std::string ServerFrame(std::uint8_t first, const std::string& payload) {
    // The first byte goes out as given, so a script can also write frames that the protocol
    // forbids, such as 0xc1.
    test::PeerBytes f;
    test::AppendServerWsFrame(f, first,
                              std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
    return std::string(f.begin(), f.end());
  }

  void Write(const std::string& bytes) {
    boost::system::error_code ec;
    // A write error is dropped: if the client is already gone, the script notices at its next
    // read.
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
  }

  // The client's next frame; null at the end of the connection. A frame
  // without a mask is recorded with its first byte cleared.
  std::optional<Frame> ReadFrame() {
    boost::system::error_code ec;
    std::uint8_t head[2];
    if (boost::asio::read(socket_, boost::asio::buffer(head), ec) != 2) return std::nullopt;
    // The low seven bits are the length itself up to 125; 126 announces two more length bytes and
    // 127 announces eight, most significant first. For example 126, 0x01, 0x2c gives (1 << 8) |
    // 0x2c = 300.
    std::uint64_t n = head[1] & 0x7f;
    if (n >= 126) {
      std::uint8_t ext[8];
      const std::size_t k = n == 126 ? 2 : 8;
      if (boost::asio::read(socket_, boost::asio::buffer(ext, k), ec) != k) return std::nullopt;
      n = 0;
      for (std::size_t i = 0; i < k; ++i) n = (n << 8) | ext[i];
    }
    // An all-zero key makes the XOR below change nothing, so an unmasked payload passes through
    // the same loop.
    std::uint8_t key[4] = {0, 0, 0, 0};
    const bool masked = (head[1] & 0x80) != 0;
    // The mask key follows the extended length on the wire, so it can be read only after that.
    if (masked && boost::asio::read(socket_, boost::asio::buffer(key), ec) != 4) return std::nullopt;
    std::string payload(n, '\0');
    if (n > 0 && boost::asio::read(socket_, boost::asio::buffer(payload), ec) != n) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<char>(payload[i] ^ key[i & 3]);
    // Client frames have to be masked. Clearing the byte makes an unmasked one print as "00 ...",
    // which fails the comparison with an expected line such as "82 bin".
    return Frame{masked ? head[0] : std::uint8_t{0}, payload};
  }

  // Reads frames until the client ends the connection.
  std::vector<Frame> ReadToEnd() {
    // A script that ends with this call stays connected and silent until the client leaves. The
    // timeout tests depend on that: a peer that hung up would end the socket for another reason.
    std::vector<Frame> frames;
    while (auto f = ReadFrame()) frames.push_back(*f);
    return frames;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::ip::tcp::socket socket_;
  std::thread thread_;
};

// Gives the first byte in hex, a blank, then the payload; a close payload is split into its code
// and reason. First byte 0x88 with payload 0x03 0xe8 becomes "88 1000 ", and a close with no
// payload becomes "88 ".
std::string Describe(const RawPeer::Frame& f) {
  std::string payload;
  const bool close = (f.first & 0x0f) == 0x8;
  if (close && f.payload.size() >= 2) {
    // The casts matter where char is signed: 0xa0 would otherwise widen to a negative number and
    // spoil the code. With them 0x0f, 0xa0 gives 0x0fa0 = 4000.
    payload = std::to_string((static_cast<std::uint8_t>(f.payload[0]) << 8) | static_cast<std::uint8_t>(f.payload[1])) +
              " " + f.payload.substr(2);
  } else {
    payload = f.payload;
  }
  char first[8];
  std::snprintf(first, sizeof first, "%02x", f.first);
  return std::string(first) + " " + payload;
}

std::vector<std::string> Describe(const std::vector<RawPeer::Frame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(Describe(f));
  return out;
}

// Open is not called, so nothing has to listen at these addresses. The scheme is matched without
// regard to case, brackets and user info are accepted, and a port must be a number from 1 to
// 65535.
TEST(WebSocketUrl, CreateTakesWsAndWssUrlsOnly) {
  for (const char* good : {"ws://127.0.0.1:1/", "WSS://example.com", "ws://h:8080/a/b?token=1", "ws://[::1]:9/x",
                           "ws://user:pw@host/p"}) {
    EXPECT_NO_THROW(WebSocket::Create(good)) << good;
  }
  for (const char* bad : {"", "127.0.0.1:5001", "http://h/", "ws://", "ws://:80/", "ws://h:0/", "ws://h:65536",
                          "ws://h:8x/", "ws://[::1/", "ws://a b/"}) {
    EXPECT_THROW(WebSocket::Create(bad), std::invalid_argument) << bad;
  }
}

TEST(WebSocketUrl, LogFormDropsUserInfoQueryAndFragment) {
  EXPECT_EQ(WebSocket::UrlForLog("ws://h:1/p?token=secret"), "ws://h:1/p");
  EXPECT_EQ(WebSocket::UrlForLog("wss://user:pw@h/p#f"), "wss://h/p");
  // An '@' counts as the end of the user info only before the first '/', '?' or '#'. Here it
  // belongs to the path and stays; in the next line the second '@' is in the query and is dropped
  // with it.
  EXPECT_EQ(WebSocket::UrlForLog("ws://h/a@b"), "ws://h/a@b");
  EXPECT_EQ(WebSocket::UrlForLog("ws://u@h?x@y"), "ws://h");
}

TEST(WebSocketClient, OpensSendsAndReceivesWholeMessagesInOrder) {
  WsTestServer server;
  Recorder r;
  auto s = OpenTo(server.Url("/game"), r);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  ASSERT_EQ(r.events[0], "open");
  EXPECT_EQ(s->state(), WebSocket::State::Open);

  // 100000 bytes need the 64-bit length form. The varying content shows a lost or shifted piece
  // that a check of the size alone would miss.
  Bytes big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  s->Send(big);
  s->SendText("hi");
  ASSERT_TRUE(server.WaitReceived(2));
  const auto got = server.Received();
  EXPECT_FALSE(got[0].text);
  EXPECT_EQ(got[0].bytes, big);
  EXPECT_TRUE(got[1].text);

  server.SendBinary(Bytes{0, 1, 2});
  server.SendText("h\xc3\xa9");
  // Three events: the open and the two messages just sent.
  ASSERT_TRUE(PumpUntil([&] { return r.events.size() >= 3; }));
  EXPECT_THAT(r.events, ElementsAre("open", "binary 3", "text h\xc3\xa9"));
  EXPECT_EQ(server.PingsReceived(), 0);  // its own pings are off by default
}

// Writes are gathered into few socket writes, and a burst larger than the
// gathering buffer waits for room: every message still arrives whole, alone
// and in order, both ways.
TEST(WebSocketClient, ABurstOfLargeMessagesArrivesWholeAndInOrder) {
  WsTestServer server;
  // Answers nothing to what the client sends, so the binaries recorded later are those of the
  // SendBinary loop.
  server.SetResponder([](const Bytes&) { return std::vector<Bytes>{}; });
  Recorder r;
  auto s = OpenTo(server.Url("/burst"), r);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  std::vector<Bytes> sent;
  // All twelve messages are handed over without waiting in between. Sizes from 300000 to 305000
  // and a pattern shifted by k make each binary distinct, so a swap or a merge cannot compare
  // equal.
  for (std::size_t k = 0; k < 6; ++k) {
    Bytes b(300000 + k * 1000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 31 + k);
    sent.push_back(b);
    s->Send(b);
    s->SendText("after " + std::to_string(k));
  }
  ASSERT_TRUE(server.WaitReceived(12));
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 12u);
  // Binary k was sent just before text k, so it must sit at index 2k and its text at 2k + 1.
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_FALSE(got[2 * k].text);
    EXPECT_EQ(got[2 * k].bytes, sent[k]) << k;
    EXPECT_TRUE(got[2 * k + 1].text);
    const std::string text = "after " + std::to_string(k);
    EXPECT_EQ(got[2 * k + 1].bytes, Bytes(text.begin(), text.end()));
  }

  // The same buffers now go the other way, without texts between them, and are compared as a whole
  // list to check their order too.
  for (const Bytes& b : sent) server.SendBinary(b);
  ASSERT_TRUE(PumpUntil([&] { return r.binaries.size() >= sent.size(); }));
  EXPECT_EQ(r.binaries, sent);
}

TEST(WebSocketClient, CloseFrameGivesCodeAndReason) {
  WsTestServer server;
  Recorder r;
  auto s = OpenTo(server.Url(), r);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  server.CloseWith(4000, "bye");
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 4000 bye"));
  EXPECT_EQ(s->state(), WebSocket::State::Ended);
}

TEST(WebSocketClient, OwnCloseIsANormalCloseAndKeepsTheSocketUntilReported) {
  WsTestServer server;
  Recorder r;
  {
    auto s = OpenTo(server.Url(), r);
    ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
    s->Close();
    // With s gone at the closing brace, the test holds no pointer any more, but the handlers still
    // refer to r. Its destructor now has no socket to wait for, so the wait for ended below is
    // also what keeps r alive long enough.
    r.socket.reset();
  }  // nobody holds it: its close still arrives
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 1000 "));
}

TEST(WebSocketClient, CloseBeforeOpenStopsTheOpen) {
  WsTestServer server;
  Recorder r;
  auto s = OpenTo(server.Url(), r);
  // Close comes before any event was pumped. The result must be a lone close: no "open" line, and
  // no error for the abandoned connect.
  s->Close();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("closed 1000 "));
}

// Every failure: the error, then its description with the same text, and nothing after.
TEST(WebSocketClient, FailuresGiveErrorThenDescription) {
  // opens tells whether an "open" line comes first. It also guards act, which is null in the case
  // whose upgrade is refused.
  struct Case {
    const char* name;
    std::function<void(WsTestServer&)> act;  // once open
    WsTestServer::Options options;
    std::size_t maxMessage;
    const char* text;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"drop", [](WsTestServer& s) { s.Drop(); }, {}, 1u << 20, "", true},
      {"too big", [](WsTestServer& s) { s.SendBinary(Bytes(2048)); }, {}, 1024, "Message over 1024 bytes", true},
      {"refused", nullptr, {.refuseStatus = 403}, 1u << 20, "Handshake refused with status 403", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestServer server(c.options);
    Recorder r;
    WebSocket::Options o;
    o.maxMessage = c.maxMessage;
    auto s = OpenTo(server.Url(), r, o);
    if (c.opens) {
      ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
      c.act(server);
    }
    ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
    // Error and description, plus the "open" line where the socket got that far.
    ASSERT_EQ(r.events.size(), c.opens ? 3u : 2u);
    const std::string error = r.events[c.opens ? 1 : 0];
    EXPECT_THAT(error, HasSubstr(c.text));
    // substr(6) cuts off "error ", six characters, leaving the bare text that the description has
    // to repeat.
    EXPECT_EQ(r.events.back(), "desc " + error.substr(6));
    // One more delivery round, so that a late third event would show up in the count.
    WebSocket::DeliverPending();
    EXPECT_EQ(r.events.size(), c.opens ? 3u : 2u);
  }
}

// A peer that takes the upgrade request and hangs up without an answer: the
// open fails as a handshake failure, not as a refusal with some status.
TEST(WebSocketClient, AHangUpBeforeTheAnswerIsAHandshakeFailure) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = acceptor.local_endpoint().port();
  std::thread peer([&] {
    boost::asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    acceptor.accept(s, ec);
    char request[256];
    // Waits for some of the request, so the hang-up falls in the upgrade and not in the connect.
    s.read_some(boost::asio::buffer(request), ec);
    s.close(ec);
  });
  Recorder r;
  auto s = OpenTo("ws://127.0.0.1:" + std::to_string(port) + "/", r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  peer.join();
  EXPECT_THAT(r.events.at(0), HasSubstr("error Handshake failed"));
  EXPECT_THAT(r.events.at(0), ::testing::Not(HasSubstr("status")));
}

TEST(WebSocketClient, NothingListeningIsAnError) {
  // A server started and destroyed at once yields a port on which nothing listens any more, so the
  // connect is refused.
  std::uint16_t port = 0;
  { WsTestServer gone; port = gone.Port(); }
  Recorder r;
  auto s = OpenTo("ws://127.0.0.1:" + std::to_string(port) + "/", r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events.at(0), HasSubstr("error Connect failed"));
}

TEST(WebSocketClient, WssVerifiesTheChainAndTheHost) {
  // The name in the certificate has to match the host in the URL, which is the loopback address
  // here.
  const auto cert = test::MakeTestCertificate("IP:127.0.0.1");
  WsTestServer server({.certificatePem = cert.certificatePem, .keyPem = cert.keyPem});
  {
    Recorder r;
    auto s = OpenTo(server.Url(), r);  // the system's authorities do not know it
    ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
    EXPECT_THAT(r.events.at(0), HasSubstr("error TLS handshake failed"));
  }
  test::TempDir dir;
  const auto ca = dir.path() / "ca.pem";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before a socket reads it.
  std::ofstream(ca) << cert.authorityPem;
  WebSocket::Options trusting;
  trusting.caFile = ca.string();
  {
    Recorder r;
    auto s = OpenTo(server.Url(), r, trusting);
    ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
    EXPECT_EQ(r.events.at(0), "open");
    s->Send(Bytes{9});
    ASSERT_TRUE(server.WaitReceived(1));
    // Frames both ways over TLS, and a close handshake at the end.
    server.SendBinary(Bytes(100000, 7));
    server.SendText("over tls");
    ASSERT_TRUE(PumpUntil([&] { return r.events.size() >= 3; }));
    EXPECT_THAT(r.events, ElementsAre("open", "binary 100000", "text over tls"));
  }
  {
    // Trusted, but issued for another name.
    const auto other = test::MakeTestCertificate("DNS:example.com");
    WsTestServer wrongName({.certificatePem = other.certificatePem, .keyPem = other.keyPem});
    // Puts the second authority into the same file, so trusting needs no change. The chain is now
    // good, which leaves the name as the sole reason for the handshake to fail.
    std::ofstream(ca) << other.authorityPem;
    Recorder r;
    auto s = OpenTo(wrongName.Url(), r, trusting);
    ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
    EXPECT_THAT(r.events.at(0), HasSubstr("error TLS handshake failed"));
  }
}

TEST(WebSocketClient, OwnPingsWhenSwitchedOn) {
  WsTestServer server;
  Recorder r;
  auto s = WebSocket::Create(server.Url());
  r.Attach(*s);
  s->SetAutoPing(true);
  // The period is in milliseconds, and both ping settings are made before Open.
  s->SetPingFrequency(20);
  s->Open();
  // Waiting for a second ping shows that they repeat and that the first did not end the
  // connection.
  ASSERT_TRUE(PumpUntil([&] { return server.PingsReceived() >= 2; }));
  EXPECT_EQ(r.events.at(0), "open");
  EXPECT_FALSE(r.ended);  // pongs keep it open
}

// The frames a server writes with its 101 answer, in one write, are read:
// the client does the upgrade itself and keeps the bytes after the answer.
TEST(WebSocketClient, FramesThatCameWithTheUpgradeAnswerAreRead) {
  std::string request;
  std::vector<RawPeer::Frame> answered;
  RawPeer peer([&](RawPeer& p) {
    request = p.ReadRequest();
    // A close payload is the code, high byte first, then the reason: 0x0fa0 is 4000. The literal
    // is split before "bye" because the hex escape would otherwise take the b as a further digit.
    p.Write(RawPeer::Answer(request) + RawPeer::ServerFrame(0x81, "a") + RawPeer::ServerFrame(0x82, "\x01\x02") +
            RawPeer::ServerFrame(0x89, "hb") + RawPeer::ServerFrame(0x88, "\x0f\xa0" "bye"));
    answered = p.ReadToEnd();
  });
  Recorder r;
  auto s = OpenTo(peer.Url("/chat?x=1"), r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "text a", "binary 2", "closed 4000 bye"));
  peer.Join();
  EXPECT_THAT(request, HasSubstr("GET /chat?x=1 HTTP/1.1\r\n"));
  for (const char* header : {"Upgrade: websocket\r\n", "Connection: Upgrade\r\n", "Sec-WebSocket-Version: 13\r\n"}) {
    EXPECT_THAT(request, HasSubstr(header));
  }
  EXPECT_THAT(request, HasSubstr("Host: 127.0.0.1:"));
  // The ping's pong with its payload, then the close answered with its code (all masked).
  EXPECT_THAT(Describe(answered), ElementsAre("8a hb", "88 4000 "));
}

TEST(WebSocketClient, ACloseWithoutACodeIsReportedAs1005AndAnsweredWithoutOne) {
  std::vector<RawPeer::Frame> answered;
  RawPeer peer([&](RawPeer& p) {
    p.Write(RawPeer::Answer(p.ReadRequest()) + RawPeer::ServerFrame(0x88, ""));
    answered = p.ReadToEnd();
  });
  Recorder r;
  auto s = OpenTo(peer.Url(), r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  // 1005 stands for "no code given" and may not be sent in a frame, so the answer below is an
  // empty close too.
  EXPECT_THAT(r.events, ElementsAre("open", "closed 1005 "));
  peer.Join();
  EXPECT_THAT(Describe(answered), ElementsAre("88 "));
}

TEST(WebSocketClient, AnUpgradeAnswerNotForThisKeyIsAHandshakeFailure) {
  struct Case {
    // Exactly one of the two is false in each case, so each error text is tied to one defect of
    // the answer.
    bool rightAccept, upgrade;
    const char* text;
  };
  for (const Case& c : {Case{false, true, "Handshake failed: wrong Sec-WebSocket-Accept"},
                        Case{true, false, "Handshake failed: no Upgrade: websocket"}}) {
    SCOPED_TRACE(c.text);
    RawPeer peer([&](RawPeer& p) {
      p.Write(RawPeer::Answer(p.ReadRequest(), c.rightAccept, c.upgrade));
      // Keeps the connection up, so the failure comes from the answer's content and not from a
      // hang-up.
      p.ReadToEnd();
    });
    Recorder r;
    auto s = OpenTo(peer.Url(), r);
    ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
    EXPECT_THAT(r.events, ElementsAre(std::string("error ") + c.text, std::string("desc ") + c.text));
  }
}

// The open's time covers the upgrade: an answer that never comes fails it.
TEST(WebSocketClient, AnUpgradeNeverAnsweredFailsWithinTheOpenTime) {
  RawPeer peer([&](RawPeer& p) {
    p.ReadRequest();
    p.ReadToEnd();
  });
  Recorder r;
  WebSocket::Options o;
  // Short, so the test need not sit through the default time.
  o.openTimeout = 200ms;
  auto s = OpenTo(peer.Url(), r, o);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("error Handshake failed: Timed out", "desc Handshake failed: Timed out"));
}

// A frame the protocol forbids fails the socket, and the server is told why.
TEST(WebSocketClient, AProtocolErrorFailsTheSocketAndClosesWithItsCode) {
  std::vector<RawPeer::Frame> answered;
  RawPeer peer([&](RawPeer& p) {
    // 0xc1 is a final text frame, 0x81, with the reserved bit 0x40 added. The good frame before it
    // must still be delivered.
    p.Write(RawPeer::Answer(p.ReadRequest()) + RawPeer::ServerFrame(0x81, "ok") + RawPeer::ServerFrame(0xc1, "x"));
    answered = p.ReadToEnd();
  });
  Recorder r;
  auto s = OpenTo(peer.Url(), r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "text ok", "error Protocol error: reserved bits set",
                                    "desc Protocol error: reserved bits set"));
  peer.Join();
  EXPECT_THAT(Describe(answered), ElementsAre("88 1002 "));
}

// Our close goes after the messages sent before it, and reports the
// server's answer to it.
TEST(WebSocketClient, OwnCloseFollowsTheSendsBeforeItAndReportsTheServersClose) {
  std::vector<RawPeer::Frame> got;
  RawPeer peer([&](RawPeer& p) {
    p.Write(RawPeer::Answer(p.ReadRequest()));
    while (auto f = p.ReadFrame()) {
      got.push_back(*f);
      // The client's close is kept as the last frame, and the answer goes out only after it has
      // been read.
      if ((f->first & 0x0f) == 0x8) break;
    }
    // 0x0fa1 is 4001, unlike the 1000 the client sends, so the reported code shows whose close it
    // was.
    p.Write(RawPeer::ServerFrame(0x88, "\x0f\xa1" "ok"));
    p.ReadToEnd();
  });
  Recorder r;
  auto s = OpenTo(peer.Url(), r);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  s->Send(Bytes{'b', 'i', 'n'});
  s->SendText("last");
  s->Close();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 4001 ok"));
  peer.Join();
  EXPECT_THAT(Describe(got), ElementsAre("82 bin", "81 last", "88 1000 "));
}

TEST(WebSocketClient, OwnCloseThatIsNeverAnsweredEndsAfterItsTime) {
  RawPeer peer([&](RawPeer& p) {
    p.Write(RawPeer::Answer(p.ReadRequest()));
    p.ReadToEnd();
  });
  Recorder r;
  WebSocket::Options o;
  // The same option also limits the wait for the answer to a close. Running out is reported as a
  // close with 1006, not as an error.
  o.openTimeout = 200ms;
  auto s = OpenTo(peer.Url(), r, o);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  s->Close();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 1006 Timed out"));
}

// With its own pings on, a server that stays silent for twice the period
// fails the socket; the ping went out before that.
TEST(WebSocketClient, OwnPingsUnansweredFailTheSocket) {
  std::vector<RawPeer::Frame> got;
  RawPeer peer([&](RawPeer& p) {
    p.Write(RawPeer::Answer(p.ReadRequest()));
    got = p.ReadToEnd();
  });
  Recorder r;
  auto s = WebSocket::Create(peer.Url());
  r.Attach(*s);
  s->SetAutoPing(true);
  s->SetPingFrequency(30);
  // Taken before Open, so the measured span includes the connect and cannot be shorter than the
  // silence itself: two periods of 30 ms, at least 60 ms.
  const auto start = std::chrono::steady_clock::now();
  s->Open();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  EXPECT_THAT(r.events, ElementsAre("open", "error Timed out", "desc Timed out"));
  peer.Join();
  // Stops the test before got[0] would be read from an empty list.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(Describe(got[0]), "89 ");
}

TEST(WebSocketClient, AFailingHandlerDoesNotStopTheNext) {
  WsTestServer server;
  std::vector<std::string> lines;
  const auto id = Log::AddListener([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto s = WebSocket::Create(server.Url());
  Recorder r;
  r.Attach(*s);
  int second = 0;
  // Sits between the recorder's handler and the counting one, so second reaches 1 only if the call
  // goes on past the throw.
  s->OnOpen.Add([](WebSocket&) { throw std::runtime_error("boom"); });
  s->OnOpen.Add([&](WebSocket&) { ++second; });
  s->Open();
  ASSERT_TRUE(PumpUntil([&] { return second == 1; }));
  // The listener writes to lines, so it is removed before that vector is read and destroyed.
  Log::RemoveListener(id);
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("boom")));
}

}  // namespace
}  // namespace hestrel::web
