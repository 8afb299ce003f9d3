// The TCP launcher driven from Lua, on loopback against the test peer, with
// frames pumped by the test: every result reaches the script from a UiLoop
// pass on the main thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "net/script/io_bindings.h"
#include "net/script/launcher.h"
#include "net/script/ui_loop.h"
#include "net/log.h"
#include "net/loop.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "support/protocol_peer.h"
#include "support/script_test.h"
#include "support/world_fixture.h"

namespace hestrel::io {
namespace {

using namespace std::chrono_literals;
using test::PeerBytes;
using test::PeerCodec;
using test::ProtocolPeer;

// Has no behaviour of its own: ScriptRoutines takes a component as its second argument, and SetUp
// hands it this one.
class Host : public Behaviour {};

// Gives each test its own network loop, a Lua state with the IO bindings and a live UiLoop. The
// script's trigger records events as strings, so a test compares text instead of catching
// callbacks. Network results need frames to reach Lua, hence the two waiting helpers, which step
// frames while they poll.
class LauncherTest : public test::ScriptTest<test::WorldTest> {
 protected:
  void SetUp() override {
    // Comes first, so that whatever the script starts runs on this fixture's loop. StopAll ends a
    // loop for good, and with a loop per test that does not reach the next test.
    Launcher::UseLoop(*loop);
    script::RegisterEngineBindings(registry_);
    RegisterIoBindings(registry_);
    BindScript();
    script::InstallComponentEntries(*state_, registry_);
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, GameObject::Create("Main")->AddComponent<Host>());
    ASSERT_EQ(Run(test::kLuaCheck), "");
    // These helpers are globals, so later chunks can use them. trigger joins name and argument,
    // and adds the data only when it is not empty: an open gives 'OnOpen 0', a push of 'a' gives
    // 'OnPush 0 a'. It appends to whatever table events names at that moment, so a late event of
    // an old connection lands in the list of the current step.
    ASSERT_EQ(Run(R"lua(
      go = Engine.GameObject("net")
      ui = go:AddComponent(IO.UiLoop)
      events = {}
      function trigger(event, arg, data)
        events[#events + 1] = event .. " " .. arg .. (#data > 0 and (" " .. data) or "")
      end
      function args(connection)
        local a = IO.LauncherArgs()
        a.ConnectionStr = connection
        a.ReconnectDelay = 20
        return a
      end
      function has(event)
        for _, e in ipairs(events) do if e == event then return true end end
        return false
      end
    )lua"),
              "");
    frames.Frame();  // the component wakes and starts
  }

  // The order matters: connections stop first, then the loop thread ends, then the logger and the
  // script objects go, so nothing on the loop thread still uses them.
  void TearDown() override {
    // Destroying UiLoop stops every connection and ends the loop.
    Run("if go then Engine.Object.DestroyImmediate(go) end");
    // Needed when a test has destroyed the UiLoop itself and set go to nil, since the chunk above
    // then does nothing.
    Launcher::StopAll();
    Launcher::UseLoop(kesh::Loop::Ins());  // waits for the loop thread
    // Only after the loop thread has ended, because that thread writes log lines too.
    kesh::Logger::SetIns(nullptr);
    // The routines were built on *state_, so they go before the base class tears down.
    routines_.reset();
    ScriptTest::TearDown();
  }

