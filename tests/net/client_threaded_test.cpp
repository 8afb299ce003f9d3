#include "net/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <thread>

#include <boost/asio/post.hpp>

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

// A running loop on a test clock, and a client on a loopback peer. Socket
// events come in real time; the wheel (keep-alive, reconnect, connect
// time-outs) moves only with Advance.
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() : clock(std::make_shared<ManualClock>(0)), loop(clock), dispatcher(std::make_shared<test::RecordingDispatcher>()) {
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

  // Runs f on the loop thread and waits for it: through the loop's
  // io_context and then its job queue, so the socket completions already
  // queued, and the jobs they posted, run first.
  void OnLoop(const std::function<void()>& f) {
    std::promise<void> done;
    auto future = done.get_future();
    boost::asio::post(loop.Context(), [&] {
      loop.Enqueue([&] {
        f();
        done.set_value();
      });
    });
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  }

  // Moves the loop clock on and runs the wheel up to it, on the loop thread.
  void Advance(std::int64_t ms) {
    clock->Advance(ms);
    OnLoop([this] { loop.Tick(); });
  }

  // Client starts so far: each start through the address step logs this.
  int Starts(const char* address = "InterNetwork : 127.0.0.1") {
    auto lines = log->Lines();
    return static_cast<int>(
        std::count(lines.begin(), lines.end(), std::string("[Debug] ParseAddress : ") + address));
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
    client = Client::Create(config, loop);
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
  std::shared_ptr<ManualClock> clock;
  Loop loop;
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
      // Sizes from one byte to three slices, all queued at once, and now
      // and then one larger than a write gathers (it goes by itself).
      PeerBytes data(i % 50 == 7 ? 100000 + i : 1 + (i * 131) % 10000, static_cast<std::uint8_t>(i));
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

// Each push sent from the completion of the one before: the writes follow
// one another without nesting (a nested chain this long overflows the
// stack), and the pushes arrive whole and in order.
TEST_F(ClientTest, SendsFromCompletionsFollowOneAnotherInOrder) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  constexpr int kPushes = 20000;
  int sent = 0;  // loop thread
  std::function<void(bool)> next = [&](bool ok) {
    if (!ok || sent == kPushes) return;
    const PeerBytes data{static_cast<std::uint8_t>(sent & 0xff), static_cast<std::uint8_t>(sent >> 8)};
    ++sent;
    client->Session()->Push(data, next);
  };
  OnLoop([&] { next(true); });
  ASSERT_TRUE(WaitFor([&] { return peer.Count(0) == kPushes; }, 20000ms));
  auto messages = peer.Messages();
  for (int i = 0; i < kPushes; ++i) {
    ASSERT_EQ(messages[i].data, (PeerBytes{static_cast<std::uint8_t>(i & 0xff), static_cast<std::uint8_t>(i >> 8)}))
        << i;
  }
  EXPECT_FALSE(peer.DecodeFailed());
}

TEST_F(ClientTest, DelayedAndUnansweredRequests) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  Request({1});  // requests have no time-out: this one stays pending...
  ASSERT_TRUE(WaitFor([&] { return peer.Count(1) == 1; }));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Delay, 0, 50);
  Request({2});
  ASSERT_TRUE(WaitFor([&] { return Results().size() == 1; }));
  EXPECT_EQ(Results()[0], "0 02");
  std::size_t pending = 0;
  OnLoop([&] { pending = client->Session()->PendingRequests(); });
  EXPECT_EQ(pending, 1u);
  // ...until its session closes.
  OnLoop([&] { client->Stop(); });
  OnLoop([] {});
  EXPECT_EQ(Results(), (std::vector<std::string>{"0 02", "2 none"}));
}

