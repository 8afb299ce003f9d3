#include "runtime/web/web_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "runtime/core/log.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "support/ws_test_server.h"

namespace hestrel::web {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::WsTestServer;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Delivers events, as the frame pump does, until `done` holds (at most ~10 s).
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    WebSocket::DeliverPending();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// What one socket reported, in order. A socket outlives its last holder
// until it ended, so the recorder closes what it watched and waits for the
// end: no event reaches a recorder that is gone.
struct Recorder {
  std::vector<std::string> events;
  std::vector<Bytes> binaries;
  bool ended = false;
  std::shared_ptr<WebSocket> socket;

  Recorder() = default;
  Recorder(const Recorder&) = delete;
  ~Recorder() {
    if (!socket) return;
    socket->Close();
    EXPECT_TRUE(PumpUntil([&] { return ended || socket->state() == WebSocket::State::Created; }));
  }

  void Attach(WebSocket& s) {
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
    s.OnError.Add([this](WebSocket&, const std::exception* e) {
      events.push_back(std::string("error ") + (e ? e->what() : "none"));
      ended = true;
    });
    s.OnErrorDesc.Add([this](WebSocket&, const std::string& d) { events.push_back("desc " + d); });
  }
};

std::shared_ptr<WebSocket> OpenTo(const std::string& url, Recorder& r, WebSocket::Options o = {}) {
  auto s = WebSocket::Create(url, o);
  r.Attach(*s);
  s->Open();
  return s;
}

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
  ASSERT_TRUE(PumpUntil([&] { return r.events.size() >= 3; }));
  EXPECT_THAT(r.events, ElementsAre("open", "binary 3", "text h\xc3\xa9"));
  EXPECT_EQ(server.PingsReceived(), 0);  // its own pings are off by default
}

// Writes are gathered into few socket writes, and a burst larger than the
// gathering buffer waits for room: every message still arrives whole, alone
// and in order, both ways.
TEST(WebSocketClient, ABurstOfLargeMessagesArrivesWholeAndInOrder) {
  WsTestServer server;
  server.SetResponder([](const Bytes&) { return std::vector<Bytes>{}; });
  Recorder r;
  auto s = OpenTo(server.Url("/burst"), r);
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }));
  std::vector<Bytes> sent;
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
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_FALSE(got[2 * k].text);
    EXPECT_EQ(got[2 * k].bytes, sent[k]) << k;
    EXPECT_TRUE(got[2 * k + 1].text);
    const std::string text = "after " + std::to_string(k);
    EXPECT_EQ(got[2 * k + 1].bytes, Bytes(text.begin(), text.end()));
  }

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
    r.socket.reset();
  }  // nobody holds it: its close still arrives
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("open", "closed 1000 "));
}

TEST(WebSocketClient, CloseBeforeOpenStopsTheOpen) {
  WsTestServer server;
  Recorder r;
  auto s = OpenTo(server.Url(), r);
  s->Close();
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events, ElementsAre("closed 1000 "));
}

// Every failure: the error, then its description with the same text, and nothing after.
TEST(WebSocketClient, FailuresGiveErrorThenDescription) {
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
    ASSERT_EQ(r.events.size(), c.opens ? 3u : 2u);
    const std::string error = r.events[c.opens ? 1 : 0];
    EXPECT_THAT(error, HasSubstr(c.text));
    EXPECT_EQ(r.events.back(), "desc " + error.substr(6));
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
  std::uint16_t port = 0;
  { WsTestServer gone; port = gone.Port(); }
  Recorder r;
  auto s = OpenTo("ws://127.0.0.1:" + std::to_string(port) + "/", r);
  ASSERT_TRUE(PumpUntil([&] { return r.ended; }));
  EXPECT_THAT(r.events.at(0), HasSubstr("error Connect failed"));
}

TEST(WebSocketClient, WssVerifiesTheChainAndTheHost) {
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
  }
  {
    // Trusted, but issued for another name.
    const auto other = test::MakeTestCertificate("DNS:example.com");
    WsTestServer wrongName({.certificatePem = other.certificatePem, .keyPem = other.keyPem});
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
  s->SetPingFrequency(20);
  s->Open();
  ASSERT_TRUE(PumpUntil([&] { return server.PingsReceived() >= 2; }));
  EXPECT_EQ(r.events.at(0), "open");
  EXPECT_FALSE(r.ended);  // pongs keep it open
}

TEST(WebSocketClient, AFailingHandlerDoesNotStopTheNext) {
  WsTestServer server;
  std::vector<std::string> lines;
  const auto id = Log::AddListener([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto s = WebSocket::Create(server.Url());
  Recorder r;
  r.Attach(*s);
  int second = 0;
  s->OnOpen.Add([](WebSocket&) { throw std::runtime_error("boom"); });
  s->OnOpen.Add([&](WebSocket&) { ++second; });
  s->Open();
  ASSERT_TRUE(PumpUntil([&] { return second == 1; }));
  Log::RemoveListener(id);
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("boom")));
}

}  // namespace
}  // namespace hestrel::web
