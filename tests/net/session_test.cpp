/*
 * Runs a Session against a fake wire and a manual clock, checking the exact bytes it sends, the
 * messages it hands to its dispatcher and the results its callbacks get. Frame and Message encode
 * the peer's side independently of the session's own framing, and Deliver feeds those bytes in
 * chunks through the pending receive. Callbacks and close events are mostly posted, so a test has
 * to pump the loop with RunPending before it looks at them. Table-driven tests build a fresh
 * session for each case on the fixture's loop. The last tests of the send path also cover the pool
 * of send contexts that sessions share.
 */
#include "net/session.h"

#include <gtest/gtest.h>

#include <functional>

#include "net/loop.h"
#include "net_fakes.h"

namespace kesh {
namespace {

using test::Hex;
using test::Unhex;

// The test's own encoder: one frame of a slice with a countdown.
Bytes Frame(std::uint8_t countdown, std::span<const std::uint8_t> slice) {
  Bytes out;
  // The length field is little-endian and counts the countdown byte as well as the slice: the
  // slice 00 01 with countdown 2 becomes 03 00 02 00 01.
  const std::size_t length = slice.size() + 1;
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(countdown);
  out.insert(out.end(), slice.begin(), slice.end());
  return out;
}

// A whole message as frames of at most 4095 bytes.
Bytes Message(const Bytes& message) {
  Bytes out;
  // Rounds up: 4095 bytes make one frame and 4096 make two. An empty message makes no frame at
  // all. The countdown is cast to one byte below, so a message must stay within 255 slices.
  const std::size_t n = (message.size() + 4094) / 4095;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t from = i * 4095;
    std::size_t to = std::min(message.size(), from + 4095);
    // The countdown runs from n down to 1, and 1 marks the last slice: 10000 bytes go out with 3,
    // 2, 1.
    Bytes f = Frame(static_cast<std::uint8_t>(n - i), std::span(message).subspan(from, to - from));
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// A push message is the pattern byte 0 and then n payload bytes, so it is n + 1 bytes long: n =
// 4094 fills one frame exactly, and n = 4095 spills a single byte into a second. The payload
// varies with position and seed, so that lost or swapped slices show up in a comparison.
Bytes PushOf(std::size_t n, std::uint8_t seed) {
  Bytes m{0};
  for (std::size_t i = 0; i < n; ++i) m.push_back(static_cast<std::uint8_t>(seed + i * 13));
  return m;
}

// The constructor body creates and starts the session after every member exists, so log is already
// in place when the session opens. Members go in reverse order, so the session pointer is released
// before the dispatcher, wire, loop and clock it was built on.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest()
      : clock(std::make_shared<ManualClock>(1000)),
        loop(clock),
        wire(std::make_shared<test::FakeWire>()),
        dispatcher(std::make_shared<test::RecordingDispatcher>()) {
    session = Session::Create(std::make_unique<test::FakeTransport>(wire), 0, dispatcher, loop);
    session->Start();
  }
  // Runs after the test body has returned and its locals are gone. A test whose callbacks capture
  // locals and may still be pending must therefore close the session and pump the loop itself; the
  // close here then answers nothing a second time.
  ~SessionTest() override {
    session->Close(SessionCloseReason::Stop);
    loop.RunPending();
  }

  // Feeds the stream, chunk sizes chosen by next(offset); a chunk is cut
  // short when the receive offers less. Pumps the loop after each receive.
  // The receives complete on the loop thread (as a real socket's do) when
  // feedOnLoop is set, else on the test's thread.
  void Deliver(const Bytes& stream, const std::function<std::size_t(std::size_t)>& next) {
    std::size_t at = 0;
    while (at < stream.size()) {
      // Clamped to at least one byte, so a chooser that returns 0 cannot stall the loop, and to
      // what is left of the stream.
      std::size_t want = std::max<std::size_t>(1, std::min(next(at), stream.size() - at));
      std::size_t n = 0;
      if (feedOnLoop) {
        // The job captures n, at and want by reference, which holds because RunPending below runs
        // it within the same iteration.
        loop.Enqueue([&] { n = wire->Feed(std::span(stream).subspan(at, want)); });
      } else {
        n = wire->Feed(std::span(stream).subspan(at, want));
      }
      // The session posts its next receive from the loop. Without this pump the following Feed
      // would find no receive, return 0 and end the delivery early.
      loop.RunPending();
      // The rest of the stream is then dropped without a failure, so callers check the outcome
      // themselves.
      if (n == 0) break;  // no receive pending: the session closed
      at += n;
    }
  }
  void Deliver(const Bytes& stream) {
    Deliver(stream, [](std::size_t) { return std::size_t(1) << 20; });
  }

  // Time stands still unless a test advances it, so lags and elapsed times can be compared
  // exactly.
  std::shared_ptr<ManualClock> clock;
  Loop loop;
  // What Deliver feeds. Tests that build their own session swap its wire in here for the length of
  // the call.
  std::shared_ptr<test::FakeWire> wire;
  std::shared_ptr<test::RecordingDispatcher> dispatcher;
  SessionPtr session;
  test::ScopedLog log;
  bool feedOnLoop = false;
};

// The open event is there without pumping the loop, so Start delivers it directly.
TEST_F(SessionTest, StartOpensAndPostsOneReceive) {
  EXPECT_EQ(dispatcher->Events(), std::vector<std::string>{"open"});
  EXPECT_EQ(wire->receivesPosted, 1);
  EXPECT_EQ(wire->Offered(), 4096u);
  EXPECT_EQ(session->Name(), "Session:0");
}

// After the length and the countdown 01 comes the pattern: 0 push, 1 request, 2 response, 3 ping,
// 5 subscription. Request and response serials take two little-endian bytes, a ping's takes one,
// and both count from 1. Response takes the error first but writes the serial first: (6, 7)
// becomes 07 00 06 00.
TEST_F(SessionTest, SendersWriteGoldenBytes) {
  session->Push({});
  EXPECT_EQ(wire->SentHex(), "02 00 01 00");
  wire->ClearSent();
  session->Push(Unhex("68 69"));
  EXPECT_EQ(wire->SentHex(), "04 00 01 00 68 69");
  wire->ClearSent();
  session->Request(Unhex("41 42"), nullptr);
  EXPECT_EQ(wire->SentHex(), "06 00 01 01 01 00 41 42");
  wire->ClearSent();
  session->Response(6, 7, {});
  EXPECT_EQ(wire->SentHex(), "06 00 01 02 07 00 06 00");
  wire->ClearSent();
  session->Sub("room");
  EXPECT_EQ(wire->SentHex(), "06 00 01 05 72 6F 6F 6D");
  wire->ClearSent();
  // Each UTF-16 unit outside ASCII is sent as 3F, a question mark: one for the é and two for the
  // emoji, so the text takes five bytes.
  session->Sub("r\xC3\xA9\xF0\x9F\x98\x80!");  // é, an emoji (two UTF-16 units)
  EXPECT_EQ(wire->SentHex(), "07 00 01 05 72 3F 3F 3F 21");
  wire->ClearSent();
  session->Ping(nullptr);
  EXPECT_EQ(wire->SentHex(), "03 00 01 03 01");
}

TEST_F(SessionTest, LongMessageGoesOutAsOneSendOfAllItsFrames) {
  // With its pattern byte the message is 10000 bytes, cut into slices of 4095, 4095 and 1810.
  // Three bytes of header on each give 4098 + 4098 + 1813 = 10009. The third frame starts at 8196
  // with length 1811, which is 13 07, and countdown 1.
  session->Push(Bytes(9999, 5));
  ASSERT_EQ(wire->sends.size(), 1u);
  EXPECT_EQ(wire->sends[0].size(), 10009u);
  EXPECT_EQ(Hex(std::span(wire->sends[0]).subspan(8196, 3)), "13 07 01");
}

TEST_F(SessionTest, MessageOfMoreThan255SlicesIsRefused) {
  std::vector<std::uint16_t> errs;
  // The pattern and the serial add three bytes to 255 * 4095 = 1044225, giving 1044228 and a 256th
  // slice, more than a one-byte countdown can number. The callback gets its error before Request
  // returns, and the session stays open.
  session->Request(Bytes(255 * 4095, 1), [&](const Result& r) { errs.push_back(r.Err); });
  EXPECT_EQ(errs, std::vector<std::uint16_t>{2});
  EXPECT_TRUE(wire->sent.empty());
  EXPECT_TRUE(log->HasPrefix("[Error] Message of 1044228 bytes needs more than 255 slices"));
  EXPECT_FALSE(session->Closed());
  // The refused request is forgotten: a response for its serial is unknown.
  Deliver(Message(Unhex("02 01 00 00 00")));
  EXPECT_EQ(errs.size(), 1u);
  EXPECT_TRUE(log->Has("[Warn] 1 not exist in request pool"));
  // The largest message that fits still goes.
  bool sent = false;
  // One byte less than 255 full slices leaves room for the push pattern, so the message fills them
  // exactly.
  session->Push(Bytes(255 * 4095 - 1, 2), [&](bool ok) { sent = ok; });
  loop.RunPending();
  EXPECT_TRUE(sent);
}

TEST_F(SessionTest, AnyChunkingOfTheStreamGivesTheSameMessages) {
  // Pushes of many sizes, a response of three slices between them, a pong
  // and a one-slice response at the end.
  const std::vector<std::size_t> sizes = {0, 1, 4094, 4095, 4096, 10000, 3, 8190, 2};
  Bytes stream;
  std::vector<Bytes> expected;
  auto add = [&](const Bytes& m) {
    Bytes f = Message(m);
    stream.insert(stream.end(), f.begin(), f.end());
  };
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Bytes m = PushOf(sizes[i], static_cast<std::uint8_t>(i));
    expected.emplace_back(m.begin() + 1, m.end());
    add(m);
    if (i == 4) {
      // Serial 1 with error 5. The resize keeps these five bytes and pads to 9000, so 8995 bytes
      // of data reach the callback.
      Bytes response = Unhex("02 01 00 05 00");
      response.resize(9000, 0x77);
      add(response);
    }
  }
  add(Unhex("04 01"));
  add(Unhex("02 02 00 00 00 2A"));
  struct Chunking {
    const char* name;
    std::function<std::size_t(std::size_t)> next;
  };
  // Frame starts, to split each length field between its two bytes.
  std::vector<std::size_t> splits;
  // Walks the stream frame by frame. The offset at + 1 lies between the two length bytes, and the
  // next frame starts after those two bytes and the length they give.
  for (std::size_t at = 0; at < stream.size();) {
    splits.push_back(at + 1);
    at += 2 + (stream[at] | (stream[at + 1] << 8));
  }
  const std::vector<Chunking> chunkings = {
      {"byte by byte", [](std::size_t) { return 1; }},
      {"whole stream offered", [](std::size_t) { return std::size_t(1) << 20; }},
      {"split length fields",
       [&](std::size_t at) {
         // The first split strictly after the current offset, so the chunk ends with one byte of a
         // length field delivered and is never empty. After the last split the rest goes in one
         // piece.
         auto it = std::upper_bound(splits.begin(), splits.end(), at);
         return it == splits.end() ? std::size_t(1) << 20 : *it - at;
       }},
      // 3277 leaves 819 free: the ring is compacted with a byte of a length
      // field or body left over almost every time.
      {"near-full ring", [](std::size_t) { return 3277; }},
      {"odd sizes", [](std::size_t at) { return 1 + (at * 7919) % 5000; }},
  };
  for (const bool onLoop : {false, true})
  for (const Chunking& c : chunkings) {
    SCOPED_TRACE(testing::Message() << c.name << (onLoop ? ", on the loop" : ", off the loop"));
    feedOnLoop = onLoop;
    auto d = std::make_shared<test::RecordingDispatcher>();
    auto w = std::make_shared<test::FakeWire>();
    auto s = Session::Create(std::make_unique<test::FakeTransport>(w), 0, d, loop);
    s->Start();
    std::vector<std::string> answers;
    auto note = [&answers](const Result& r) {
      answers.push_back(std::to_string(r.Err) + " " + std::to_string(r.Data ? r.Data->size() : 0));
    };
    // These take request serials 1 and 2 and ping serial 1, the ones the prepared stream answers.
    // The answers must come in stream order: the three-slice response, the pong, then the short
    // response.
    s->Request(Unhex("01"), note);
    s->Request(Unhex("02"), note);
    s->Ping([&answers](std::int32_t lag) { answers.push_back("lag " + std::to_string(lag)); });
    // Deliver works on the fixture's wire, so this session's wire takes its place for the call and
    // is swapped back afterwards.
    std::swap(wire, w);
    Deliver(stream, c.next);
    std::swap(wire, w);
    EXPECT_EQ(d->pushes, expected);
    EXPECT_EQ(answers, (std::vector<std::string>{"5 8995", "lag 0", "0 1"}));
    // The ping raised the counter to 1 and its pong brought it back.
    EXPECT_EQ(s->KeepAliveCounter, 0);
    EXPECT_FALSE(s->Closed());
    s->Close(SessionCloseReason::Stop);
    loop.RunPending();
  }
}

TEST_F(SessionTest, ProtocolErrorsCloseWithTheirReason) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* reason;
    const char* logPrefix;
    std::size_t pushes = 0;  // dispatched before the fault
  };
  // Every frame says that another follows, and the count never falls. Repeated countdowns are
  // accepted, so what ends this stream is the cap on slices.
  Bytes unended;
  for (int i = 0; i < 256; ++i) {
    Bytes f = Frame(2, Unhex("00 01"));
    unended.insert(unended.end(), f.begin(), f.end());
  }
  // The bytes 01 10 read as 0x1001, which is 4097, one over the largest frame body. A push ahead
  // of the fault is still dispatched and one behind it is not. A frame of length 0 has no
  // countdown byte to read, so it fails as an exception in dispatch and closes with ReadError
  // instead of PackError. A null logPrefix leaves the log unchecked.
  const std::vector<Case> cases = {
      {"length 4097", Unhex("01 10 01"), "PackError",
       "[Warn] Processing buffer size : 4097 bytes,  bigger than 4096 bytes!"},
      {"a push, then length 4097, then a push", Unhex("02 00 01 00 01 10 01 02 00 01 00"), "PackError",
       "[Warn] Processing buffer size : 4097 bytes,  bigger than 4096 bytes!", 1},
      {"countdown 0", Unhex("02 00 00 00"), "PackError", nullptr},
      {"countdown 0 after a slice", Unhex("03 00 02 00 61 02 00 00 62"), "PackError", nullptr},
      {"length 0", Unhex("00 00"), "ReadError", "[Exception] Dispatch:Frame without countdown:std::out_of_range"},
      {"256 slices without an end", unended, "PackError", "[Warn] Message bigger than 255 slices, closing!"},
  };
  for (const bool onLoop : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (onLoop ? ", on the loop" : ", off the loop"));
    feedOnLoop = onLoop;
    log->Clear();
    auto d = std::make_shared<test::RecordingDispatcher>();
    auto w = std::make_shared<test::FakeWire>();
    auto s = Session::Create(std::make_unique<test::FakeTransport>(w), 0, d, loop);
    s->Start();
    std::swap(wire, w);
    Deliver(c.stream);
    std::swap(wire, w);
    loop.RunPending();
    EXPECT_TRUE(s->Closed());
    std::vector<std::string> events{"open"};
    events.insert(events.end(), c.pushes, "push ");
    events.push_back(std::string("close ") + c.reason);
    EXPECT_EQ(d->Events(), events);
    EXPECT_EQ(d->pushes.size(), c.pushes);
    EXPECT_EQ(w->closes, 1);
    if (c.logPrefix) {
      EXPECT_TRUE(log->HasPrefix(c.logPrefix)) << testing::PrintToString(log->Lines());
    }
  }
}