TEST_F(ClientTest, PendingRequestsAndPingsAreAnsweredWhenThePeerEndsTheConnection) {
  ProtocolPeer peer;
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  peer.SetPingPolicy(ProtocolPeer::PingPolicy::Ignore);
  StartClient(Config("127.0.0.1", peer.Port()));
  std::vector<std::int32_t> lags;  // loop thread
  int opens = 0;
  for (const char* end : {"FIN", "RST"}) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(Opened(peer, ++opens));
    {
      std::lock_guard g(lock);
      results.clear();
    }
    const int asked = peer.Count(1);
    Request({1});
    Request({2});
    OnLoop([&] { client->Session()->Ping([&](std::int32_t lag) { lags.push_back(lag); }); });
    ASSERT_TRUE(WaitFor([&] { return peer.Count(1) == asked + 2; }));
    if (std::string(end) == "FIN") {
      peer.CloseFin();
    } else {
      peer.CloseRst();
    }
    ASSERT_TRUE(WaitFor([&] { return Results().size() == 2; }));
    EXPECT_EQ(Results(), (std::vector<std::string>{"2 none", "2 none"}));
    OnLoop([&] { EXPECT_EQ(lags.back(), Session::PingFailed); });
    Advance(301);  // the reconnect
  }
  OnLoop([&] { EXPECT_EQ(lags.size(), 2u); });
}

TEST_F(ClientTest, RawStreamsInAnyChunkingAndProtocolViolations) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  // Pushes, responses and pongs in one stream under odd chunkings; a server
  // ping last, whose pong tells that everything before it was read.
  std::vector<std::uint16_t> errs;  // loop thread
  std::vector<std::int32_t> lags;   // loop thread
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  peer.SetPingPolicy(ProtocolPeer::PingPolicy::Ignore);
  OnLoop([&] {
    for (int i = 0; i < 2; ++i) client->Session()->Request(PeerBytes{9}, [&](const Result& r) { errs.push_back(r.Err); });
    client->Session()->Ping([&](std::int32_t lag) { lags.push_back(lag); });
  });
  ASSERT_TRUE(WaitFor([&] { return peer.Count(1) == 2 && peer.Count(3) == 1; }));
  const std::uint8_t ping = static_cast<std::uint8_t>(peer.Messages().back().serial);
  PeerBytes stream;
  auto add = [&](const PeerBytes& m) {
    PeerBytes f = PeerCodec::Encode(m);
    stream.insert(stream.end(), f.begin(), f.end());
  };
  add({0, 0x61});
  add(PeerBytes(5000, 0));                      // a push of two slices
  add({2, 2, 0, 7, 0});                         // response to serial 2, err 7
  add({4, ping});                               // the pong
  PeerBytes big{2, 1, 0, 0, 0};
  big.resize(9000, 0x33);
  add(big);                                     // response to serial 1, three slices
  add({3, 9});
  struct Chunking {
    std::size_t chunk;
    int pauseMs;
  };
  const std::vector<Chunking> chunkings = {{1, 0}, {4093, 0}, {7, 1}};
  int pongs = 0;
  for (const Chunking& c : chunkings) {
    SCOPED_TRACE(c.chunk);
    const int pushes = dispatcher->Count("push 61");
    peer.SendRaw(stream, c.chunk, c.pauseMs);
    ASSERT_TRUE(WaitFor([&] { return peer.Count(4) == pongs + 1; }));
    ++pongs;
    EXPECT_EQ(dispatcher->Count("push 61"), pushes + 1);
    OnLoop([&] {
      EXPECT_EQ(errs, (std::vector<std::uint16_t>{7, 0}));
      EXPECT_EQ(lags.size(), 1u);
      EXPECT_EQ(client->Session()->KeepAliveCounter, 0);
    });
  }
  auto events = dispatcher->Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("push", 0) == 0; }),
            6);
  EXPECT_TRUE(log->Has("[Warn] 1 not exist in request pool"));  // the later repeats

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
    Advance(301);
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
  Advance(301);
  ASSERT_TRUE(WaitEvent("error Connection failed, detail ConnectionRefused", 1));
  peer.ResumeListening();
  Advance(301);
  ASSERT_TRUE(Opened(peer, 2));
}

TEST_F(ClientTest, FinClosesByRemotePeerAndReconnectsOnceAfterTheDelay) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.CloseFin();
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer"));
  EXPECT_TRUE(log->Has("[Debug] Session:0 closed by ClosedByRemotePeer!"));
  // Filed at the wheel's next tick, the reconnect runs the delay after it.
  Advance(300);
  EXPECT_EQ(Starts(), 1);
  Advance(1);
  EXPECT_EQ(Starts(), 2);
  ASSERT_TRUE(Opened(peer, 2));
  Advance(3000);
  EXPECT_EQ(Starts(), 2);
}

