/*
 * Drives SocketClient through its Lua binding against a loopback peer that speaks the command wire
 * format. Received frames and changes of a connection wait in MessageCenter's queue until the test
 * calls DealMessage; the Lua handler then adds each to a trace, which the tests compare as one
 * string. In that trace a bare -1 is a successful connect, -2 a failure, -3 a close by the peer,
 * and code:body a frame. Connect deadlines run on a clock moved by hand. A test that makes the
 * peer send or close must first wait for its accept.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/message_center.h"
#include "base/message_center_bindings.h"
#include "base/notification_to_lua.h"
#include "base/notification_to_lua_bindings.h"
#include "net/io_threads.h"
#include "net/script/socket_client.h"
#include "net/script/socket_client_bindings.h"
#include "runtime/core/game_object.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "support/client_folders.h"
#include "support/protocol_peer.h"
#include "support/script_test.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;
using test::CommandCodec;
using test::PeerBytes;
using test::ProtocolPeer;
using namespace std::chrono_literals;

// Two upper-case digits per byte with single spaces between, so 0x0D 0x41 gives '0D 41' and no
// bytes give an empty string.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

PeerBytes Text(std::string_view s) { return PeerBytes(s.begin(), s.end()); }

// Puts several frames into one buffer, so that they can leave the peer in a single write.
PeerBytes Join(std::initializer_list<PeerBytes> parts) {
  PeerBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Connect deadlines on a clock the test moves: nothing times out unless the
// test says so.
class ManualConnectTimers : public kesh::IConnectTimers {
 public:
  // One deadline, shared by the timers and the handle that the connection holds. due is in
  // milliseconds of the manual clock, and fire is empty once it has been taken to run.
  struct Armed {
    std::int64_t due;
    std::function<void()> fire;
    // Atomic because Cancel sets it without the lock, possibly while Advance reads it on another
    // thread.
    std::atomic<bool> cancelled{false};
  };
  // Shares only its entry: a connection may cancel after the timers are gone.
  class Deadline : public kesh::IConnectDeadline {
   public:
    explicit Deadline(std::shared_ptr<Armed> armed) : armed_(std::move(armed)) {}
    // Only marks the entry, which stays in the list and is passed over by later Advance calls.
    void Cancel() override { armed_->cancelled = true; }

   private:
    std::shared_ptr<Armed> armed_;
  };

  // The due time counts from the clock's present value: armed at 0 with 10000, it fires when the
  // clock reaches 10000, not at 9999. Even a zero delay waits for the next Advance.
  std::unique_ptr<kesh::IConnectDeadline> Arm(std::chrono::milliseconds after, std::function<void()> fire) override {
    std::lock_guard g(lock_);
    auto armed = std::make_shared<Armed>();
    armed->due = now_ + after.count();
    armed->fire = std::move(fire);
    armed_.push_back(armed);
    return std::make_unique<Deadline>(armed);
  }
  // Moves the clock and fires what fell due, on the calling thread.
  void Advance(std::int64_t ms) {
    // Callbacks are collected under the lock and run after it is released, so a callback may
    // itself call Arm without locking the mutex twice.
    std::vector<std::function<void()>> due;
    {
      std::lock_guard g(lock_);
      now_ += ms;
      for (auto& a : armed_) {
        // Taking the function out leaves the entry empty, so a deadline fires at most once however
        // often the clock moves on.
        if (!a->cancelled && a->fire && a->due <= now_) due.push_back(std::exchange(a->fire, nullptr));
      }
    }
    for (auto& f : due) f();
  }
  // Counts every deadline armed so far, the cancelled and fired ones included, since entries are
  // not removed.
  std::size_t ArmedCount() {
    std::lock_guard g(lock_);
    return armed_.size();
  }

 private:
  std::mutex lock_;
  std::int64_t now_ = 0;
  std::vector<std::shared_ptr<Armed>> armed_;
};

// Gives ScriptRoutines the component it takes; it does nothing itself.
class Host : public Behaviour {};

// Sets the I/O threads and manual timers that clients use, binds the scripts and records messages
// in Lua. The helpers drain the message queue on the test's own thread, so a message reaches the
// script only while one of them, or a direct DealMessage, is running.
class SocketClientTest : public test::ScriptTest<test::WorldTest> {
 protected:
  void SetUp() override {
    saved_ = test::EnterClientFolders(dir_);
    MessageCenter::ResetForTest();
    // Setup is shared by all clients, so it is filled in before a script can create one.
    SocketClient::Setup().io = &io_;
    SocketClient::Setup().timers = timers_;
    script::RegisterEngineBindings(registry_);
    RegisterMessageCenterBindings(registry_);
    RegisterNotificationToLuaBindings(registry_);
    RegisterSocketClientBindings(registry_);
    BindScript();
    GameObject* go = GameObject::Create("Main");
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, go->AddComponent<Host>());
    ASSERT_EQ("", Run(test::kLuaCheck));
    // A frame is recorded as code:body and a status as the bare number, with the client's name in
    // front if it has one. An empty string is true in Lua, so a frame with code 7 and no body
    // gives '7:', while a timeout of the client named stuck gives 'stuck-2'.
    ASSERT_EQ("", Run(R"lua(
      got, names = {}, {}
      NotificationToLua.OnSocketMessage = function(c, code, body)
        got[#got + 1] = (names[c] or '') .. (body and (code .. ':' .. body) or tostring(code))
      end
      function trace() return table.concat(got, ' ') end
    )lua"));
  }

  // The current client and the queued messages go first, while the script state they refer to
  // still exists.
  void TearDown() override {
    SocketClient::SetSocketClient(nullptr);
    MessageCenter::ResetForTest();
    NotificationToLua::ClearAll();
    routines_.reset();
    ScriptTest::TearDown();
    // Setup holds the address of io_, a member of this fixture, so it must let go of it before the
    // fixture is destroyed.
    SocketClient::ResetSetup();
    test::LeaveClientFolders(saved_);
  }

  std::string Trace() {
    auto out = state_->CallFunction("trace", {});
    // The question mark stands for a failed call and equals no expected trace.
    return out && !out->empty() ? out->front().get<std::string>() : "?";
  }

  // Drains the message queue and runs frames until the scripts' trace is
  // `want` (or five seconds pass); gives the trace.
  std::string PumpUntil(const std::string& want) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::string now;
    // Wants the exact string, so one message too many also runs into the time limit; the returned
    // trace then shows the difference.
    while ((now = Trace()) != want && std::chrono::steady_clock::now() < deadline) {
      MessageCenter::DealMessage();
      frames.Frame();
      std::this_thread::sleep_for(1ms);
    }
    return now;
  }
  // Drains for a moment more, so that a message that should not come would.
  std::string Settle() {
    // Twenty rounds of 2 ms, at least 40 ms in all.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(2ms);
      MessageCenter::DealMessage();
    }
    return Trace();
  }

  // The client hears of its connect before the peer has taken it: what the
  // peer sends must wait for the accept.
  bool PeerAccepted(int n) {
    return ProtocolPeer::WaitFor([&] { return peer_.Accepts() == n; });
  }

  std::string ConnectTo(const ProtocolPeer& peer, const std::string& var = "c") {
    // The variable is a Lua global, so later chunks can reach the client. An empty result means
    // only that the connect was begun; its success shows up as -1 in the trace.
    return Run(var + " = SocketClient.New() " + var + ":Connect('" + peer.Host() + "', " + std::to_string(peer.Port()) + ")");
  }

  test::TempDir dir_;
  ApplicationPaths saved_;
  kesh::IoThreads io_{2};
  std::shared_ptr<ManualConnectTimers> timers_ = std::make_shared<ManualConnectTimers>();
  std::unique_ptr<script::ScriptRoutines> routines_;
  ProtocolPeer peer_{ProtocolPeer::Family::V4, ProtocolPeer::Wire::Commands};
};

TEST_F(SocketClientTest, SendsEachHeaderLayoutInCallOrder) {
  // This client has no connection, so its command must not reach the peer; the exact count below
  // would show it.
  ASSERT_EQ("", Run("early = SocketClient.New() early:Send(1, 'dropped', 2)"));
  ASSERT_EQ("", ConnectTo(peer_));
  ASSERT_EQ("-1", PumpUntil("-1"));
  struct Case {
    const char* call;
    const char* wire;
  };
  // All numbers have their low byte first. The length counts what follows it: 0D is 13, made of 1
  // byte of target, 4 of server id, 4 zeros, 2 of code and 2 of body. Target 39 is written as 04,
  // with 0F 04 (1039) in the code's place and the real code in 4 bytes after it, so two bytes of
  // body give 11, which is 17. 70000 - 65536 = 4464 = 0x1170 explains 70 11, and fractions are
  // cut: 3.9 becomes 3, 10.7 becomes 0A.
  const std::vector<Case> cases = {
      {"c:Send(5, 'AB', 2)", "0D 00 00 00 02 00 00 00 00 00 00 00 00 05 00 41 42"},
      {"c:Send(5, 'AB', 39, 7)", "11 00 00 00 04 07 00 00 00 00 00 00 00 0F 04 05 00 00 00 41 42"},
      // Another target keeps the low 16 bits of the server id.
      {"c:Send(5, '', 2, 70000)", "0B 00 00 00 02 70 11 00 00 00 00 00 00 05 00"},
      {"c:Send(65535, '', 39, -1)", "0F 00 00 00 04 FF FF FF FF 00 00 00 00 0F 04 FF FF 00 00"},
      {"c:SendVoice(10147, '\\0\\1', 1, 3)", "0D 00 00 00 01 03 00 00 00 00 00 00 00 A3 27 00 01"},
      {"c:Send(3.9, 'x', 10.7)", "0C 00 00 00 0A 00 00 00 00 00 00 00 00 03 00 78"},
  };
  for (const Case& c : cases) ASSERT_EQ("", Run(c.call)) << c.call;
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return peer_.Commands().size() >= cases.size(); }));
  const auto got = peer_.Commands();
  ASSERT_EQ(cases.size(), got.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].wire, Hex(got[i].raw)) << cases[i].call;
}

TEST_F(SocketClientTest, ReceivedFramesReachTheScriptInOrderHoweverTheyAreCut) {
  // Four of these eight must not show up in the trace: the two frames with code 10147, plain and
  // as game data, and the two raw ones. Lengths 0 and 10 are below the 11 bytes that target,
  // server id, zeros and code take up, so such a frame is skipped, and the frames after it are
  // still read.
  const PeerBytes stream = Join({
      CommandCodec::Frame(5, Text("AB")),
      CommandCodec::GameFrame(77, Text("x")),
      CommandCodec::Frame(10147, Text("voice")),
      CommandCodec::GameFrame(10147, Text("voice")),
      CommandCodec::Raw(0),
      CommandCodec::Raw(10, Text("0123456789")),
      CommandCodec::Frame(7, {}),
      CommandCodec::GameFrame(-3, Text("z")),
  });
  // The whole stream in one write; then split into one-byte and five-byte
  // writes with pauses, so that frames (and length fields) span reads.
  struct Case {
    std::size_t chunk;
    int pauseMs;
  };
  int accepts = 0;
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{5, 2}}) {
    SCOPED_TRACE("chunk " + std::to_string(c.chunk));
    ASSERT_EQ("", Run("got = {}"));
    ASSERT_EQ("", ConnectTo(peer_));
    ASSERT_EQ("-1", PumpUntil("-1"));
    // peer_ serves all rounds and its accepts add up, so the expected number grows with each
    // round.
    ASSERT_TRUE(PeerAccepted(++accepts));
    peer_.SendRaw(stream, c.chunk, c.pauseMs);
    const std::string want = "-1 5:AB 77:x 7: -3:z";
    EXPECT_EQ(want, PumpUntil(want));
    // Checks that none of the skipped frames arrives late.
    EXPECT_EQ(want, Settle());
    ASSERT_EQ("", Run("c:Close()"));
  }
}

// Every end gives exactly one status after the connect's -1 and one log line: -3 when the peer
// closes in order, -2 for a reset or a frame that breaks the rules.
TEST_F(SocketClientTest, EachEndOfAConnectionGivesItsStatusAndLogLine) {
  struct Case {
    const char* name;
    std::function<void(ProtocolPeer&)> peerDoes;
    const char* trace;
    const char* logLine;
  };
  // 104 is the number Linux gives a connection reset. The length 0x80000000 is read as a signed
  // number, hence -2147483648. Code 1039 marks game data, whose 4-byte tag must follow the 11
  // bytes of header, so a frame with an empty body is too short.
  const std::vector<Case> cases = {
      {"the peer closes", [](ProtocolPeer& p) { p.CloseFin(); }, "-1 -3", "SocketErrorCode: bytesRead < 1"},
      {"the peer resets", [](ProtocolPeer& p) { p.CloseRst(); }, "-1 -2", "SocketException: ConnectionReset SocketErrorCode: 104"},
      // What follows the bad length in the same write is never read.
      {"a negative length",
       [](ProtocolPeer& p) { p.SendRaw(Join({CommandCodec::Raw(0x80000000u), CommandCodec::Frame(5, Text("AB"))})); },
       "-1 -2", "Frame length -2147483648 is negative"},
      {"a length over the limit", [](ProtocolPeer& p) { p.SendRaw(CommandCodec::Raw(4096)); }, "-1 -2",
       "Frame length 4096 is over the limit of 1024"},
      {"game data without room for its tag",
       [](ProtocolPeer& p) { p.SendRaw(Join({CommandCodec::Frame(1039, {}), CommandCodec::Frame(5, Text("AB"))})); },
       "-1 -2", "Game data frame of 11 bytes has no room for its tag"},
  };
  // Set before the first connect; with this limit a length of 4096 is refused on sight, without
  // waiting for a body.
  SocketClient::Setup().maxFrame = 1024;
  int accepts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    ASSERT_EQ("", Run("got = {}"));
    ASSERT_EQ("", ConnectTo(peer_));
    ASSERT_EQ("-1", PumpUntil("-1"));
    ASSERT_TRUE(PeerAccepted(++accepts));
    c.peerDoes(peer_);
    EXPECT_EQ(c.trace, PumpUntil(c.trace));
    EXPECT_EQ(c.trace, Settle());
    EXPECT_EQ(1, log.Count(c.logLine)) << ::testing::PrintToString(log.texts());
    // The status of the connect stays; the connection is gone, so sends are
    // dropped; the client can connect again.
    EXPECT_EQ("", Run("check(1, c.ConnectionStatus) c:Send(1, 'after', 2)"));
    // The old connection must be gone before the next case connects, so that the peer then acts on
    // the new one.
    EXPECT_TRUE(ProtocolPeer::WaitFor([&] { return peer_.OpenConnections() == 0; }));
  }
  // Holds for all cases together: none of the sends after an end got through.
  EXPECT_TRUE(peer_.Commands().empty());
}

TEST_F(SocketClientTest, ConnectFailuresGiveTheExceptionStatus) {
  struct Case {
    std::string host;
    int port;
    int status;           // ConnectionStatus afterwards
    const char* logLine;  // nullptr: nothing logged
  };
  std::uint16_t closed;
  {
    // A listener that is opened and destroyed at once leaves a port number on which nobody
    // listens, so a connect to it is refused.
    ProtocolPeer gone;
    closed = gone.Port();
  }
  // The trace is -2 in all cases; the status tells them apart. A refused connect leaves 0, while a
  // host or port that cannot be used leaves -1 and writes a line.
  const std::vector<Case> cases = {
      {"127.0.0.1", closed, 0, nullptr},  // refused: no close, no log
      {"x.invalid", 80, -1, "SocketErrorCode: Parse ip from x.invalid failed"},
      {"", 80, -1, "SocketErrorCode: Parse ip from  failed"},
      {"127.0.0.1", 70000, -1, "Socket ReConnect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    log.Clear();
    // A new client per case, because the status from an earlier connect would otherwise remain.
    ASSERT_EQ("", Run("got = {} c = SocketClient.New() c:Connect('" + c.host + "', " + std::to_string(c.port) + ")"));
    EXPECT_EQ("-2", PumpUntil("-2"));
    EXPECT_EQ("-2", Settle());
    EXPECT_EQ("", Run("check(" + std::to_string(c.status) + ", c.ConnectionStatus)"));
    if (c.logLine) EXPECT_EQ(1, log.Count(c.logLine)) << ::testing::PrintToString(log.texts());
    else EXPECT_EQ(0u, log.lines().size()) << ::testing::PrintToString(log.texts());
  }
}

// Each client has its own deadline. Two connects that succeed must not end the wait of a third
// that hangs, and its timeout must not disturb them.
TEST_F(SocketClientTest, EachClientWaitsForItsOwnConnect) {
  test::StalledListener stalled;
  ProtocolPeer other{ProtocolPeer::Family::V6, ProtocolPeer::Wire::Commands};
  // The name is set before Connect, so that whatever this client reports carries it.
  ASSERT_EQ("", Run("stuck = SocketClient.New() names[stuck] = 'stuck' stuck:Connect('127.0.0.1', " +
                    std::to_string(stalled.Port()) + ")"));
  ASSERT_EQ("", ConnectTo(peer_, "a"));
  ASSERT_EQ("", ConnectTo(other, "b"));
  // Setting these after Connect is still in time, because the messages stay queued until this
  // thread calls DealMessage.
  ASSERT_EQ("", Run("names[a] = 'a' names[b] = 'b'"));
  // Two connects at once both succeed, and neither ends the third one's wait.
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] {
    MessageCenter::DealMessage();
    const std::string t = Trace();
    return t == "a-1 b-1" || t == "b-1 a-1";
  })) << Trace();
  EXPECT_EQ(3u, timers_->ArmedCount());
  // One millisecond short of the 10000 that a connect is given, so nothing may fire yet.
  timers_->Advance(9999);
  EXPECT_THAT(Settle(), ::testing::AnyOf("a-1 b-1", "b-1 a-1"));
  log.Clear();
  timers_->Advance(1);
  // Polls, because the timeout reaches the trace only when the queue is drained.
  EXPECT_TRUE(ProtocolPeer::WaitFor([&] {
    MessageCenter::DealMessage();
    return Trace().find("stuck-2") != std::string::npos;
  })) << Trace();
  EXPECT_EQ(1, log.Count("Socket Connect Timeout."));
  EXPECT_EQ("", Run("check(-1, stuck.ConnectionStatus) check(1, a.ConnectionStatus) check(1, b.ConnectionStatus)"));
  // The connected ones are not touched by the other's deadline.
  const std::string after = Trace();
  // Far beyond all three deadlines: the connected clients cancelled theirs, and the one of stuck
  // has been used up.
  timers_->Advance(20000);
  EXPECT_EQ(after, Settle());
  EXPECT_EQ(1, peer_.Accepts());
  EXPECT_EQ(1, other.Accepts());
}

TEST_F(SocketClientTest, ReConnectAndCloseEndThePreviousConnectionQuietly) {
  ASSERT_EQ("", ConnectTo(peer_));
  ASSERT_EQ("-1", PumpUntil("-1"));
  ASSERT_EQ("", Run("c:ReConnect()"));
  // The old connection ends without a status of its own: only the second -1 appears, no -2 or -3.
  ASSERT_EQ("-1 -1", PumpUntil("-1 -1"));
  EXPECT_TRUE(ProtocolPeer::WaitFor([&] { return peer_.Accepts() == 2 && peer_.OpenConnections() == 1; }));
  // The new connection carries frames both ways.
  peer_.SendRaw(CommandCodec::Frame(9, Text("new")));
  EXPECT_EQ("-1 -1 9:new", PumpUntil("-1 -1 9:new"));
  // What was sent before Close still reaches the peer, a second Close does nothing, and a send
  // after it is dropped.
  ASSERT_EQ("", Run("c:Send(4, 'on', 2) c:Close() c:Close() c:Send(4, 'off', 2)"));
  EXPECT_TRUE(ProtocolPeer::WaitFor([&] { return peer_.OpenConnections() == 0; }));
  EXPECT_EQ("-1 -1 9:new", Settle()) << "Close posts nothing";
  ASSERT_EQ(1u, peer_.Commands().size());
  EXPECT_EQ(Text("on"), peer_.Commands()[0].body);
}

TEST_F(SocketClientTest, ScriptsUseItFromTheMainChunkACoroutineAndARoutine) {
  const std::string at = "'" + std::string(peer_.Host()) + "', " + std::to_string(peer_.Port());
  struct Case {
    const char* name;
    const char* wrap;  // %s: the body
  };
  const std::vector<Case> cases = {
      {"main chunk", "%s"},
      {"coroutine", "coroutine.wrap(function() %s end)()"},
      {"routine", "StartRoutine(function() YieldFrame() %s end)"},
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the body in place of the %s. The client variable stays global in each form, so later
    // chunks find it.
    auto wrapped = [&](const std::string& body) {
      std::string w = c.wrap;
      return w.replace(w.find("%s"), 2, body);
    };
    ASSERT_EQ("", Run("got = {}"));
    ASSERT_EQ("", Run(wrapped("c = SocketClient.New() c:Connect(" + at + ") check(c, SocketClient.GetSocketClient())")));
    // Lets the routine get past its YieldFrame; the other two forms have already run by now.
    frames.Frame();
    ASSERT_EQ("-1", PumpUntil("-1"));
    ASSERT_EQ("", Run(wrapped("c:Send(3, '" + std::string(c.name) + "', 2)")));
    frames.Frame();
    ++sent;
    // The peer keeps the commands of earlier cases, so the total is compared with a running count.
    ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return static_cast<int>(peer_.Commands().size()) == sent; }));
    EXPECT_EQ(Text(c.name), peer_.Commands().back().body);
    ASSERT_EQ("", Run("c:Close()"));
  }
}

TEST_F(SocketClientTest, ScriptMembersAndTheirErrors) {
  // New makes its client the current one, and SetSocketClient can put an earlier one back. A new
  // client starts at status -1 with an empty address and port 0; a port of 81.9 is stored as 81.
  EXPECT_EQ("", Run(R"lua(
    local a = SocketClient.New()
    check(a, SocketClient.GetSocketClient())
    check(-1, a.ConnectionStatus) check('', a.iSocketAddress) check(0, a.iSocketPort)
    a.iSocketAddress = 'host' a.iSocketPort = 81.9 a.ConnectionStatus = 0
    check('host', a.iSocketAddress) check(81, a.iSocketPort) check(0, a.ConnectionStatus)
    local b = SocketClient.New()
    check(b, SocketClient.GetSocketClient())
    SocketClient.SetSocketClient(a)
    check(a, SocketClient.GetSocketClient())
    a:Send(1, 'not connected', 2)
  )lua"));
  // Send takes three or four arguments, and the body may not be nil. Each wrong call must fail
  // with an error that names the method.
  EXPECT_THAT(Run("SocketClient.New():Send(1, 'x')"), HasSubstr("no overload of 'SocketClient.Send' takes"));
  EXPECT_THAT(Run("SocketClient.New():Send(1, 'x', 2, 3, 4)"), HasSubstr("no overload of 'SocketClient.Send' takes"));
  EXPECT_THAT(Run("SocketClient.New():Send(1, nil, 2)"), HasSubstr("no overload of 'SocketClient.Send' takes"));
  EXPECT_THAT(Run("SocketClient.New():SendVoice(1)"), HasSubstr("no overload of 'SocketClient.SendVoice' takes"));
  EXPECT_THAT(Run("SocketClient.New():Connect('127.0.0.1')"), HasSubstr("SocketClient.Connect"));
  EXPECT_EQ("", Run("check('table', type(EditorSocketClose))"));
  // No call above began a connect, and a Send without a connection queues nothing.
  EXPECT_EQ(0u, MessageCenter::PendingCount());
}

}  // namespace
}  // namespace hestrel