TEST_F(SessionTest, ShortOrFailingMessagesAreDroppedAndTheSessionGoesOn) {
  dispatcher->throwOnPush = true;
  Bytes stream;
  // A request without a serial, a response without its error field, a ping and a pong without
  // serials, and a complete push whose handler throws. Each must log one dispatch exception and
  // leave the messages behind it readable.
  for (const char* m : {"01", "02 01 00", "03", "04", "00 99"}) {
    Bytes f = Message(Unhex(m));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  Deliver(stream);
  EXPECT_FALSE(session->Closed());
  int dispatchErrors = 0;
  // The comparison is a prefix test, and its bool counts as 0 or 1 in the sum.
  for (const auto& l : log->Lines()) dispatchErrors += l.rfind("[Exception] Dispatch:", 0) == 0;
  EXPECT_EQ(dispatchErrors, 5);
  EXPECT_TRUE(log->Has("[Exception] Dispatch:Message too short for its pattern:std::out_of_range"));
  EXPECT_TRUE(log->Has("[Exception] Dispatch:push handler failed:std::runtime_error"));
  dispatcher->throwOnPush = false;
  Deliver(Message(Unhex("00 07")));
  EXPECT_EQ(dispatcher->pushes, std::vector<Bytes>{Bytes{7}});
}

// A subscription and two patterns the session does not know reach no handler, so the open event
// stays the only one, yet each restarts the time since the last response.
TEST_F(SessionTest, IgnoredPatternsStillCountAsLife) {
  clock->Advance(500);
  EXPECT_EQ(session->ElapsedSinceLastResponse(), 500);
  Deliver(Message(Unhex("07 01 02")));
  Deliver(Message(Unhex("05 61")));
  Deliver(Message(Unhex("C8")));
  EXPECT_EQ(session->ElapsedSinceLastResponse(), 0);
  EXPECT_EQ(dispatcher->Events().size(), 1u);
  EXPECT_FALSE(session->Closed());
}

TEST_F(SessionTest, RequestSerialsStartAtOneWrapToZeroAndSkipPendingOnes) {
  std::vector<std::uint16_t> immediate;
  auto record = [&](const Result& r) { immediate.push_back(r.Err); };
  session->Request(Unhex("AA"), record);
  EXPECT_EQ(wire->SentHex(), "05 00 01 01 01 00 AA");
  // Takes serials 2 to 65535 and leaves them all pending, so the next request wraps round to 0 and
  // the one after it meets serial 1, still unanswered.
  for (int i = 2; i <= 65535; ++i) session->Request(Unhex("AA"), record);
  wire->ClearSent();
  session->Request(Unhex("BB"), record);
  EXPECT_EQ(wire->SentHex(), "05 00 01 01 00 00 BB");  // serial 0
  EXPECT_TRUE(immediate.empty());
  wire->ClearSent();
  session->Request(Unhex("CC"), record);  // serial 1 still pending
  EXPECT_EQ(immediate, std::vector<std::uint16_t>{5});
  EXPECT_TRUE(wire->sent.empty());
  // Answer serial 2; the next request takes 3 (the skipped 1 stays used)...
  Deliver(Message(Unhex("02 02 00 00 00")));
  Deliver(Message(Unhex("02 03 00 00 00")));
  // The refused request used up serial 1, so this one gets 2, free again since its answer above.
  session->Request(Unhex("DD"), record);
  EXPECT_EQ(wire->SentHex(), "05 00 01 01 02 00 DD");
  // Every request still pending is answered at the close, in serial order.
  immediate.clear();
  session->Close(SessionCloseReason::Stop);
  loop.RunPending();
  // All 65536 serials were pending, two were answered and one was taken again: 65535 remain.
  EXPECT_EQ(immediate.size(), 65535u);
  EXPECT_TRUE(std::all_of(immediate.begin(), immediate.end(), [](std::uint16_t e) { return e == 2; }));
}

// Responses find their request by serial and not by order, so b is answered before a. Empty
// request data is refused on the spot with error 4 and a null Data, printed as none, while a
// response without a body carries Data that is present but empty. The error 4D 00 reads as 77.
TEST_F(SessionTest, ResponsesMatchTheirRequests) {
  std::vector<std::string> got;
  auto keep = [&](std::string tag) {
    return [&got, tag](const Result& r) {
      got.push_back(tag + " " + std::to_string(r.Err) + " " + (r.Data ? Hex(*r.Data) : "none"));
    };
  };
  session->Request(Unhex("01"), keep("a"));
  session->Request(Unhex("02"), keep("b"));
  session->Request({}, keep("empty"));
  EXPECT_EQ(wire->sends.size(), 2u);  // nothing sent for empty data
  Bytes stream = Message(Unhex("02 02 00 4D 00 4F 4B"));
  Bytes second = Message(Unhex("02 01 00 00 00"));
  stream.insert(stream.end(), second.begin(), second.end());
  Bytes unknown = Message(Unhex("02 07 00 00 00"));
  stream.insert(stream.end(), unknown.begin(), unknown.end());
  Deliver(stream);
  EXPECT_EQ(got, (std::vector<std::string>{"empty 4 none", "b 77 4F 4B", "a 0 "}));
  EXPECT_TRUE(log->Has("[Warn] 7 not exist in request pool"));
  EXPECT_EQ(session->PendingRequests(), 0u);
}

// Serials 1 to 4 are taken and 2 is answered early, so the close reports 1 and 4 with error 2.
// Serial 3 has no callback and is simply forgotten. Pings follow the requests and report the
// largest int32 as their lag.
TEST_F(SessionTest, CloseAnswersEveryPendingRequestAndPingOnceInSerialOrder) {
  std::vector<std::string> got;
  auto request = [&](const char* tag) {
    return [&got, tag](const Result& r) { got.push_back(std::string(tag) + " " + std::to_string(r.Err)); };
  };
  session->Request(Unhex("01"), request("a"));
  session->Request(Unhex("02"), request("b"));
  session->Request(Unhex("03"), nullptr);
  session->Request(Unhex("04"), request("d"));
  session->Ping([&](std::int32_t lag) { got.push_back("ping " + std::to_string(lag)); });
  session->Ping(nullptr);
  Deliver(Message(Unhex("02 02 00 00 00")));  // b is answered before the close
  session->Close(SessionCloseReason::Stop);
  EXPECT_EQ(got, std::vector<std::string>{"b 0"});  // the rest comes on the loop
  loop.RunPending();
  EXPECT_EQ(got, (std::vector<std::string>{"b 0", "a 2", "d 2", "ping 2147483647"}));
  EXPECT_EQ(dispatcher->Events(), (std::vector<std::string>{"open", "close Stop"}));
  EXPECT_EQ(session->PendingRequests(), 0u);
  EXPECT_EQ(session->PendingPings(), 0u);

  // A closed session refuses at once; a second close answers nothing again.
  got.clear();
  session->Request(Unhex("05"), request("e"));
  session->Ping([&](std::int32_t lag) { got.push_back("ping " + std::to_string(lag)); });
  EXPECT_EQ(got, (std::vector<std::string>{"e 2", "ping 2147483647"}));
  session->Close(SessionCloseReason::ReadError);
  loop.RunPending();
  EXPECT_EQ(got.size(), 2u);
  // The sum of both reasons is 1, so the second close adds no event of its own.
  EXPECT_EQ(dispatcher->Count("close Stop") + dispatcher->Count("close ReadError"), 1);
  // Closing cancelled the receive; its late completion changed nothing.
  EXPECT_FALSE(wire->HasReceive());
  EXPECT_EQ(session->UnderlineSocket(), nullptr);
}

// The callback issues a new request while the session is answering its pending ones. That request
// must be refused at once with error 2 and not join the pending set, where nothing would answer it
// any more.
TEST_F(SessionTest, HandlerCalledAtCloseMayCallTheSessionAgain) {
  std::vector<std::uint16_t> errs;
  session->Request(Unhex("01"), [&](const Result& r) {
    errs.push_back(r.Err);
    session->Request(Unhex("02"), [&](const Result& again) { errs.push_back(again.Err); });
  });
  session->Close(SessionCloseReason::Stop);
  loop.RunPending();
  EXPECT_EQ(errs, (std::vector<std::uint16_t>{2, 2}));
  EXPECT_EQ(session->PendingRequests(), 0u);
}

// RunPending returns the number of jobs it ran. A dispatcher that saw no open gets no close
// either.
TEST(SessionCloseTest, NeverStartedSessionPostsNoClose) {
  Loop loop(std::make_shared<ManualClock>());
  auto dispatcher = std::make_shared<test::RecordingDispatcher>();
  auto s = Session::Create(std::make_unique<test::FakeTransport>(std::make_shared<test::FakeWire>()), 0,
                           dispatcher, loop);
  s->Close(SessionCloseReason::Stop);
  EXPECT_EQ(loop.RunPending(), 0);
  EXPECT_TRUE(dispatcher->Events().empty());
}

TEST_F(SessionTest, SendFailuresReportAndCloseWithWriteError) {
  // errs holds what the callback got before the test closes the session itself. A null close means
  // that the send failure leaves the session open.
  struct Case {
    test::FakeWire::SendMode mode;
    bool later;
    std::vector<std::uint16_t> errs;
    const char* close;
    const char* logLine;
  };
  const std::vector<Case> cases = {
      {test::FakeWire::SendMode::FailAtOnce, false, {2}, "close WriteError", "[Warn] ConnectionReset"},
      {test::FakeWire::SendMode::Defer, true, {2}, "close WriteError", "[Warn] ConnectionReset"},
      // Its send never started; the close answers the request.
      {test::FakeWire::SendMode::Throw, false, {2}, "close WriteError", "[Exception] Send:send refused:std::runtime_error"},
      // The request stays pending and is answered when the session closes.
      {test::FakeWire::SendMode::Disposed, false, {}, nullptr, "[Warn] Socket already closed! detail : Session.Send"},
  };
  for (const Case& c : cases) {
    log->Clear();
    auto d = std::make_shared<test::RecordingDispatcher>();
    auto w = std::make_shared<test::FakeWire>();
    auto s = Session::Create(std::make_unique<test::FakeTransport>(w), 0, d, loop);
    s->Start();
    w->mode = c.mode;
    std::vector<std::uint16_t> errs;
    s->Request(Unhex("01"), [&](const Result& r) { errs.push_back(r.Err); });
    // The failure arrives after Request has returned, as from an asynchronous send.
    if (c.later) w->FinishDeferred(SocketError::ConnectionReset);
    loop.RunPending();
    EXPECT_EQ(errs, c.errs);
    EXPECT_TRUE(log->Has(c.logLine)) << testing::PrintToString(log->Lines());
    if (c.close) {
      EXPECT_EQ(d->Events(), (std::vector<std::string>{"open", c.close}));
    } else {
      EXPECT_EQ(d->Events(), std::vector<std::string>{"open"});
    }
    // Must come while errs is still in scope, since a pending callback writes to it. In the
    // Disposed case this close is what answers the request.
    s->Close(SessionCloseReason::Stop);
    loop.RunPending();
    if (!c.close) {
      EXPECT_EQ(errs, std::vector<std::uint16_t>{2});
    }
  }
}

// The response takes serial 1 out of the pending set, so the failure that follows finds nobody to
// tell. It still closes the session.
TEST_F(SessionTest, ResponseBeforeALateSendFailureIsTheOnlyResult) {
  wire->mode = test::FakeWire::SendMode::Defer;
  std::vector<std::uint16_t> errs;
  session->Request(Unhex("01"), [&](const Result& r) { errs.push_back(r.Err); });
  Deliver(Message(Unhex("02 01 00 00 00")));
  wire->FinishDeferred(SocketError::ConnectionReset);
  loop.RunPending();
  EXPECT_EQ(errs, std::vector<std::uint16_t>{0});
  EXPECT_EQ(dispatcher->Events(), (std::vector<std::string>{"open", "close WriteError"}));
}

TEST_F(SessionTest, DeferredSendCompletesOnTheLoop) {
  wire->mode = test::FakeWire::SendMode::Defer;
  int done = 0;
  // A failure adds 100 and a success 1, so a final 1 means exactly one call, and a successful one.
  session->Push(Unhex("01"), [&](bool ok) { done += ok ? 1 : 100; });
  wire->FinishDeferred(SocketError::Success);
  EXPECT_EQ(done, 0);  // posted, not run on the completion thread
  loop.RunPending();
  EXPECT_EQ(done, 1);
}

// Holds every send open until told, and keeps none of the bytes.
class HoldingTransport : public ITransport {
 public:
  // Drops the handler, so a session on this transport gets no data.
  void Receive(std::span<std::uint8_t>, ReceiveHandler) override {}
  bool Send(std::span<const std::uint8_t>, SendHandler done) override {
    held.push_back(std::move(done));
    // The send counts as started, and its completion comes when the test calls the held handler.
    return true;
  }
  void Close() override {}
  std::vector<SendHandler> held;
};

TEST(SendContextPoolTest, LargeSendsLeaveNoLargeBuffersInThePool) {
  Loop loop(std::make_shared<ManualClock>());
  auto transport = std::make_unique<HoldingTransport>();
  // The session owns the transport, so this pointer is used only before the session is closed.
  HoldingTransport* holding = transport.get();
  auto s = Session::Create(std::move(transport), 0, std::make_shared<test::RecordingDispatcher>(), loop);
  s->Start();
  const Bytes megabyte(1000 * 1000, 0x5A);
  int done = 0;
  // All 200 sends are open together, so no context can be reused between them, and more come back
  // than the pool keeps. Each message is 1000001 bytes, or 245 slices, which is within the cap.
  for (int i = 0; i < 200; ++i) s->Push(megabyte, [&](bool ok) { done += ok; });
  for (auto& finish : holding->held) finish(SocketError::Success);
  holding->held.clear();
  loop.RunPending();
  EXPECT_EQ(done, 200);
  auto& pool = SocketAsyncEventArgsPool::Ins();
  EXPECT_EQ(pool.Count(), SocketAsyncEventArgsPool::MaxKept);
  EXPECT_LE(pool.HeldBytes(), SocketAsyncEventArgsPool::MaxKept * SocketAsyncEventArgsPool::MaxKeptCapacity);
  // Small messages still reuse their buffers.
  s->Push(Bytes(100, 1));
  holding->held.back()(SocketError::Success);
  holding->held.clear();
  loop.RunPending();
  EXPECT_GT(pool.HeldBytes(), 0u);
  s->Close(SessionCloseReason::Stop);
  loop.RunPending();
}

TEST(SendContextPoolTest, KeepsAtMost128) {
  SocketAsyncEventArgsPool pool;
  std::vector<std::unique_ptr<SendContext>> taken;
  for (int i = 0; i < 200; ++i) taken.push_back(pool.Pop());
  // Fills in the first context so that clearing can be seen. It is returned first, while the pool
  // still has room, so it is among the 128 kept.
  taken[0]->Buffer.assign(10, 1);
  taken[0]->UserToken = [](bool) {};
  SendContext* first = taken[0].get();
  for (auto& c : taken) pool.Push(std::move(c));
  EXPECT_EQ(pool.Count(), 128u);
  // Returned contexts come back cleared.
  std::unique_ptr<SendContext> again;
  while (auto c = pool.Pop()) {
    if (c.get() == first) {
      again = std::move(c);
      break;
    }
    // Pop on an empty pool makes a new context instead of returning null, as the 200 taken above
    // show, so the loop has to stop on the count.
    if (pool.Count() == 0) break;
  }
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Buffer.empty());
  EXPECT_FALSE(again->UserToken);
}