TEST_F(ClientTest, RstGivesReadError) {
  ProtocolPeer peer;
  StartClient(Config("127.0.0.1", peer.Port()));
  ASSERT_TRUE(Opened(peer));
  peer.CloseRst();
  ASSERT_TRUE(WaitEvent("close ReadError"));
  Advance(301);
  ASSERT_TRUE(Opened(peer, 2));  // and it comes back
}

TEST_F(ClientTest, RstDuringALargeWriteIsAWriteOrReadError) {
  // One write of large pushes, or of many small ones from the transport's
  // write buffer.
  int round = 0;
  for (const std::size_t pieceSize : {std::size_t{64 * 1024}, std::size_t{1000}}) {
    SCOPED_TRACE(pieceSize);
    ++round;
    ProtocolPeer peer;
    auto config = Config("127.0.0.1", peer.Port());
    config->SendQueueLimit = 64 * 1024 * 1024;
    StartClient(config);
    ASSERT_TRUE(Opened(peer, 1));
    peer.PauseReading();
    // Far more than the socket buffers hold, well under the queue's cap.
    // Completions may still come at the teardown: they hold what they count.
    auto written = std::make_shared<std::atomic<int>>(0);
    const int pieces = static_cast<int>(32 * 1024 * 1024 / pieceSize);
    OnLoop([&] {
      const PeerBytes piece(pieceSize, 0x42);
      for (int i = 0; i < pieces; ++i) client->Session()->Push(piece, [written](bool ok) { *written += ok; });
    });
    OnLoop([&] { EXPECT_GT(client->Session()->UnderlineSocket()->QueuedBytes(), 0u); });
    peer.CloseRst();
    ASSERT_TRUE(WaitFor([&] {
      return dispatcher->Count("close WriteError") + dispatcher->Count("close ReadError") +
                 dispatcher->Count("close ClosedByRemotePeer") ==
             round;
    }));
    EXPECT_EQ(dispatcher->Count("close ClosedByRemotePeer"), 0) << testing::PrintToString(dispatcher->Events());
    EXPECT_LT(written->load(), pieces);
    OnLoop([&] {
      client->Stop();
      client.reset();
    });
  }
}

TEST_F(ClientTest, QueuedBytesAreCappedWhenThePeerStopsReading) {
  // Large pushes each carry their own bytes; small ones are framed into the
  // transport's write buffer, and small requests go there without a
  // completion of their own: the cap holds for all, every push's completion
  // runs once, false for those cut short, and every request is answered
  // once, with 2 for those the close cut short.
  struct Case {
    std::size_t pieceSize;
    bool requests;
  };
  int round = 0;
  for (const Case c : {Case{64 * 1024, false}, Case{1000, false}, Case{1000, true}}) {
    const std::size_t pieceSize = c.pieceSize;
    SCOPED_TRACE(testing::Message() << pieceSize << (c.requests ? " requests" : " pushes"));
    ++round;
    ProtocolPeer peer;
    auto config = Config("127.0.0.1", peer.Port());
    config->SendQueueLimit = 1024 * 1024;
    config->AutoReconnectEnabled = false;
    StartClient(config);
    ASSERT_TRUE(Opened(peer));
    peer.PauseReading();
    // 64 MB offered to a peer that reads nothing: the socket buffers take a
    // few, the queue takes at most its cap, and the send past it fails.
    struct Counts {
      int failed = 0, done = 0;
    };
    auto counts = std::make_shared<Counts>();  // loop thread; completions may outlive the test
    std::size_t mostQueued = 0;
    int offered = 0;
    OnLoop([&] {
      const PeerBytes piece(pieceSize, 0x42);
      const int pieces = static_cast<int>(64 * 1024 * 1024 / pieceSize);
      for (; offered < pieces && !client->Session()->Closed(); ++offered) {
        if (c.requests) {
          client->Session()->Request(piece, [counts](const kesh::Result& result) {
            counts->failed += result.Err == 2;
            ++counts->done;
          });
        } else {
          client->Session()->Push(piece, [counts](bool sent) {
            counts->failed += !sent;
            ++counts->done;
          });
        }
        if (auto* socket = client->Session()->UnderlineSocket()) mostQueued = std::max(mostQueued, socket->QueuedBytes());
      }
    });
    ASSERT_TRUE(WaitEvent("close WriteError", round));
    std::atomic<bool> allDone{false};
    ASSERT_TRUE(WaitFor([&] {
      OnLoop([&] { allDone = counts->done == offered; });
      return allDone.load();
    }));
    OnLoop([&] {
      EXPECT_GE(counts->failed, 1);
      // The peer read nothing: no request had an answer of its own.
      if (c.requests) {
        EXPECT_EQ(counts->failed, offered);
      }
      EXPECT_LE(mostQueued, config->SendQueueLimit);
    });
    EXPECT_TRUE(log->Has("[Warn] Send queue over 1048576 bytes, closing!"));
    OnLoop([&] {
      client->Stop();
      client.reset();
    });
  }
}

