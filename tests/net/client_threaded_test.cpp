#include "net/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <thread>

#include "net/io_threads.h"
#include "net/loop.h"
#include "net_fakes.h"
#include "support/protocol_peer.h"

namespace kesh {
namespace {

using namespace std::chrono_literals;
using hestrel::test::PeerBytes;
using hestrel::test::PeerCodec;
using hestrel::test::ProtocolPeer;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 3000ms) {
  return ProtocolPeer::WaitFor(pred, timeout);
}

// A running loop, its own completion threads, and a client on a loopback peer.
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : dispatcher(std::make_shared<test::RecordingDispatcher>()) {
    runner = std::thread([this] { loop.Run(); });
  }
  ~ClientTest() override {
    OnLoop([this] {
      if (client) client->Stop();
      client.reset();
    });
    loop.Stop();
    runner.join();
  }

  // Runs f on the loop thread and waits for it.
  void OnLoop(const std::function<void()>& f) {
    std::promise<void> done;
    auto future = done.get_future();
    loop.Enqueue([&] {
      f();
      done.set_value();
    });
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  }

  std::shared_ptr<Client::Config> Config(const std::string& host, int port) {
    auto c = std::make_shared<Client::Config>();
    c->Host = host;
    c->Port = port;
    c->ReconnectDelay = 300;
    c->Dispatcher = dispatcher;
    return c;
  }

  void StartClient(std::shared_ptr<Client::Config> config) {
    client = Client::Create(config, loop, io);
    client->StartOnThread();
  }

  bool WaitEvent(const std::string& event, int count = 1, std::chrono::milliseconds timeout = 3000ms) {
    return WaitFor([&] { return dispatcher->Count(event) >= count; }, timeout);
  }
  // The client's open can come before the peer's accept handler has run;
  // the peer acts on its newest connection, so wait for both.
  bool Opened(const ProtocolPeer& peer, int count = 1) {
    return WaitEvent("open", count) && WaitFor([&] { return peer.Accepts() >= count; });
  }

  // Sends a request on the loop; the result arrives in results.
  void Request(PeerBytes data) {
    OnLoop([&] {
      client->Session()->Request(data, [this](const Result& r) {
        std::lock_guard g(lock);
        std::string data = !r.Data                 ? "none"
                           : r.Data->size() > 64 ? std::to_string(r.Data->size()) + " bytes"
                                                 : test::Hex(*r.Data);
        results.push_back(std::to_string(r.Err) + " " + data);
      });
    });
  }
  std::vector<std::string> Results() {
    std::lock_guard g(lock);
    return results;
  }

  test::ScopedLog log;
  Loop loop;
  IoThreads io{2};
  std::thread runner;
  std::shared_ptr<test::RecordingDispatcher> dispatcher;
  std::shared_ptr<Client> client;
  std::mutex lock;
  std::vector<std::string> results;
};

TEST_F(ClientTest, OpensRequestsAndReceivesPushes) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  EXPECT_TRUE(log->Has("[Debug] TcpClient : 127.0.0.1:" + std::to_string(peer.Port())));
  EXPECT_TRUE(log->Has("[Debug] ParseAddress : InterNetwork : 127.0.0.1"));
  EXPECT_TRUE(log->Has("[Debug] Session:0 connected!"));

  peer.SendPush({0x68, 0x69});
  peer.SendPush({});
  ASSERT_TRUE(WaitEvent("push "));
  ASSERT_TRUE(WaitEvent("push 68 69"));

  Request({0x41, 0x42});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  EXPECT_EQ(Results()[0], "0 41 42");
  // What reached the peer, byte for byte.
  auto messages = peer.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(test::Hex(messages[0].raw), "01 01 00 41 42");

  // A server ping is answered with a pong of its serial.
  peer.SendPing(42);
  ASSERT_TRUE(WaitFor([&] { return peer.Count(4) == 1; }));
  EXPECT_EQ(peer.Messages().back().serial, 42);
}