TEST_F(SessionTest, PingLagCounterAndPong) {
  std::vector<std::int32_t> lags;
  session->Ping([&](std::int32_t lag) { lags.push_back(lag); });
  session->Ping(nullptr);
  EXPECT_EQ(session->KeepAliveCounter, 2);
  clock->Advance(37);
  // Only the pong for serial 1 finds a callback, which gets the 37 ms the clock moved since its
  // ping. The serials 63 and 64 below were never sent. The second ping therefore stays pending
  // even with the counter back at 0.
  Deliver(Message(Unhex("04 01")));
  EXPECT_EQ(lags, std::vector<std::int32_t>{37});
  EXPECT_EQ(session->KeepAliveCounter, 1);
  Deliver(Message(Unhex("04 63")));  // unknown serial still lowers the counter
  EXPECT_EQ(session->KeepAliveCounter, 0);
  Deliver(Message(Unhex("04 64")));  // but never below zero
  EXPECT_EQ(session->KeepAliveCounter, 0);
  EXPECT_EQ(session->PendingPings(), 1u);
  wire->ClearSent();
  Deliver(Message(Unhex("03 2A")));
  // The peer's ping is answered with pattern 4 and the peer's own serial.
  EXPECT_EQ(wire->SentHex(), "03 00 01 04 2A");
  session->Close(SessionCloseReason::Stop);
  loop.RunPending();
  EXPECT_EQ(lags, std::vector<std::int32_t>{37});  // its pong came: nothing more
}