TEST_F(ClientTest, RequestsQueuedWhileAWriteWaitsForThePeerAreAllAnswered) {
  // One small request per job while the peer reads nothing: once the socket
  // is full, a write waits with the requests before it, and each later one
  // queues behind that write. When the peer reads again every request
  // arrives whole and its echo answers it.
  ProtocolPeer peer;
  auto config = Config("127.0.0.1", peer.Port());
  config->SendQueueLimit = 64 * 1024 * 1024;
  StartClient(config);
  ASSERT_TRUE(Opened(peer));
  peer.PauseReading();
  constexpr int kRequests = 12000;  // 12 MB, more than the socket buffers hold
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto wrong = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kRequests; ++i) {
    loop.Enqueue([this, i, answered, wrong] {
      const PeerBytes piece(1000, static_cast<std::uint8_t>(i));
      client->Session()->Request(piece, [answered, wrong, piece](const kesh::Result& result) {
        if (result.Err != 0 || !result.Data || *result.Data != piece) ++*wrong;
        ++*answered;
      });
    });
  }
  OnLoop([&] { EXPECT_GT(client->Session()->UnderlineSocket()->QueuedBytes(), 0u); });
  peer.ResumeReading();
  ASSERT_TRUE(WaitFor([&] { return answered->load() == kRequests; }, 20s)) << answered->load();
  EXPECT_EQ(wrong->load(), 0);
  EXPECT_FALSE(peer.DecodeFailed());
  EXPECT_EQ(dispatcher->Count("close WriteError"), 0);
}

TEST_F(ClientTest, RefusedConnectLogsAndRetries) {
  int port;
  {
    ProtocolPeer gone;
    port = gone.Port();
  }
  StartClient(Config("127.0.0.1", port));
  ASSERT_TRUE(WaitEvent("error Connection failed, detail ConnectionRefused", 1));
  Advance(301);
  ASSERT_TRUE(WaitEvent("error Connection failed, detail ConnectionRefused", 2));
  EXPECT_TRUE(log->Has("[Error] Connection failed, detail ConnectionRefused"));
  EXPECT_EQ(dispatcher->Count("open"), 0);
}