  // Steps frames until the Lua expression holds; the network works in real
  // time, so the wait is bounded in real time.
  bool Until(const std::string& condition, std::chrono::milliseconds limit = 5000ms) {
    // The condition is pasted after 'return', so it must be a single expression; a caller that
    // needs statements wraps them in a function called on the spot. It is compiled once here and
    // called again after each frame.
    EXPECT_EQ(Run("until_ = function() return " + condition + " end"), "");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The test comes last, so at least one frame is stepped even if the condition already holds.
    do {
      frames.Frame();
      state_->ReleasePending();
      // A call that raises counts as not yet true, so a condition may index a table that the
      // script has still to create.
      auto result = state_->CallFunction("until_", {});
      if (result && !result->empty() && !(*result)[0].is_nil()) {
        // Follows Lua's idea of truth: nil was ruled out above, false keeps waiting, and a value
        // that is not a boolean, such as a table or a string, ends the wait.
        const bool* b = (*result)[0].get_if<bool>();
        if (!b || *b) return true;
      }
      // Leaves real time for the network threads; frames alone move only game time.
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Steps frames until pred holds, bounded in real time.
  bool UntilNative(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      frames.Frame();
      state_->ReleasePending();
      // Checked after the frame, as in Until, so the predicate sees what this frame delivered.
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  std::string Connection(const ProtocolPeer& peer) { return std::string("127.0.0.1:") + std::to_string(peer.Port()); }

  // Made together with the fixture, so it exists before SetUp hands it to Launcher, and destroyed
  // after TearDown has pointed Launcher at another loop.
  std::unique_ptr<kesh::Loop> loop = std::make_unique<kesh::Loop>();
  std::unique_ptr<script::ScriptRoutines> routines_;
};

// The cases fall into three groups: strings that connect, strings that Start itself refuses with a
// log line and no client, and strings that pass Start but fail as an address, which the trigger
// hears of as OnError.
TEST_F(LauncherTest, ConnectionStringsAsTableOfCases) {
  ProtocolPeer peer;
  const std::string port = std::to_string(peer.Port());
  struct Case {
    std::string connection;
    std::string logged;  // in the engine log, or "" for none
    std::string event;   // the trigger's first event, or "" for none
  };
  // Between its colons a string must leave exactly two pieces that are not empty: a port alone
  // leaves one, and the bracketed IPv6 form leaves three. The port may have spaces and a plus sign
  // around it. 99999999999 does not fit in 32 bits and is refused as a number, while 70000 is a
  // good number above 65535, so it fails only later, when the address is parsed.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, "", "OnOpen 0"},
      {"127.0.0.1::" + port, "", "OnOpen 0"},  // empty pieces are dropped
      {"127.0.0.1: +" + port + " ", "", "OnOpen 0"},
      {":" + port, "Invalid connection string : :" + port, ""},
      {"127.0.0.1", "Invalid connection string : 127.0.0.1", ""},
      {"[::1]:" + port, "Invalid connection string : [::1]:" + port, ""},
      {"127.0.0.1:game", "Invalid port : game", ""},
      {"127.0.0.1:99999999999", "Invalid port : 99999999999", ""},
      {"127.0.0.1:70000", "", "OnError Parse address 127.0.0.1:70000 failed."},
      {"127.0.0.1:-1", "", "OnError Parse address 127.0.0.1:-1 failed."},
      {"127.0.0.1:0", "", "OnError Address must be setted before start!"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    // A new tag per case, t1, t2 and so on, so that no case runs into the client of an earlier
    // one.
    const std::string tag = "t" + std::to_string(++n);
    log.Clear();
    ASSERT_EQ(Run("events = {} IO.Launcher.Start('" + tag + "', args('" + c.connection + "'), trigger)"), "");
    if (!c.event.empty()) {
      ASSERT_TRUE(Until("#events > 0"));
      ASSERT_EQ(Run("check('" + c.event + "', events[1])"), "");
      // Refused addresses are not retried.
      for (int i = 0; i < 10; ++i) frames.Frame();
      // Time for a retry to happen; its second event would make #events 2 in the check below.
      std::this_thread::sleep_for(50ms);
      // A condition that holds at once: this just steps one more frame.
      ASSERT_TRUE(Until("true"));
      EXPECT_EQ(Run("check(1, #events)"), "");
    } else {
      // Eight frames of 1/30 s are more than the dispatch interval of 0.2 s, so an event that had
      // been queued would have arrived by now.
      for (int i = 0; i < 8; ++i) frames.Frame();
      EXPECT_EQ(Run("check(0, #events)"), "");
      EXPECT_EQ(log.Count(c.logged), 1);
      EXPECT_FALSE(Launcher::Has(tag));
    }
    // For a refused string there is no such tag and this only logs a line, which the next case
    // clears.
    ASSERT_EQ(Run("IO.Launcher.Stop('" + tag + "')"), "");
    if (c.event == "OnOpen 0") {
      // Without this wait the close could arrive after the next case has emptied events, and be
      // taken for that case's first event.
      ASSERT_TRUE(Until("has('OnClose Stop')"));
    }
  }
  // A tag in use is refused before anything is made.
  ASSERT_EQ(Run("IO.Launcher.Start('t1', args('127.0.0.1:" + port + "'), trigger)"), "");
  // The first Start holds the tag from the moment it returns, whether or not its connect has
  // finished.
  ASSERT_EQ(Run("IO.Launcher.Start('t1', args('127.0.0.1:" + port + "'), trigger)"), "");
  EXPECT_EQ(log.Count("TcpClient Tag t1 already started"), 1);
}

// Walks one client that cannot open and one that opens and is then closed, and checks the code a
// request gets in each state: 8 before the open, 4 for empty data, 2 after the close. Lag gives
// 2147483647 in both states without a connection.
TEST_F(LauncherTest, CallbackCodesByState) {
  test::StalledListener hole;
  ProtocolPeer peer;
  // note builds a callback that records its own name with the code, so one list shows which
  // callback ran and in what order.
  ASSERT_EQ(Run("codes = {}\n"
                "function note(name) return function(err, data) codes[#codes + 1] = name .. ' ' .. err end end\n"
                "IO.Launcher.Start('hole', args('127.0.0.1:" + std::to_string(hole.Port()) + "'), trigger)\n"
                "IO.Launcher.Request('hole', 'x', note('before open'))\n"
                "IO.Launcher.Lag('hole', function(lag) codes[#codes + 1] = 'lag ' .. lag end)"),
            "");
  ASSERT_TRUE(Until("#codes == 2"));
  EXPECT_EQ(Run("check('before open 8', codes[1]) check('lag 2147483647', codes[2])"), "");

  // Without reconnecting, the client stays closed once the peer has closed it. Otherwise the last
  // request could find a new connection and be answered.
  ASSERT_EQ(Run("a = args('" + Connection(peer) + "') a.AutoReconnectEnabled = false\n"
                "IO.Launcher.Start('game', a, trigger)"),
            "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  ASSERT_EQ(Run("IO.Launcher.Request('game', '', note('empty'))"), "");
  ASSERT_TRUE(Until("#codes == 3"));
  EXPECT_EQ(Run("check('empty 4', codes[3])"), "");
  peer.CloseFin();
  // The client must have noticed the close before the next request, or that request would go out
  // on the old connection.
  ASSERT_TRUE(Until("has('OnClose ClosedByRemotePeer')"));
  // The tag outlives the connection, so these callbacks still run; with an unknown tag they would
  // not.
  ASSERT_EQ(Run("IO.Launcher.Request('game', 'x', note('closed'))\n"
                "IO.Launcher.Lag('game', function(lag) codes[#codes + 1] = 'lag ' .. lag end)"),
            "");
  ASSERT_TRUE(Until("#codes == 5"));
  EXPECT_EQ(Run("check('closed 2', codes[4]) check('lag 2147483647', codes[5])"), "");
}

TEST_F(LauncherTest, RequestsAreBinarySafeAndAnsweredWithinOneDispatchInterval) {
  ProtocolPeer peer;
  // The same requests from the main chunk, a plain coroutine and a routine.
  struct Mode {
    const char* name;
    std::string before, after;
  };
  // The text before and after is put around the same chunk. In the routine the body runs only
  // after YieldFrame, thus from a resumed routine and not within Run.
  const Mode modes[] = {{"main chunk", "", ""},
                        {"coroutine", "coroutine.wrap(function()", "end)()"},
                        {"routine", "StartRoutine(function() YieldFrame()", "end)"}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    ASSERT_EQ(Run("events = {} IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
    ASSERT_TRUE(Until("has('OnOpen 0')"));
    // Every byte value, zeros included, both ways; then the largest message.
    ASSERT_EQ(Run(mode.before + R"lua(
      local t = {}
      for i = 0, 255 do t[#t + 1] = string.char(i) end
      all = table.concat(t) .. "\0\0"
      answers = {}
      IO.Launcher.Request('game', all, function(err, data) answers[1] = {err, data} end)
      big = string.rep("\0\255", 1044220 / 2)
      IO.Launcher.Request('game', big, function(err, data) answers[2] = {err, data} end)
      IO.Launcher.Request('game', big .. "123", function(err, data) answers[3] = {err, data} end)
      -- a byte array goes in as the binary string does
      IO.Launcher.Request('game', Engine.ByteArray(all), function(err, data) answers[4] = {err, data} end)
    )lua" + mode.after),
              "");
    // In the later modes answers may still hold the tables of the mode before until the new chunk
    // has run. Until steps a frame before it first looks, which lets the waiting routine replace
    // them.
    ASSERT_TRUE(Until("answers[1] and answers[2] and answers[3] and answers[4]"));
    // all is 256 + 2 = 258 bytes, and big is 522110 pairs, 1044220 bytes. Three bytes more are
    // refused with code 2 and empty data, while the request made after that one is answered as
    // usual.
    EXPECT_EQ(Run("check(0, answers[1][1]) check(all, answers[1][2])\n"
                  "check(0, answers[2][1]) check(#big, #answers[2][2]) check(big, answers[2][2])\n"
                  "check(2, answers[3][1]) check('', answers[3][2])\n"
                  "check(0, answers[4][1]) check(all, answers[4][2])"),
              "");
    EXPECT_FALSE(peer.DecodeFailed());
    // Frees the tag for the next Start. The close may turn up in the next round's events, which
    // does no harm because has looks at the whole list.
    ASSERT_EQ(Run("IO.Launcher.Stop('game')"), "");
  }

  // The server's code and bytes, within one pass of 0.2 s of game time
  // (6 frames of 1/30 s) once the result is queued.
  ASSERT_EQ(Run("events = {} IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::FixedError, 77);
  UiLoop* ui = UiLoop::Ins();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(UntilNative([&] { return ui->Pending() == 0; }));  // nothing else waits: the next action is the result
  ASSERT_EQ(Run("answer = nil IO.Launcher.Request('game', 'abc', function(err, data) answer = err .. '[' .. data .. ']' end)"),
            "");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ui->Pending() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GT(ui->Pending(), 0u);
  int framesTaken = 0;
  // Run gives an empty string as long as the assertion holds, so the loop ends after the frame
  // that delivered the answer, or after ten.
  while (framesTaken < 10 && Run("assert(answer == nil)").empty()) {
    frames.Frame();
    ++framesTaken;
  }
  EXPECT_LE(framesTaken, 7);  // one interval, give or take a frame
  EXPECT_EQ(Run("check('77[]', answer)"), "");
}

TEST_F(LauncherTest, UnknownTagLogsAndCallsNothing) {
  ASSERT_EQ(Run("called = false\n"
                "IO.Launcher.Request('nowhere', 'x', function() called = true end)\n"
                "IO.Launcher.Lag('nowhere', function() called = true end)\n"
                "IO.Launcher.Push('nowhere', 'x') IO.Launcher.Sub('nowhere', 's')\n"
                "IO.Launcher.Reconnect('nowhere') IO.Launcher.Stop('nowhere')"),
            "");
  for (int i = 0; i < 10; ++i) frames.Frame();
  EXPECT_EQ(Run("check(false, called)"), "");
  // One line for each of the six calls above.
  EXPECT_EQ(log.Count("No TcpClient Tag nowhere"), 6);
  // Nothing else may have been logged either.
  for (const auto& line : log.texts()) EXPECT_NE(line.find("No TcpClient Tag nowhere"), std::string::npos) << line;
}

// The peer answers nothing by itself here, so the test decides the bytes and their order. The
// answer is added to events as well, which puts pushes and response into one sequence.
TEST_F(LauncherTest, EventsInOrderAndAPushBeforeAResponseComesFirst) {
  ProtocolPeer peer;
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  ASSERT_EQ(Run("IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  ASSERT_EQ(Run("IO.Launcher.Request('game', 'q', function(err, data) events[#events + 1] = 'answer ' .. err .. ' ' .. data end)\n"
                "IO.Launcher.Push('game', 'p') IO.Launcher.Sub('game', 'room')"),
            "");
  // The Sub was sent last and starts with byte 5; once it is in, the request and the push have
  // arrived too.
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return peer.Count(5) == 1; }));
  // Two pushes, then the response, in one write.
  PeerBytes stream = PeerCodec::Encode(PeerBytes{0, 'a'});
  // A message's first byte gives its kind: 0 a push, 1 a request, 2 a response, 5 a Sub. In a
  // response two bytes of request number and two of code follow, low byte first, then the data: 2,
  // 1 0, 0 0, 'r' answers request 1 with code 0.
  for (const PeerBytes& m : {PeerBytes{0, 'b'}, PeerBytes{2, 1, 0, 0, 0, 'r'}}) {
    PeerBytes f = PeerCodec::Encode(m);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  peer.SendRaw(stream);
  ASSERT_TRUE(Until("#events == 4"));
  EXPECT_EQ(Run("check('OnOpen 0', events[1]) check('OnPush 0 a', events[2])\n"
                "check('OnPush 0 b', events[3]) check('answer 0 r', events[4])"),
            "");
  auto messages = peer.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].raw, (PeerBytes{0, 'p'}));
  EXPECT_EQ(messages[2].raw, (PeerBytes{5, 'r', 'o', 'o', 'm'}));
  // The server's requests get no answer.
  peer.SendRaw(PeerCodec::Encode(PeerBytes{1, 9, 0, 'z'}));
  EXPECT_TRUE(UntilNative([&] { return log.Count("Client shouldn't handle request!") == 1; }));
  // No message of kind 2 came from the client, so it did not respond.
  EXPECT_EQ(peer.Count(2), 0);
}

// Answers that arrive in one read reach the script together; a callback that
// raises is logged, and the answers after it still arrive, in order.
TEST_F(LauncherTest, ACallbackThatFailsLosesNoLaterAnswer) {
  ProtocolPeer peer;
  peer.SetRequestPolicy(ProtocolPeer::RequestPolicy::Never);
  ASSERT_EQ(Run("IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  // The first callback stores its data before it raises, so its entry is there although the call
  // fails.
  ASSERT_EQ(Run("answers = {}\n"
                "IO.Launcher.Request('game', 'a', function(err, data) answers[#answers + 1] = data error('boom') end)\n"
                "for _, q in ipairs({'b', 'c'}) do\n"
                "  IO.Launcher.Request('game', q, function(err, data) answers[#answers + 1] = err .. data end)\n"
                "end"),
            "");
  // All three requests must be out before the answers are written, since the answers name them by
  // number.
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return peer.Count(1) == 3; }));
  PeerBytes stream;
  // Numbers 1 to 3 belong to a, b and c in the order of the calls. The last answer carries code 7,
  // which gives '7z'.
  for (const PeerBytes& m : {PeerBytes{2, 1, 0, 0, 0, 'x'}, PeerBytes{2, 2, 0, 0, 0, 'y'}, PeerBytes{2, 3, 0, 7, 0, 'z'}}) {
    PeerBytes f = PeerCodec::Encode(m);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  peer.SendRaw(stream);
  ASSERT_TRUE(Until("#answers == 3"));
  EXPECT_EQ(Run("check('x', answers[1]) check('0y', answers[2]) check('7z', answers[3])"), "");
  EXPECT_EQ(log.Count("boom"), 1);
}

// What a result's callback asks for leaves once the results have run, in
// call order: a new request is answered, and a StopAll ends the loop from
// there.
TEST_F(LauncherTest, CallbacksRequestAgainAndStopAll) {
  ProtocolPeer peer;
  ASSERT_EQ(Run("IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  // third is not checked: the answer to c may come before or after the StopAll that b's callback
  // makes.
  ASSERT_EQ(Run("IO.Launcher.Request('game', 'a', function(err, data)\n"
                "  first = data\n"
                "  IO.Launcher.Push('game', 'p')\n"
                "  IO.Launcher.Request('game', 'b', function(err, data) second = data IO.Launcher.StopAll() end)\n"
                "  IO.Launcher.Request('game', 'c', function(err, data) third = data end)\n"
                "  IO.Launcher.Push('game', 'q')\n"
                "end)"),
            "");
  ASSERT_TRUE(Until("second ~= nil"));
  EXPECT_EQ(Run("check('a', first) check('b', second)"), "");
  EXPECT_FALSE(loop->Running());
  EXPECT_FALSE(Launcher::Has("game"));
  // On the wire: pattern first, data last.
  EXPECT_TRUE(ProtocolPeer::WaitFor([&] { return peer.Messages().size() >= 5; }));
  auto messages = peer.Messages();
  ASSERT_EQ(messages.size(), 5u);
  // First and last byte of each message. The calls made inside the callback must reach the wire in
  // the order they were written, pushes and requests mixed.
  const std::pair<std::uint8_t, std::uint8_t> sent[] = {{1, 'a'}, {0, 'p'}, {1, 'b'}, {1, 'c'}, {0, 'q'}};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(messages[i].raw.empty());
    EXPECT_EQ(messages[i].raw.front(), sent[i].first);
    EXPECT_EQ(messages[i].raw.back(), sent[i].second);
  }
}

TEST_F(LauncherTest, ServerCloseAndResetEachReconnectAndTheNextRequestIsAnswered) {
  ProtocolPeer peer;
  ASSERT_EQ(Run("IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  int opens = 1;
  for (const char* end : {"ClosedByRemotePeer", "ReadError"}) {
    SCOPED_TRACE(end);
    // The client can report OnOpen before the peer has accepted, and the peer can only close a
    // connection it has taken.
    ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return peer.Accepts() == opens; }));
    if (std::string(end) == "ReadError") {
      peer.CloseRst();
    } else {
      peer.CloseFin();
    }
    ASSERT_TRUE(Until(std::string("has('OnClose ") + end + "')"));
    ++opens;
    // Counts the opens, because has would already be satisfied by the first one.
    ASSERT_TRUE(Until("(function() local n = 0 for _, e in ipairs(events) do if e == 'OnOpen 0' then n = n + 1 end end "
                      "return n == " + std::to_string(opens) + " end)()"));
    // reply is cleared first, or the 'again' of the round before would pass for this one.
    ASSERT_EQ(Run("reply = nil IO.Launcher.Request('game', 'again', function(err, data) reply = data end)"), "");
    ASSERT_TRUE(Until("reply == 'again'"));
  }
  // Stop: the close still reaches the trigger; the tag is gone.
  ASSERT_EQ(Run("IO.Launcher.Stop('game')"), "");
  ASSERT_TRUE(Until("has('OnClose Stop')"));
  log.Clear();
  ASSERT_EQ(Run("IO.Launcher.Push('game', 'x')"), "");
  EXPECT_EQ(log.Count("No TcpClient Tag game"), 1);
}

TEST_F(LauncherTest, StopAllEndsTheLoopForGood) {
  ProtocolPeer peer;
  ASSERT_EQ(Run("IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  ASSERT_TRUE(Until("has('OnOpen 0')"));
  ASSERT_EQ(Run("IO.Launcher.StopAll()"), "");
  // The loop's thread has ended by the time StopAll returns.
  EXPECT_TRUE(loop->Stopped());
  EXPECT_FALSE(loop->Running());
  // Later starts make clients whose jobs never run.
  ASSERT_EQ(Run("called = false IO.Launcher.Start('again', args('" + Connection(peer) + "'), trigger)\n"
                "IO.Launcher.Request('again', 'x', function() called = true end)"),
            "");
  // Frames, a pause, then frames again: a job that did run would have time to finish, and its
  // result a whole dispatch interval to arrive.
  for (int i = 0; i < 10; ++i) frames.Frame();
  std::this_thread::sleep_for(20ms);
  for (int i = 0; i < 10; ++i) frames.Frame();
  EXPECT_EQ(Run("check(false, called)"), "");
  // Only the first client ever connected.
  EXPECT_EQ(peer.Accepts(), 1);
}

TEST_F(LauncherTest, WithoutUiLoopResultsAreDroppedWithALine) {
  ProtocolPeer peer;
  // Clearing go also keeps TearDown from destroying the object a second time.
  ASSERT_EQ(Run("Engine.Object.DestroyImmediate(go) go = nil"), "");
  EXPECT_FALSE(UiLoop::Active());
  ASSERT_EQ(Run("called = false IO.Launcher.Start('game', args('" + Connection(peer) + "'), trigger)"), "");
  // Waits without frames: the line is written where the result is dropped, not in a UiLoop pass.
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return log.Count("UiLoop is not active, OnOpen dropped") == 1; }));
  ASSERT_EQ(Run("IO.Launcher.Request('game', 'x', function() called = true end)"), "");
  ASSERT_TRUE(ProtocolPeer::WaitFor([&] { return log.Count("UiLoop is not active, a request result dropped") == 1; }));
  // A dropped result does not end the loop.
  EXPECT_TRUE(loop->Running());
  EXPECT_EQ(Run("check(false, called)"), "");
}

}  // namespace
}  // namespace hestrel::io