TEST_F(ClientTest, ResponsePoliciesOfThePeer) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::FixedError, 77);
  Request({1});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::MultiSlice, 0, 0, 255 * 4095 - 5);
  Request({2});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 2; }));
  EXPECT_EQ(Results()[0], "77 ");  // empty data
  EXPECT_EQ(Results()[1], "0 1044220 bytes");  // 255 slices

  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::OutOfOrder);
  Request({3});
  Request({4});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 4; }));
  EXPECT_EQ(Results()[2], "0 04");
  EXPECT_EQ(Results()[3], "0 03");

  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::UnknownSerial);
  Request({5});
  ASSERT_TRUE(WaitFor([&] { return log->Has("[Warn] 1005 not exist in request pool"); }));
  EXPECT_EQ(Results().size(), 4u);
  EXPECT_FALSE(peer.DecodeFailed());
}

TEST_F(ClientTest, ManyRequestsInFlightKeepTheirFramesAndOrder) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  constexpr int kRequests = 300;
  std::vector<std::pair<std::uint16_t, std::size_t>> answers;  // loop thread
  std::atomic<int> answered{0};
  OnLoop([&] {
    for (int i = 0; i < kRequests; ++i) {
      // Sizes from one byte to three slices, all queued at once.
      PeerBytes data(1 + (i * 131) % 10000, static_cast<std::uint8_t>(i));
      client->Session()->Request(data, [&, i, size = data.size()](const Result& r) {
        const bool same = r.Data && r.Data->size() == size && (*r.Data)[0] == static_cast<std::uint8_t>(i);
        answers.emplace_back(static_cast<std::uint16_t>(i), same ? size : 0);
        ++answered;
      });
    }
  });
  ASSERT_TRUE(WaitFor([&] { return answered.load() == kRequests; }, 10000ms));
  OnLoop([&] {
    for (int i = 0; i < kRequests; ++i) {
      EXPECT_EQ(answers[i].first, i);
      EXPECT_NE(answers[i].second, 0u) << i;
    }
  });
  EXPECT_FALSE(peer.DecodeFailed());
  EXPECT_EQ(peer.Count(1), kRequests);
}

TEST_F(ClientTest, DelayedAndUnansweredRequests) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  Request({1});  // requests have no time-out: this one just stays pending
  ASSERT_TRUE(WaitFor([&] { return peer.Count(1) == 1; }));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Delay, 0, 200);
  const auto sent = Clock::now();
  Request({2});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  EXPECT_GE(Clock::now() - sent, 150ms);
  EXPECT_EQ(Results()[0], "0 02");
  std::size_t pending = 0;
  OnLoop([&] { pending = client->Session()->PendingRequests(); });
  EXPECT_EQ(pending, 1u);
}

TEST_F(ClientTest, RawStreamsInAnyChunkingAndProtocolViolations) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  // Two pushes and a ping in one stream, sent a byte at a time.
  PeerBytes stream = PeerCodec::Encode(PeerBytes{0, 0x61});
  for (const PeerBytes& m : {PeerBytes(5000, 0), PeerBytes{3, 9}}) {
    PeerBytes f = PeerCodec::Encode(m);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  peer.SendRaw(stream, 1);
  ASSERT_TRUE(WaitFor([&] { return peer.Count(4) == 1; }));  // the pong comes last
  EXPECT_EQ(dispatcher->Count("push 61"), 1);
  auto events = dispatcher->Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("push", 0) == 0; }),
            2);

  // Each violation closes the session; the client comes back for the next.
  struct Case {
    PeerBytes bytes;
    const char* close;
  };
  const std::vector<Case> cases = {
      {{0x01, 0x10, 0x01}, "close PackError"},
      {{0x02, 0x00, 0x00, 0x00}, "close PackError"},
      {{0x00, 0x00}, "close ReadError"},
  };
  int opens = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    const int before = dispatcher->Count(c.close);
    peer.SendRaw(c.bytes);
    ASSERT_TRUE(WaitEvent(c.close, before + 1));
    ASSERT_TRUE(Opened(peer, ++opens));
  }
  EXPECT_TRUE(log->Has("[Warn] Processing buffer size : 4097 bytes,  bigger than 4096 bytes!"));
}

TEST_F(ClientTest, ReconnectsWhenTheServerListensAgain) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.StopListening();
  peer.CloseFin();
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer"));
  ASSERT_TRUE(WaitEvent("error Connection failed, detail ConnectionRefused", 1));
  peer.ResumeListening();
  ASSERT_TRUE(Opened(peer, 2));
}