TEST_F(SessionTest, PingWithAllSerialsPendingIsDroppedSilently) {
  int calls = 0;
  // A ping's serial is one byte, so 256 pings use up every value. One more is not sent, not
  // counted and not called back, unlike a request, which gets error 5 when its serial is taken.
  for (int i = 0; i < 256; ++i) session->Ping([&](std::int32_t) { ++calls; });
  EXPECT_EQ(session->KeepAliveCounter, 256);
  EXPECT_EQ(wire->sends.size(), 256u);
  session->Ping([&](std::int32_t) { ++calls; });
  EXPECT_EQ(session->KeepAliveCounter, 256);
  EXPECT_EQ(wire->sends.size(), 256u);
  EXPECT_EQ(calls, 0);
  session->Close(SessionCloseReason::Stop);
  loop.RunPending();
  EXPECT_EQ(calls, 256);  // the dropped one was never stored
}

TEST_F(SessionTest, FailedPingReportsMaxLagAndFreesItsSerial) {
  wire->mode = test::FakeWire::SendMode::FailAtOnce;
  std::vector<std::int32_t> lags;
  session->Ping([&](std::int32_t lag) { lags.push_back(lag); });
  loop.RunPending();
  // A single entry: the failed send reports the ping once, and nothing may report it again.
  EXPECT_EQ(lags, std::vector<std::int32_t>{2147483647});
  EXPECT_EQ(session->PendingPings(), 0u);
}