TEST_F(ClientTest, ConnectThatNeverCompletesTimesOutAndReconnects) {
  hestrel::test::StalledListener hole;
  client = Client::Create(Config("127.0.0.1", hole.Port()), loop);
  OnLoop([&] { client->Start(); });  // the connect and its timer start at tick 1
  Advance(10000);
  EXPECT_EQ(dispatcher->Events().size(), 0u);
  Advance(1);
  EXPECT_EQ(dispatcher->Events(), std::vector<std::string>{"error Connection failed, detail TimedOut"});
  EXPECT_TRUE(log->Has("[Error] Connection failed, detail TimedOut"));
  Advance(301);
  EXPECT_EQ(Starts(), 2);
  // The abandoned attempt reports nothing when its socket is closed.
  OnLoop([] {});
  EXPECT_EQ(dispatcher->Events().size(), 1u);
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
  Advance(200);
  // A second failure: the pending reconnect is replaced, not doubled.
  OnLoop([&] { client->OnError("second failure"); });
  Advance(400);  // the first one's time has passed
  EXPECT_EQ(Starts(), 1);
  Advance(101);
  EXPECT_EQ(Starts(), 2);
  ASSERT_TRUE(WaitEvent(refused, 2));
  Advance(499);
  EXPECT_EQ(Starts(), 2);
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
  // A check every 101 ms: a ping at each while the counter is at most 2,
  // then the close.
  for (int ping = 1; ping <= 3; ++ping) {
    Advance(101);
    ASSERT_TRUE(WaitFor([&] { return peer.Count(3) == ping; }));
    EXPECT_EQ(dispatcher->Count("close ClosedByRemotePeer"), 0);
  }
  Advance(101);
  ASSERT_TRUE(WaitEvent("close ClosedByRemotePeer"));
  Advance(1000);
  OnLoop([&] { EXPECT_EQ(client->Session()->KeepAliveCounter, 3); });  // no check runs any more
  EXPECT_EQ(Starts(), 1);  // reconnect off: stays closed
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
  for (int ping = 1; ping <= 5; ++ping) {
    Advance(51);
    ASSERT_TRUE(WaitFor([&] { return peer.Count(3) == ping; }));
    ASSERT_TRUE(WaitFor([&] {
      int counter = -1;
      OnLoop([&] { counter = client->Session()->KeepAliveCounter; });
      return counter == 0;
    }));
  }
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
  Advance(3000);
  EXPECT_EQ(Starts(), 2);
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
  Advance(3000);
  EXPECT_EQ(Starts(), 0);

  // A connect abandoned by Stop reports nothing: no open, no error, no
  // reconnect.
  OnLoop([&] {
    client->Start();
    client->Stop();
  });
  OnLoop([] {});
  Advance(3000);
  EXPECT_EQ(Starts(), 1);
  EXPECT_EQ(dispatcher->Events(), (std::vector<std::string>{"open", "close ClosedByRemotePeer"}));
}

TEST_F(ClientTest, StopPostedWhileTheFirstStartLooksUpWins) {
  ProtocolPeer peer;
  client = Client::Create(Config("127.0.0.1", peer.Port()), loop);
  OnLoop([&] { client->Stop(); });
  // The loop is held until both jobs are queued, so they run back to back.
  std::promise<void> queued;
  loop.Enqueue([future = queued.get_future().share()] { future.wait(); });
  client->Start();  // off the loop: its connect is posted...
  loop.Enqueue([this] { client->Stop(); });  // ...and a Stop queued behind it undoes it
  queued.set_value();
  OnLoop([] {});
  EXPECT_EQ(dispatcher->Count("open"), 0);
  Advance(3000);
  EXPECT_EQ(dispatcher->Events().size(), 0u);
}

// A name lookup that answers only when the test says so.
struct HeldLookup {
  std::mutex lock;
  std::vector<Client::LookupDone> waiting;
  Client::NameLookup Function() {
    return [this](const std::string&, Client::LookupDone done) {
      std::lock_guard g(lock);
      waiting.push_back(std::move(done));
    };
  }
  std::size_t Waiting() {
    std::lock_guard g(lock);
    return waiting.size();
  }
  void Answer(const Client::Addresses& found, const std::string& failure = "") {
    std::vector<Client::LookupDone> all;
    {
      std::lock_guard g(lock);
      all.swap(waiting);
    }
    // From a thread of its own, as a resolver would.
    std::thread([&] {
      for (auto& done : all) done(found, failure);
    }).join();
  }
};