TEST_F(ClientTest, FinClosesByRemotePeerAndReconnectsOnceAfterTheDelay) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.CloseFin();
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer"));
  const auto closed = Clock::now();
  EXPECT_TRUE(log->Has("[Debug] Session:0 closed by ClosedByRemotePeer!"));
  ASSERT_TRUE(Opened(peer, 2));
  const auto reopened = peer.AcceptTimes().back();
  EXPECT_GE(reopened - closed, 250ms);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(peer.Accepts(), 2);
}

TEST_F(ClientTest, RstGivesReadError) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.CloseRst();
  ASSERT_TRUE(WaitEvent("close ReadError"));
  ASSERT_TRUE(Opened(peer, 2));  // and it comes back
}

TEST_F(ClientTest, RefusedConnectLogsAndRetries) {
  int port;
  {
    ProtocolPeer gone;
    port = gone.Port();
  }
  StartClient(Config("127.0.0.1", port));
  ASSERT_TRUE(WaitEvent("error Connection failed, detail ConnectionRefused", 2));
  EXPECT_TRUE(log->Has("[Error] Connection failed, detail ConnectionRefused"));
  EXPECT_EQ(dispatcher->Count("open"), 0);
}

TEST_F(ClientTest, TwoFailuresWithinOneDelayGiveOneReconnect) {
  int port;
  {
    ProtocolPeer gone;
    port = gone.Port();
  }
  auto config = Config("127.0.0.1", port);
  config->ReconnectDelay = 500;
  StartClient(config);
  const std::string refused = "error Connection failed, detail ConnectionRefused";
  ASSERT_TRUE(WaitEvent(refused, 1));
  // A second failure at once: the pending reconnect is replaced, not doubled.
  OnLoop([&] { client->OnError("second failure"); });
  const auto second = Clock::now();
  ASSERT_TRUE(WaitEvent(refused, 2, 2000ms));
  EXPECT_GE(Clock::now() - second, 400ms);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(dispatcher->Count(refused), 2);
}

TEST_F(ClientTest, SilentServerIsClosedAfterTheDeadLine) {
  ProtocolPeer peer;
  peer.SetPingPolicy(ProtocolPeer::PingPolicy::Ignore);
  auto config = Config("127.0.0.1", peer.Port());
  config->KeepAliveInterval = 100;
  config->KeepAliveCountDeadLine = 2;
  config->AutoReconnectEnabled = false;
  StartClient(config);
  ASSERT_TRUE(Opened(peer));
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer", 1, 3000ms));
  // Pings beyond the dead line of 2, then the close.
  EXPECT_TRUE(WaitFor([&] { return peer.Count(3) == 3; }));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(peer.Count(3), 3);
  EXPECT_EQ(peer.Accepts(), 1);  // reconnect off: stays closed
  // A request through the closed session gets 2.
  Request({9});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  EXPECT_EQ(Results()[0], "2 none");
}

TEST_F(ClientTest, AnsweringServerKeepsTheCounterLow) {
  ProtocolPeer peer;
  auto config = Config("127.0.0.1", peer.Port());
  config->KeepAliveInterval = 50;
  config->KeepAliveCountDeadLine = 1;
  StartClient(config);
  ASSERT_TRUE(Opened(peer));
  std::this_thread::sleep_for(600ms);
  int counter = -1;
  OnLoop([&] { counter = client->Session()->KeepAliveCounter; });
  EXPECT_LE(counter, 1);
  EXPECT_GE(peer.Count(3), 3);
  EXPECT_EQ(dispatcher->Count("close ClosedByRemotePeer"), 0);
}

TEST_F(ClientTest, ReconnectWhileConnectedClosesWithStopThenOpens) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  OnLoop([&] { client->Reconnect(); });
  ASSERT_TRUE(Opened(peer, 2));
  auto events = dispatcher->Events();
  EXPECT_EQ(events, (std::vector<std::string>{"open", "close Stop", "open"}));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(peer.Accepts(), 2);
}