TEST_F(SessionTest, PeerRequestsAreAnswered) {
  Deliver(Message(Unhex("01 09 00 68 69")));
  // The response repeats the peer's serial 9, carries error 0 and returns the recording
  // dispatcher's data. When the handler throws, the peer gets error 1 without data and the session
  // stays open.
  EXPECT_EQ(wire->SentHex(), "08 00 01 02 09 00 00 00 68 69");
  wire->ClearSent();
  dispatcher->throwOnRequest = true;
  Deliver(Message(Unhex("01 0A 00 68")));
  EXPECT_EQ(wire->SentHex(), "06 00 01 02 0A 00 01 00");
  EXPECT_TRUE(log->Has("[Exception] Pattern.Request:request handler failed:std::runtime_error"));
  EXPECT_FALSE(session->Closed());
}

TEST(SessionDefaultDispatcherTest, AnswersSixAndWarns) {
  test::ScopedLog log;
  Loop loop(std::make_shared<ManualClock>());
  auto wire = std::make_shared<test::FakeWire>();
  // With a null dispatcher the session falls back to a default one, which answers each request
  // with error 6 so that the peer is not left waiting.
  auto s = Session::Create(std::make_unique<test::FakeTransport>(wire), 0, nullptr, loop);
  s->Start();
  Bytes m = Message(Unhex("01 07 00 41"));
  wire->Feed(m);
  loop.RunPending();
  EXPECT_EQ(wire->SentHex(), "06 00 01 02 07 00 06 00");
  EXPECT_TRUE(log->Has("[Warn] You should override OnOpen."));
  EXPECT_TRUE(log->Has("[Warn] You should override OnRequest."));
  s->Close(SessionCloseReason::Stop);
  loop.RunPending();
  EXPECT_TRUE(log->Has("[Warn] You should override OnClose."));
}