TEST_F(ClientTest, AnUnansweredLookupHoldsNeitherTheLoopNorAnotherClient) {
  ProtocolPeer peer;
  peer.SetPingPolicy(ProtocolPeer::PingPolicy::Ignore);  // no pong to race the clock
  auto config = Config("127.0.0.1", peer.Port());
  config->KeepAliveInterval = 50;
  StartClient(config);
  ASSERT_TRUE(Opened(peer));

  auto otherEvents = std::make_shared<test::RecordingDispatcher>();
  auto otherConfig = Config("game.example", peer.Port());
  otherConfig->Dispatcher = otherEvents;
  auto other = Client::Create(otherConfig, loop);
  HeldLookup lookup;
  other->SetNameLookup(lookup.Function());
  OnLoop([&] { other->Start(); });  // returns while the lookup waits
  ASSERT_EQ(lookup.Waiting(), 1u);
  // The first client's keep-alive goes on meanwhile.
  for (int ping = 1; ping <= 2; ++ping) {
    Advance(51);
    ASSERT_TRUE(WaitFor([&] { return peer.Count(3) == ping; }));
  }
  // The answer comes back through the loop, and the connect follows.
  EXPECT_EQ(Starts(), 1);
  lookup.Answer({boost::asio::ip::make_address("127.0.0.1")});
  ASSERT_TRUE(WaitFor([&] { return otherEvents->Count("open") == 1; }));
  EXPECT_EQ(Starts(), 2);

  // An answer that comes after a stop is dropped; a failed one reports.
  OnLoop([&] { other->Start(); });
  OnLoop([&] { other->Stop(); });
  lookup.Answer({boost::asio::ip::make_address("127.0.0.1")});
  OnLoop([&] { other->Start(); });
  lookup.Answer({}, "Host not found");
  OnLoop([] {});
  EXPECT_EQ(otherEvents->Count("open"), 1);
  EXPECT_EQ(otherEvents->Count("error Parse address game.example:" + std::to_string(peer.Port()) + " failed."), 1);
  EXPECT_TRUE(log->Has("[Exception] ParseAddress:Host not found:std::runtime_error"));
  OnLoop([&] {
    other->Stop();
    other.reset();
  });
}

// Counts what reaches a dispatcher after its owner let go of the client.
class WatchedDispatcher : public DefaultDispatcher {
 public:
  std::atomic<bool> released{false};
  std::atomic<int> late{0};
  std::atomic<bool> opened{false};
  void OnOpen(const SessionPtr&) override {
    Note();
    opened = true;
  }
  void OnClose(const SessionPtr&, SessionCloseReason) override { Note(); }
  void OnPush(const SessionPtr&, Bytes) override { Note(); }
  void OnError(const std::string&) override { Note(); }

 private:
  void Note() {
    if (released) ++late;
  }
};

TEST_F(ClientTest, ClientsDroppedOffTheLoopAreTornDownThereAndGoSilent) {
  ProtocolPeer peer;
  constexpr int kClients = 40;
  std::vector<std::shared_ptr<WatchedDispatcher>> watched;
  std::vector<std::thread> owners;
  for (int t = 0; t < 4; ++t) {
    owners.emplace_back([&, t] {
      for (int i = 0; i < kClients / 4; ++i) {
        auto d = std::make_shared<WatchedDispatcher>();
        auto config = Config("127.0.0.1", peer.Port());
        config->Dispatcher = d;
        config->KeepAliveInterval = 1;
        auto c = Client::Create(config, loop);
        c->StartOnThread();
        // Some are dropped at once, some once open and busy.
        if ((i + t) % 2 == 0) WaitFor([&] { return d->opened.load(); }, 2000ms);
        c.reset();
        d->released = true;
        std::lock_guard g(lock);
        watched.push_back(d);
      }
    });
  }
  // The wheel turns under them all the while.
  std::atomic<bool> done{false};
  std::thread turner([&] {
    while (!done) Advance(1);
  });
  for (auto& t : owners) t.join();
  done = true;
  turner.join();
  for (int i = 0; i < 20; ++i) Advance(301);
  OnLoop([] {});
  ASSERT_EQ(watched.size(), static_cast<std::size_t>(kClients));
  for (const auto& d : watched) EXPECT_EQ(d->late.load(), 0);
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
  client = Client::Create(Config("127.0.0.1", 0), loop);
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
  client = Client::Create(Config("127.0.0.1", 70000), loop);
  client->StartOnThread();
  ASSERT_TRUE(WaitEvent("error Parse address 127.0.0.1:70000 failed.", 1));
  Advance(301);
  ASSERT_TRUE(WaitEvent("error Parse address 127.0.0.1:70000 failed.", 2));
  EXPECT_TRUE(log->HasPrefix("[Exception] ParseAddress:Port 70000 out of range"));
  EXPECT_EQ(dispatcher->Count("error Address must be setted before start!"), 1);

  EXPECT_THROW(Client::Create(nullptr, loop), std::invalid_argument);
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