TEST_F(ClientTest, StopTwiceAndStoppedClientsStayStopped) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  // A reconnect is pending after the FIN; Stop cancels it.
  peer.CloseFin();
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer"));
  log->Clear();
  OnLoop([&] { client->Stop(); });
  OnLoop([&] { client->Stop(); });
  auto lines = log->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Debug] Client stopped!"), 1);
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(peer.Accepts(), 1);

  // A connect that completes after Stop is dropped: no open, no error, no
  // reconnect.
  OnLoop([&] {
    client->Start();
    client->Stop();
  });
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(dispatcher->Count("open"), 1);
  EXPECT_EQ(dispatcher->Events().size(), 2u);
  EXPECT_LE(peer.Accepts(), 2);
}

TEST_F(ClientTest, StopPostedWhileTheFirstStartLooksUpWins) {
  ProtocolPeer peer;
  client = Client::Create(Config("127.0.0.1", peer.Port()), loop, io);
  OnLoop([&] { client->Stop(); });
  client->Start();  // off the loop: its connect is posted...
  OnLoop([&] { client->Stop(); });  // ...and a Stop queued behind it undoes it
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(dispatcher->Count("open"), 0);
}

TEST_F(ClientTest, Ipv6Loopback) {
  ProtocolPeer peer(ProtocolPeer::Family::V6);
  StartClient(Config("::1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  EXPECT_TRUE(log->Has("[Debug] ParseAddress : InterNetworkV6 : ::1"));
  Request({7});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  EXPECT_EQ(Results()[0], "0 07");
}

TEST_F(ClientTest, AddressErrors) {
  // Port 0: the address step passes, then the start is refused.
  client = Client::Create(Config("127.0.0.1", 0), loop, io);
  try {
    client->Start();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Address must be setted before start!");
  }
  // On the start thread the same error is reported on the loop, and nothing
  // retries it.
  client->StartOnThread();
  ASSERT_TRUE(WaitEvent("error Address must be setted before start!"));
  EXPECT_TRUE(log->Has("[Error] Address must be setted before start!"));
  // A port out of range fails the address step, which retries.
  OnLoop([&] { client.reset(); });
  client = Client::Create(Config("127.0.0.1", 70000), loop, io);
  client->StartOnThread();
  ASSERT_TRUE(WaitEvent("error Parse address 127.0.0.1:70000 failed.", 2));
  EXPECT_TRUE(log->HasPrefix("[Exception] ParseAddress:Port 70000 out of range"));
  EXPECT_EQ(dispatcher->Count("error Address must be setted before start!"), 1);

  EXPECT_THROW(Client::Create(nullptr, loop, io), std::invalid_argument);
}

TEST_F(ClientTest, HostNameIsLookedUp) {
  // "localhost" must come from the hosts file (no name server is asked);
  // the peer listens on the family the client should pick (IPv6 when the
  // lookup gives one).
  std::ifstream hosts("/etc/hosts");
  std::string line;
  bool listed = false;
  while (std::getline(hosts, line)) {
    if (line.find('#') != std::string::npos) line.resize(line.find('#'));
    std::istringstream words(line);
    std::string word;
    words >> word;  // the address
    while (words >> word) listed |= word == "localhost";
  }
  if (!listed) GTEST_SKIP() << "localhost is not in /etc/hosts";
  boost::asio::io_context lookup;
  boost::asio::ip::tcp::resolver resolver(lookup);
  boost::system::error_code error;
  auto results = resolver.resolve("localhost", "", error);
  std::vector<boost::asio::ip::address> found;
  for (const auto& r : results) found.push_back(r.endpoint().address());
  auto chosen = Client::PreferIpv6(found);
  if (error || !chosen || !chosen->is_loopback()) GTEST_SKIP() << "no loopback localhost here";
  ProtocolPeer peer(chosen->is_v6() ? ProtocolPeer::Family::V6 : ProtocolPeer::Family::V4);
  StartClient(Config("localhost", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  EXPECT_TRUE(log->Has(std::string("[Debug] ParseAddress : ") + (chosen->is_v6() ? "InterNetworkV6" : "InterNetwork") +
                       " : " + chosen->to_string()));
}

}  // namespace
}  // namespace kesh