TEST_F(SessionTest, ReceiveErrorsAndEndOfStream) {
  wire->Complete(SocketError::ConnectionReset);
  loop.RunPending();
  EXPECT_EQ(dispatcher->Events(), (std::vector<std::string>{"open", "close ReadError"}));
  auto d = std::make_shared<test::RecordingDispatcher>();
  auto w = std::make_shared<test::FakeWire>();
  auto s = Session::Create(std::make_unique<test::FakeTransport>(w), 0, d, loop);
  s->Start();
  // A successful receive of zero bytes is the end of the stream and counts as the peer closing,
  // while a receive that fails closes with ReadError.
  w->Complete(SocketError::Success, 0);
  loop.RunPending();
  EXPECT_EQ(d->Events(), (std::vector<std::string>{"open", "close ClosedByRemotePeer"}));
  s->Close(SessionCloseReason::Stop);
}

// Feed completes the receive on the test's thread, outside the loop. The next receive is posted
// after the dispatch job has run, so no new bytes are taken in while the last ones wait.
TEST_F(SessionTest, NextReceiveWaitsForTheDispatchJob) {
  wire->Feed(Message(Unhex("00 01")));
  EXPECT_FALSE(wire->HasReceive());
  loop.RunPending();
  EXPECT_TRUE(wire->HasReceive());
  EXPECT_EQ(wire->receivesPosted, 2);
}

}  // namespace
}  // namespace kesh
