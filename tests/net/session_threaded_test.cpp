#include "net/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>

#include "net/framing.h"
#include "net/loop.h"
#include "net_fakes.h"

namespace kesh {
namespace {

using namespace std::chrono_literals;

TEST(SessionThreadedTest, TwoThreadsClosingAtOnceGiveOneClose) {
  Loop loop(std::make_shared<ManualClock>());
  for (int round = 0; round < 300; ++round) {
    auto dispatcher = std::make_shared<test::RecordingDispatcher>();
    auto wire = std::make_shared<test::FakeWire>();
    auto session = Session::Create(std::make_unique<test::FakeTransport>(wire), 0, dispatcher, loop);
    session->Start();
    std::barrier sync(2);
    auto closer = [&](SessionCloseReason reason) {
      sync.arrive_and_wait();
      session->Close(reason);
    };
    std::thread a(closer, SessionCloseReason::ReadError);
    std::thread b(closer, SessionCloseReason::WriteError);
    a.join();
    b.join();
    loop.RunPending();
    auto events = dispatcher->Events();
    ASSERT_EQ(events.size(), 2u) << round;
    EXPECT_TRUE(events[1] == "close ReadError" || events[1] == "close WriteError");
    EXPECT_EQ(wire->closes, 1);
  }
}

// Receives complete on this test's thread (standing in for the socket
// completion threads) while the loop runs on its own and sends go out.
TEST(SessionThreadedTest, CompletionThreadAndLoopShareTheRingSafely) {
  Loop loop;
  std::thread runner([&] { loop.Run(); });
  auto dispatcher = std::make_shared<test::RecordingDispatcher>();
  auto wire = std::make_shared<test::FakeWire>();
  SessionPtr session;
  std::atomic<bool> started{false};
  loop.Enqueue([&] {
    session = Session::Create(std::make_unique<test::FakeTransport>(wire), 0, dispatcher, loop);
    session->Start();
    started = true;
  });
  while (!started) std::this_thread::sleep_for(1ms);

  Bytes stream;
  std::vector<Bytes> expected;
  for (int i = 0; i < 60; ++i) {
    Bytes message{0};
    for (int k = 0; k < (i * 997) % 9000; ++k) message.push_back(static_cast<std::uint8_t>(i + k));
    expected.emplace_back(message.begin() + 1, message.end());
    Bytes framed;
    ASSERT_TRUE(Framing::Cut(message, framed));
    stream.insert(stream.end(), framed.begin(), framed.end());
  }
  std::atomic<int> sendsDone{0};
  std::thread sender([&] {
    for (int i = 0; i < 200; ++i) {
      loop.Enqueue([&, i] {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(i)};
        session->Push(data, [&](bool ok) { sendsDone += ok; });
      });
    }
  });
  std::size_t at = 0, chunk = 1;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (at < stream.size() && std::chrono::steady_clock::now() < deadline) {
    if (!wire->HasReceive()) {
      std::this_thread::yield();
      continue;
    }
    chunk = chunk * 7 % 6151 + 1;
    at += wire->Feed(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
  }
  sender.join();
  EXPECT_EQ(at, stream.size());
  std::atomic<bool> done{false};
  auto check = [&] {
    while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  };
  loop.Enqueue([&] {
    // The close posts its notice after this job; the counts are final here.
    session->Close(SessionCloseReason::Stop);
    done = true;
  });
  check();
  loop.Stop();
  runner.join();
  EXPECT_EQ(dispatcher->pushes, expected);
  EXPECT_EQ(sendsDone.load(), 200);
  EXPECT_EQ(dispatcher->Count("close Stop"), 1);
}

}  // namespace
}  // namespace kesh
