#include "net/emptying_read.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kesh {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using namespace std::chrono_literals;

// A connected pair: reads on `ours` (non-blocking, as the loop's sockets
// are), writes on `theirs` (blocking).
struct Pair {
  asio::io_context io{1};
  Socket ours{io};
  Socket theirs{io};
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(40);
  std::optional<std::size_t> got;

  Pair() {
    asio::local::connect_pair(ours, theirs);
    ours.non_blocking(true);
  }
  void Write(std::size_t n) { asio::write(theirs, asio::buffer(std::vector<std::uint8_t>(n, 7))); }
  void StartRead() {
    got.reset();
    ours.async_read_some(EmptyingBuffer{asio::buffer(buffer)}, [this](boost::system::error_code ec, std::size_t n) {
      ASSERT_FALSE(ec) << ec.message();
      got = n;
    });
  }
  // Runs the io context until the read has completed, at most `limit`.
  std::optional<std::size_t> Finish(std::chrono::milliseconds limit = 2000ms) {
    io.restart();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!got && std::chrono::steady_clock::now() < until) io.run_one_for(10ms);
    return got;
  }
};

TEST(EmptyingReadTest, IsInUseWithThisBoost) { EXPECT_TRUE(kEmptyingReads); }

TEST(EmptyingReadTest, AReadThatFillsItsBufferLeavesTheRestReadableAtOnce) {
  Pair p;
  p.Write(100);
  p.StartRead();
  EXPECT_EQ(p.Finish(), 40u);
  // No new data comes: the rest must be read without a readiness event.
  p.StartRead();
  EXPECT_EQ(p.Finish(), 40u);
  p.StartRead();
  EXPECT_EQ(p.Finish(), 20u);
}

TEST(EmptyingReadTest, DataAfterAReadThatEmptiedTheSocketIsNotLost) {
  // Whether the arrival was polled before the next read was started or
  // not, the next read gets it.
  for (const bool polledFirst : {true, false}) {
    SCOPED_TRACE(polledFirst ? "polled before the read" : "read started at once");
    Pair p;
    p.Write(10);
    p.StartRead();
    ASSERT_EQ(p.Finish(), 10u);
    p.Write(5);
    if (polledFirst) {
      p.io.restart();
      p.io.poll();  // the arrival's event, with no read waiting
    }
    p.StartRead();
    EXPECT_EQ(p.Finish(), 5u);
    // And data that comes while that read waits.
    p.StartRead();
    EXPECT_FALSE(p.Finish(50ms));
    p.Write(3);
    EXPECT_EQ(p.Finish(), 3u);
  }
}

TEST(EmptyingReadTest, TheEndOfTheStreamEndsTheRead) {
  Pair p;
  p.theirs.close();
  std::optional<boost::system::error_code> ended;
  p.ours.async_read_some(EmptyingBuffer{asio::buffer(p.buffer)},
                         [&](boost::system::error_code ec, std::size_t) { ended = ec; });
  p.io.run_for(2000ms);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, asio::error::eof);
}

}  // namespace
}  // namespace kesh
