// The WebSocket launcher driven from Lua against the loopback WebSocket test
// server, frames pumped by the test. The network loop is pumped by the test
// too, on a clock it moves, so keep-alive and reconnect timing is exact; one
// case runs the loop on its own thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "net/clock.h"
#include "net/log.h"
#include "net/loop.h"
#include "net/script/engine_logger.h"
#include "net/script/io_bindings.h"
#include "net/script/launcher.h"
#include "net/script/ui_loop.h"
#include "net/script/web_socket_launcher.h"
#include "runtime/core/component.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/web/web_socket.h"
#include "support/script_test.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"
#include "support/world_fixture.h"
#include "support/ws_test_server.h"

namespace hestrel::io {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using test::WsTestServer;
using Bytes = WsTestServer::Bytes;

class RoutineHost : public Behaviour {};

class WebSocketLauncherTest : public test::ScriptTest<test::WorldTest> {
 protected:
  void SetUp() override {
    Launcher::UseLoop(*loop);
    kesh::Logger::SetIns(std::make_shared<EngineLogger>());
    script::RegisterEngineBindings(registry_);
    RegisterIoBindings(registry_);
    BindScript();
    script::InstallComponentEntries(*state_, registry_);
    routines_ = std::make_unique<script::ScriptRoutines>(
        *state_, GameObject::Create("routines")->AddComponent<RoutineHost>());
    ASSERT_EQ(Run(test::kLuaCheck), "");
    ASSERT_EQ(Run(R"lua(
      go = Engine.GameObject("net")
      ui = go:AddComponent(IO.UiLoop)
      events = {}
      function trigger(event, arg, data)
        events[#events + 1] = event .. " " .. arg .. (#data > 0 and (" " .. data) or "")
      end
      function args(url)
        local a = IO.LauncherArgs()
        a.ConnectionStr = url
        a.ReconnectDelay = 50
        return a
      end
      function count(event)
        local n = 0
        for _, e in ipairs(events) do if e == event then n = n + 1 end end
        return n
      end
      function has(event) return count(event) > 0 end
    )lua"),
              "");
    frames.Frame();  // the component wakes and starts
  }

  void TearDown() override {
    Run("IO.WebSocketLauncher.StopAll()");
    // Every socket reports its end, and the end reaches its client, before
    // the loop its timers run on goes.
    EXPECT_TRUE(UntilNative([] { return web::WebSocket::OpenCount() == 0 && web::WebSocket::PendingCount() == 0; },
                            10000ms));
    routines_.reset();
    Launcher::UseLoop(kesh::Loop::Ins());
    kesh::Logger::SetIns(nullptr);
    web::WebSocket::Defaults() = {};
    ScriptTest::TearDown();
  }

  // One frame, and the loop's due jobs (it runs on this thread unless started).
  void Frame() {
    frames.Frame();
    if (!threaded) {
      loop->RunPending();
      loop->Tick();
      loop->RunPending();
    }
    state_->ReleasePending();
  }

  // Moves the loop's clock in steps of a frame, and one millisecond more: the
  // wheel runs a timer on the tick after it is due.
  void Advance(std::int64_t ms) {
    for (std::int64_t done = 0; done < ms; done += 10) {
      clock->Advance(10);
      Frame();
    }
    clock->Advance(1);
    Frame();
  }

  bool UntilNative(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      Frame();
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Frames until the Lua expression holds; the sockets work in real time.
  bool Until(const std::string& condition, std::chrono::milliseconds limit = 5000ms) {
    EXPECT_EQ(Run("until_ = function() return " + condition + " end"), "");
    return UntilNative(
        [&] {
          auto result = state_->CallFunction("until_", {});
          if (!result || result->empty() || (*result)[0].is_nil()) return false;
          const bool* b = (*result)[0].get_if<bool>();
          return !b || *b;
        },
        limit);
  }

  // A whole UiLoop pass and then some.
  void Settle() {
    for (int i = 0; i < 8; ++i) Frame();
  }

  void StartGame(const WsTestServer& server, const std::string& tag = "game", const std::string& extra = "") {
    ASSERT_EQ(Run("a = args('" + server.Url("/game") + "') " + extra + " IO.WebSocketLauncher.Start('" + tag +
                  "', a, trigger)"),
              "");
    ASSERT_TRUE(Until("has('OnOpen 0')"));
  }

  std::shared_ptr<kesh::ManualClock> clock = std::make_shared<kesh::ManualClock>(1000);
  std::unique_ptr<kesh::Loop> loop = std::make_unique<kesh::Loop>(clock);
  std::unique_ptr<script::ScriptRoutines> routines_;
  bool threaded = false;  // the loop runs on its own thread
};

TEST_F(WebSocketLauncherTest, ALongRequestLeavesAsOneBinaryMessageAndItsAnswerComesDirectly) {
  WsTestServer server;
  StartGame(server);
  // A UiLoop whose pass does not come during the test.
  ASSERT_EQ(Run("Engine.Object.DestroyImmediate(go) go = Engine.GameObject('slow')\n"
                "ui = go:AddComponent(IO.UiLoop) ui.DispatchInterval = 1000"),
            "");
  Frame();
  // The answer: a push first, then the response, each one message.
  server.SetResponder([](const Bytes& m) -> std::vector<Bytes> {
    if (m.empty() || m[0] != 1) return {};
    return {Bytes{0, 'p'}, Bytes{2, m[1], m[2], 0, 0, 'o', 'k'}};
  });
  ASSERT_EQ(Run("events = {} answer = nil\n"
                "IO.WebSocketLauncher.Request('game', string.rep('x', 9997), function(err, data)\n"
                "  answer = err .. ' ' .. data .. ' after ' .. #events end)"),
            "");
  ASSERT_TRUE(server.WaitReceived(1));
  const auto got = server.Received();
  ASSERT_FALSE(got[0].text);
  ASSERT_EQ(got[0].bytes.size(), 10009u);
  const auto frames = WsTestServer::Frames(got[0].bytes);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].size(), 4098u);
  EXPECT_EQ(frames[1].size(), 4098u);
  EXPECT_EQ(frames[2].size(), 1813u);
  EXPECT_EQ((std::vector<int>{frames[0][2], frames[1][2], frames[2][2]}), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(WsTestServer::Join(got[0].bytes)[0], 1);  // the request pattern, serial 1
  EXPECT_EQ(WsTestServer::Join(got[0].bytes)[1], 1);
  // The response overtakes the push that came first but waits in UiLoop.
  ASSERT_TRUE(Until("answer ~= nil"));
  EXPECT_EQ(Run("check('0 ok after 0', answer)"), "");
  EXPECT_EQ(UiLoop::Ins()->Pending(), 1u);
}

TEST_F(WebSocketLauncherTest, ScriptsUseItFromTheMainChunkACoroutineAndARoutine) {
  WsTestServer server;
  StartGame(server);
  struct Case {
    const char* name;
    const char* wrap;  // %s: the body
  };
  const std::vector<Case> cases = {
      {"main chunk", "%s"},
      {"coroutine", "coroutine.wrap(function() %s end)()"},
      {"routine", "StartRoutine(function() YieldFrame() %s end)"},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "IO.WebSocketLauncher.Request('game', '" + std::string(c.name) +
                       "\\0\\255', function(err, data) reply = err .. data end)\n"
                       "IO.WebSocketLauncher.Lag('game', function(lag) lagged = lag end)\n"
                       "IO.WebSocketLauncher.Push('game', '') IO.WebSocketLauncher.Sub('game', 'room')\n"
                       "IO.WebSocketLauncher.Request('game', '', function(err) empty = err end)\n"
                       "IO.WebSocketLauncher.Request('nowhere', 'x', function() called = true end)";
    std::string w = c.wrap;
    w.replace(w.find("%s"), 2, body);
    ASSERT_EQ(Run("reply = nil lagged = nil empty = nil called = false"), "");
    ASSERT_EQ(Run(w), "");
    ASSERT_TRUE(Until("reply ~= nil and lagged ~= nil"));
    EXPECT_EQ(Run("check('0" + std::string(c.name) + "\\0\\255', reply) assert(lagged >= 0 and lagged < 1000)\n"
                  "check(4, empty) check(false, called)"),
              "");
    sent += 4;  // request, ping, push, subscription
    ASSERT_TRUE(server.WaitReceived(sent));
    const auto got = server.Received();
    EXPECT_EQ(WsTestServer::Join(got[sent - 2].bytes), (Bytes{0}));
    EXPECT_EQ(WsTestServer::Join(got[sent - 1].bytes), (Bytes{5, 'r', 'o', 'o', 'm'}));
  }
  // What ToBytes gives goes in wherever a binary string does, zeros kept.
  ASSERT_EQ(Run("reply = nil\n"
                "IO.WebSocketLauncher.Request('game', Engine.ByteArray('\\0a\\255'), function(err, data) reply = err .. data end)\n"
                "IO.WebSocketLauncher.Push('game', Engine.ByteArray('\\0\\2'))"),
            "");
  ASSERT_TRUE(Until("reply ~= nil"));
  EXPECT_EQ(Run("check('0\\0a\\255', reply)"), "");
  sent += 2;
  ASSERT_TRUE(server.WaitReceived(sent));
  EXPECT_EQ(WsTestServer::Join(server.Received()[sent - 1].bytes), (Bytes{0, 0, 2}));
  EXPECT_EQ(log.Count("Request No WebSocketClient Tag nowhere"), 3);
  EXPECT_EQ(server.PingsReceived(), 0);  // the socket's own pings are off
}

TEST_F(WebSocketLauncherTest, ResultsByStateAndUnknownTags) {
  WsTestServer server;
  ASSERT_EQ(Run("codes = {}\n"
                "function note(name) return function(err, data) codes[#codes + 1] = name .. ' ' .. err end end\n"
                "IO.WebSocketLauncher.Start('game', args('" + server.Url() + "'), trigger)\n"
                "IO.WebSocketLauncher.Request('game', 'x', note('opening'))\n"
                "IO.WebSocketLauncher.Lag('game', function(lag) codes[#codes + 1] = 'lag ' .. lag end)\n"
                "check('opening 2', codes[1]) check('lag 2147483647', codes[2])"),
            "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  // A request's failure raised by its callback is the script's error.
  EXPECT_THAT(Run("IO.WebSocketLauncher.Request('game', '', function() error('cb failed') end)"), HasSubstr("cb failed"));
  ASSERT_EQ(Run("IO.WebSocketLauncher.Stop('game')"), "");
  ASSERT_TRUE(Until("has('OnClose Stop')"));
  Settle();
  EXPECT_EQ(server.Connections(), 1);  // a stopped client stays stopped
  log.Clear();
  ASSERT_EQ(Run("called = false\n"
                "IO.WebSocketLauncher.Request('game', 'x', function() called = true end)\n"
                "IO.WebSocketLauncher.Lag('game', function() called = true end)\n"
                "IO.WebSocketLauncher.Push('game', 'x') IO.WebSocketLauncher.Sub('game', 's')\n"
                "IO.WebSocketLauncher.Reconnect('game') IO.WebSocketLauncher.Stop('game')\n"
                "check(false, called)"),
            "");
  for (const char* op : {"Request", "Lag", "Push", "Sub", "Reconnect", "Stop"}) {
    EXPECT_EQ(log.Count(std::string(op) + " No WebSocketClient Tag game"), 1) << op;
  }
  // Not a URL: a script error, and no tag.
  EXPECT_THAT(Run("IO.WebSocketLauncher.Start('bad', args('127.0.0.1:5001'), trigger)"), HasSubstr("Invalid WebSocket URL"));
  EXPECT_FALSE(WebSocketLauncher::Has("bad"));
  // A tag in use is refused before a socket is made.
  ASSERT_EQ(Run("events = {}"), "");
  StartGame(server, "twice");
  EXPECT_THAT(Run("IO.WebSocketLauncher.Start('twice', a, trigger)"), HasSubstr("already started"));
  Settle();
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(WebSocketLauncherTest, ReceivedMessagesOfOneFrameOnlyAndTheServersPingsAnswered) {
  WsTestServer server;
  StartGame(server);
  auto client = WebSocketLauncher::Find("game");
  ASSERT_TRUE(client);
  ASSERT_EQ(Run("events = {}"), "");
  Advance(500);
  EXPECT_GE(client->ElapsedSinceLastResponse(), 500);
  // Two frames: ignored whole, but a sign of life.
  Bytes two = WsTestServer::Frame(Bytes{0, 'a'}, 2);
  const Bytes second = WsTestServer::Frame(Bytes{'b'});
  two.insert(two.end(), second.begin(), second.end());
  server.SendBinary(two);
  ASSERT_TRUE(UntilNative([&] { return client->ElapsedSinceLastResponse() < 500; }));
  for (const Bytes& ignored : {WsTestServer::Frame(Bytes{7, 's', 'x'}), Bytes{1, 0}, WsTestServer::Frame(Bytes{}),
                               WsTestServer::Frame(Bytes{2, 9, 0}), WsTestServer::Frame(Bytes{3})}) {
    server.SendBinary(ignored);
  }
  server.SendBinary(WsTestServer::Frame(Bytes{2, 0x39, 0x30, 0, 0}));  // serial 12345 was never asked
  server.SendBinary(WsTestServer::Frame(Bytes{1, 5, 0, 'q'}));         // the server's request: no answer
  server.SendBinary(WsTestServer::Frame(Bytes{3, 42}));                // its ping: a pong
  server.SendText(std::string("\x03\x00\x01\x00hi", 6));               // a text message is read as its bytes
  ASSERT_TRUE(Until("has('OnPush 0 hi')"));
  ASSERT_TRUE(server.WaitReceived(1));
  const auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(WsTestServer::Join(got[0].bytes), (Bytes{4, 42}));
  ASSERT_TRUE(UntilNative([&] { return log.Count("12345 not exist in request pool") == 1; }));
  ASSERT_TRUE(UntilNative([&] { return log.Count("Client shouldn't handle request!") == 1; }));
  EXPECT_EQ(Run("check(1, #events) check('OnPush 0 hi', events[1])"), "");
  EXPECT_TRUE(client->IsOpen());
}

TEST_F(WebSocketLauncherTest, ServerCloseDropAndSilenceEachEndAndReconnect) {
  WsTestServer server;
  StartGame(server, "game", "a.KeepAliveInterval = 100 a.KeepAliveCountDeadLine = 2");
  int opens = 1;
  auto reopened = [&] {
    ++opens;
    // The reconnect waits its delay on the loop's clock.
    Settle();
    EXPECT_EQ(server.Connections(), opens - 1);
    Advance(50);
    ASSERT_TRUE(Until("count('OnOpen 0') == " + std::to_string(opens)));
    EXPECT_EQ(server.Connections(), opens);
    ASSERT_EQ(Run("reply = nil IO.WebSocketLauncher.Request('game', 'again', function(err, data) reply = data end)"), "");
    ASSERT_TRUE(Until("reply == 'again'"));
  };

  server.CloseWith(4000, "bye");
  ASSERT_TRUE(Until("has('OnClose ')"));
  reopened();


  server.Drop();
  ASSERT_TRUE(Until("#events > 0 and events[#events]:find('OnError') == 1"));
  EXPECT_EQ(Run("check(1, count('OnClose '))"), "");  // nothing else for that socket
  reopened();

  // Silence: a ping at each check once the interval passed without a
  // message, and the check after the third unanswered one closes.
  // The clock stops on the frame whose check gave up, so the reconnect
  // delay cannot pass while the close is still on its way.
  server.SetSilent(true);
  const std::size_t before = server.Received().size();
  const auto client = WebSocketLauncher::Find("game");
  ASSERT_TRUE(client);
  int steps = 0;
  while (steps < 100 && client->CloseReason() != "ClosedByRemotePeer") {
    clock->Advance(10);
    Frame();
    if (++steps % 10 == 0) Until("false", 30ms);  // the pings reach the server meanwhile
  }
  EXPECT_LE(steps, 50);
  ASSERT_TRUE(Until("has('OnClose ClosedByRemotePeer')"));
  EXPECT_EQ(server.Received().size() - before, 3u);  // pings until the count passed the dead line
  EXPECT_EQ(Run("IO.WebSocketLauncher.Request('game', 'x', function(err) code = err end) check(8, code)"), "");
  server.SetSilent(false);
  reopened();
  EXPECT_EQ(log.Count(server.Url("/game") + " closed by ClosedByRemotePeer!"), 1);
  EXPECT_EQ(log.Count(server.Url("/game") + " connected!"), 4);
}

TEST_F(WebSocketLauncherTest, ReconnectWhileOpenReplacesTheSocketOnce) {
  WsTestServer server;
  StartGame(server);
  ASSERT_EQ(Run("IO.WebSocketLauncher.Reconnect('game')"), "");
  ASSERT_TRUE(Until("count('OnOpen 0') == 2"));
  ASSERT_TRUE(server.WaitEnded(1));
  Settle();
  Advance(200);
  Settle();
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(Run("check(0, count('OnClose '))"), "");  // the old socket's close is not the client's
  ASSERT_EQ(Run("IO.WebSocketLauncher.Request('game', 'x', function(err, data) reply = data end)"), "");
  ASSERT_TRUE(Until("reply == 'x'"));
}

TEST_F(WebSocketLauncherTest, TwoClientsKeepTheirOwnLagProbes) {
  WsTestServer first, second;
  StartGame(first, "one");
  ASSERT_EQ(Run("events = {}"), "");
  StartGame(second, "two");
  first.SetSilent(true);
  second.SetSilent(true);  // the probes stay pending
  ASSERT_EQ(Run("lags = {} IO.WebSocketLauncher.Lag('one', function(l) lags.one = l end)\n"
                "IO.WebSocketLauncher.Lag('two', function(l) lags.two = l end)"),
            "");
  ASSERT_TRUE(first.WaitReceived(1));
  ASSERT_TRUE(second.WaitReceived(1));
  EXPECT_EQ(WsTestServer::Join(first.Received()[0].bytes), (Bytes{3, 1}));
  EXPECT_EQ(WsTestServer::Join(second.Received()[0].bytes), (Bytes{3, 1}));  // a serial counter each
  ASSERT_EQ(Run("IO.WebSocketLauncher.Reconnect('one')"), "");
  clock->Advance(40);
  second.SendBinary(WsTestServer::Frame(Bytes{4, 1}));
  ASSERT_TRUE(Until("lags.two ~= nil"));
  EXPECT_EQ(Run("check(40, lags.two) check(nil, lags.one)"), "");
  EXPECT_EQ(WebSocketLauncher::Find("one")->PendingPings(), 0u);
}

TEST_F(WebSocketLauncherTest, RefusedOpensAreErrorsAndReconnect) {
  const auto cert = test::MakeTestCertificate("IP:127.0.0.1");
  WsTestServer untrusted({.certificatePem = cert.certificatePem, .keyPem = cert.keyPem});
  WsTestServer refusing({.refuseStatus = 403});
  ASSERT_EQ(Run("IO.WebSocketLauncher.Start('tls', args('" + untrusted.Url() + "'), trigger)"), "");
  ASSERT_TRUE(Until("#events == 1"));
  EXPECT_EQ(Run("assert(events[1]:find('OnError TLS handshake failed', 1, true) == 1, events[1])"), "");
  ASSERT_EQ(Run("IO.WebSocketLauncher.Stop('tls') events = {} IO.WebSocketLauncher.Start('403', args('" + refusing.Url() + "'), trigger)"), "");
  ASSERT_TRUE(Until("#events == 1"));
  EXPECT_EQ(Run("check('OnError Handshake refused with status 403', events[1])"), "");
  Advance(50);
  ASSERT_TRUE(Until("#events == 2"));
  EXPECT_EQ(refusing.Connections(), 2);

  EXPECT_EQ(log.Count(refusing.Url() + "is error,reason is Handshake refused with status 403"), 2);
}

TEST_F(WebSocketLauncherTest, AnOversizedMessageEndsTheSocketWithAnError) {
  web::WebSocket::Defaults().maxMessage = 4096;
  WsTestServer server;
  StartGame(server);
  server.SendBinary(Bytes(5000, 0));
  ASSERT_TRUE(Until("has('OnError Message over 4096 bytes')"));
}

TEST_F(WebSocketLauncherTest, UrlsAreLoggedWithoutTheirSecrets) {
  WsTestServer server;
  const std::string url = "ws://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/game?token=s3cret";
  ASSERT_EQ(Run("IO.WebSocketLauncher.Start('game', args('" + url + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  EXPECT_EQ(log.Count("ws://127.0.0.1:" + std::to_string(server.Port()) + "/game connected!"), 1);
  EXPECT_EQ(log.Count("s3cret"), 0);
  EXPECT_EQ(log.Count("pw@"), 0);
}

TEST_F(WebSocketLauncherTest, RawDelegateSeesEveryEvent) {
  WsTestServer server;
  ASSERT_EQ(Run(R"lua(
    seen = {}
    local D = IO.WebSocketDelegate
    s = D.CreateWebSocket(')lua" + server.Url() + R"lua(')
    D.WebSocketOnOpenDelegate(s, function(w) seen[#seen + 1] = 'open' check(s, w) end)
    D.WebSocketOnMessageDelegate(s, function(w, t) seen[#seen + 1] = 'text ' .. t end)
    D.WebSocketOnBinaryDelegate(s, function(w, b) seen[#seen + 1] = 'binary ' .. #b end)
    D.WebSocketOnClosedDelegate(s, function(w, code, t) seen[#seen + 1] = 'closed ' .. code .. ' ' .. t end)
    D.WebSocketOnErrorDelegate(s, function(w, e) seen[#seen + 1] = 'error ' .. e end)
    D.WebSocketOnErrorDescDelegate(s, function(w, e) seen[#seen + 1] = 'desc ' .. e end)
    D.WebSocketOnOpenDelegate(nil, function() end)
    D.Open(nil) D.Send(nil, 'x') D.Close(nil)
    D.Open(s)
  )lua"),
            "");
  ASSERT_TRUE(Until("#seen == 1"));
  ASSERT_EQ(Run("IO.WebSocketDelegate.Send(s, 'hello') IO.WebSocketDelegate.SendBinary(s, '\\0\\1')"), "");
  ASSERT_TRUE(server.WaitReceived(2));
  EXPECT_TRUE(server.Received()[0].text);
  EXPECT_EQ(server.Received()[1].bytes, (Bytes{0, 1}));
  server.SendText("hey");
  server.SendBinary(Bytes{1, 2, 3});
  server.CloseWith(4000, "bye");
  ASSERT_TRUE(Until("#seen == 4"));
  EXPECT_EQ(Run("check('text hey', seen[2]) check('binary 3', seen[3]) check('closed 4000 bye', seen[4])"), "");
  // Its own pings, at the period asked.
  ASSERT_EQ(Run("p = IO.WebSocketDelegate.CreateWebSocket('" + server.Url() + "', true, 20, 0) IO.WebSocketDelegate.Open(p)"), "");
  ASSERT_TRUE(UntilNative([&] { return server.PingsReceived() >= 2; }));
  ASSERT_EQ(Run("IO.WebSocketDelegate.Close(p)"), "");
  // The dispatcher made by a script queues its trigger calls.
  ASSERT_EQ(Run("d = IO.WebSocketDispatcher(trigger) events = {} d:OnOpen() d:OnClose('why') d:OnPush('x') d:OnError('e')\n"
                "d:OnRequest('r', function() answered = true end) check(0, #events)"),
            "");
  ASSERT_TRUE(Until("#events == 4"));
  EXPECT_EQ(Run("check('OnOpen 0', events[1]) check('OnClose why', events[2]) check('OnPush 0 x', events[3])\n"
                "check('OnError e', events[4]) check(nil, answered)"),
            "");
}

TEST_F(WebSocketLauncherTest, OnTheLoopThreadReconnectsAndStopAllEndsTheLoop) {
  WsTestServer server;
  threaded = true;
  ASSERT_EQ(Run("IO.WebSocketLauncher.Init()"), "");
  ASSERT_TRUE(UntilNative([&] { return loop->Running(); }));
  StartGame(server);
  ASSERT_TRUE(UntilNative([&] { return server.Connections() == 1; }));
  // The delay runs on the loop's clock, which this test moves from here.
  server.CloseWith(1000, "");
  ASSERT_TRUE(Until("has('OnClose ')"));
  // The loop thread arms the timer when it gets to it: the clock moves on
  // until the reconnect came.
  bool reopened = false;
  for (int i = 0; i < 100 && !reopened; ++i) {
    clock->Advance(10);
    reopened = Until("count('OnOpen 0') == 2", 50ms);
  }
  ASSERT_TRUE(reopened);
  ASSERT_EQ(Run("IO.WebSocketLauncher.StopAll()"), "");
  ASSERT_TRUE(UntilNative([&] { return loop->Stopped() && !loop->Running(); }));
  ASSERT_TRUE(Until("has('OnClose Stop')"));
  EXPECT_FALSE(WebSocketLauncher::Has("game"));
}

}  // namespace
}  // namespace hestrel::io
