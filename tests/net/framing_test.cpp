/*
 * Checks how messages are cut into length-prefixed frames, and the buffers and pools that received
 * frames pass through. On the wire a frame is a two-byte little-endian length, a countdown byte
 * and a slice of the message; the length counts the countdown but not itself. The framing tests
 * cut a patterned message, walk the frames and join the slices again. The other tests drive the
 * ring buffer, the extractor that reads frames from it, and the node pool up to their limits.
 */
#include "net/framing.h"

#include <gtest/gtest.h>

#include <map>

#include "net/extractor.h"
#include "net/node_pool.h"

#include "net_fakes.h"

namespace kesh {
namespace {

using test::Hex;

struct FrameHeader {
  std::uint16_t length;
  std::uint8_t countdown;
};

// Steps from frame to frame by 2 + length, because the length does not count its own two bytes.
// The final check fails if a length overshoots the wire or stray bytes follow the last frame.
std::vector<FrameHeader> Headers(const Bytes& wire) {
  std::vector<FrameHeader> out;
  std::size_t at = 0;
  while (at + 3 <= wire.size()) {
    auto length = static_cast<std::uint16_t>(wire[at] | (wire[at + 1] << 8));
    out.push_back({length, wire[at + 2]});
    at += 2 + length;
  }
  EXPECT_EQ(at, wire.size());
  return out;
}

// The i / 4095 term shifts the pattern by one more in each slice, so the slices start with
// different bytes: 0, then 250, then 244.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 4095);
  return b;
}

TEST(FramingTest, CutsEveryLengthIntoExactFrames) {
  struct Case {
    std::size_t length;
    std::vector<FrameHeader> frames;
  };
  std::vector<FrameHeader> full255;
  for (int i = 255; i >= 1; --i) full255.push_back({4096, static_cast<std::uint8_t>(i)});
  // A frame holds at most 4095 message bytes, and its length is one more for the countdown. So
  // 10000 splits into 4095, 4095 and 1810, giving lengths 4096, 4096 and 1811.
  const std::vector<Case> cases = {
      {1, {{2, 1}}},
      {4094, {{4095, 1}}},
      {4095, {{4096, 1}}},
      {4096, {{4096, 2}, {2, 1}}},
      {8190, {{4096, 2}, {4096, 1}}},
      {8191, {{4096, 3}, {4096, 2}, {2, 1}}},
      {10000, {{4096, 3}, {4096, 2}, {1811, 1}}},
      {255 * 4095, full255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes message = Pattern(c.length);
    Bytes wire;
    ASSERT_TRUE(Framing::Cut(message, wire));
    auto headers = Headers(wire);
    ASSERT_EQ(headers.size(), c.frames.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(headers[i].length, c.frames[i].length) << "frame " << i;
      EXPECT_EQ(headers[i].countdown, c.frames[i].countdown) << "frame " << i;
    }
    // The slices, in order, are the message.
    Bytes joined;
    std::size_t at = 0;
    for (const auto& h : headers) {
      joined.insert(joined.end(), wire.begin() + static_cast<long>(at + 3),
                    wire.begin() + static_cast<long>(at + 2 + h.length));
      at += 2 + h.length;
    }
    EXPECT_EQ(joined, message);
    EXPECT_EQ(wire.size(), Framing::FramedSize(c.length));
  }
}

TEST(FramingTest, GoldenBytesOfTenThousandByteMessage) {
  const Bytes message = Pattern(10000);
  Bytes wire;
  ASSERT_TRUE(Framing::Cut(message, wire));
  // 10000 message bytes plus three bytes of header for each of three frames.
  ASSERT_EQ(wire.size(), 10009u);
  EXPECT_EQ(Hex(std::span(wire).subspan(0, 3)), "00 10 03");
  // A full frame takes 2 + 4096 bytes, so the second starts at 4098 and the third at 8196.
  EXPECT_EQ(Hex(std::span(wire).subspan(4098, 3)), "00 10 02");
  EXPECT_EQ(Hex(std::span(wire).subspan(8196, 3)), "13 07 01");
  EXPECT_EQ(wire[3], message[0]);
  EXPECT_EQ(wire[4098 + 3], message[4095]);
  EXPECT_EQ(wire[8196 + 3], message[8190]);
  EXPECT_EQ(wire.back(), message.back());
}

TEST(FramingTest, RefusesEmptyAndOverlongMessages) {
  // The 9 is a marker: a refused cut must leave the output as it was.
  Bytes wire = {9};
  EXPECT_FALSE(Framing::Cut({}, wire));
  // One byte more would need a 256th frame, which a one-byte countdown cannot number.
  EXPECT_FALSE(Framing::Cut(Pattern(255 * 4095 + 1), wire));
  EXPECT_EQ(wire, Bytes{9});
}

TEST(CircularBufferTest, MovesAndCompacts) {
  test::ScopedLog log;
  CircularBuffer ring(10);
  EXPECT_TRUE(ring.MoveByWrite(8));
  EXPECT_FALSE(ring.Overload());  // 2 free of 10 is not below a fifth
  EXPECT_TRUE(ring.MoveByWrite(1));
  EXPECT_TRUE(ring.Overload());
  EXPECT_FALSE(ring.MoveByRead(10));
  EXPECT_TRUE(ring.MoveByRead(8));
  // Nine bytes were written and eight read, so index 8 is the only unread one; Arrange must bring
  // it to the front.
  ring.Buffer[8] = 42;
  ring.Arrange();
  EXPECT_EQ(ring.Head, 0);
  EXPECT_EQ(ring.Tail, 1);
  EXPECT_EQ(ring.Buffer[0], 42);
  // One byte is still held, so ten more would need 11 of the 10 places.
  EXPECT_FALSE(ring.MoveByWrite(10));
  EXPECT_TRUE(log->Has("[Error] No enough space to write!"));
  EXPECT_EQ(ring.Tail, 1);

  CircularBuffer session(4096);
  // Leaves 820 free. A fifth of 4096 is 819.2, so 820 is still enough and 819 is not.
  session.MoveByWrite(4096 - 820);
  EXPECT_FALSE(session.Overload());
  session.MoveByWrite(1);
  EXPECT_TRUE(session.Overload());  // 819 free
}

TEST(ExtractorTest, RecycledBodiesCarryOnlyTheirOwnFrameAndStayBounded) {
  Extractor extractor(4096);
  CircularBuffer ring(4096);
  // Arrange runs after each feed, so what was read makes room again before the next wire is copied
  // in at Tail.
  auto feed = [&](const Bytes& wire) {
    std::copy(wire.begin(), wire.end(), ring.Buffer.begin() + ring.Tail);
    ring.MoveByWrite(wire.size());
    int count = 0;
    EXPECT_EQ(extractor.Process(ring, count), PackerError::Running);
    ring.Arrange();
  };
  // A long body goes back, then a short frame takes its storage: only the
  // short frame's bytes come out.
  feed(Bytes{0x05, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD});
  ASSERT_EQ(extractor.Packages.size(), 1u);
  extractor.Recycle(std::move(extractor.Packages.front()));
  extractor.Packages.clear();
  // The body keeps its countdown byte: 01 and four data bytes make 5.
  EXPECT_EQ(extractor.SpareBytes(), 5u);
  feed(Bytes{0x02, 0x00, 0x01, 0x11});
  ASSERT_EQ(extractor.Packages.size(), 1u);
  EXPECT_EQ(extractor.Packages.front(), (Bytes{0x01, 0x11}));
  EXPECT_EQ(extractor.SpareBytes(), 0u);

  // Kept: at most MaxSpare buffers, MaxSpareBytes in all, none larger than
  // a frame.
  extractor.Recycle(Bytes(5000));
  EXPECT_EQ(extractor.SpareBytes(), 0u);
  for (int i = 0; i < 200; ++i) extractor.Recycle(Bytes(10));
  EXPECT_EQ(extractor.SpareBytes(), 10 * Extractor::MaxSpare);
  // A new extractor, because the first is already full by count; here the byte limit has to stop
  // it.
  Extractor other(4096);
  for (int i = 0; i < 40; ++i) other.Recycle(Bytes(4096));
  EXPECT_LE(other.SpareBytes(), Extractor::MaxSpareBytes);
  // Less than one more buffer of room may be left, so the limit is really used and not just
  // respected.
  EXPECT_GT(other.SpareBytes(), Extractor::MaxSpareBytes - 4096);
}

TEST(NodePoolTest, ReusesFreedNodesAndKeepsABoundedNumber) {
  // Declared outside the block so that it outlives the map, whose destructor hands its nodes back.
  NodePool pool;
  using Entry = std::pair<const int, int>;
  {
    std::map<int, int, std::less<int>, PoolAllocator<Entry>> table{PoolAllocator<Entry>(pool)};
    for (int i = 0; i < 1000; ++i) table.emplace(i, i);
    for (int i = 0; i < 1000; i += 2) table.erase(i);
    EXPECT_EQ(pool.Kept(), NodePool::MaxKept);
    for (int i = 0; i < 1000; i += 2) table.emplace(i, -i);
    // The 500 new entries use up the kept nodes before the map is full again.
    EXPECT_EQ(pool.Kept(), 0u);
    ASSERT_EQ(table.size(), 1000u);
    int expected = 0;
    for (const auto& [key, value] : table) {
      EXPECT_EQ(key, expected);
      // The even keys were stored anew with negative values, so a reused node showing its old
      // value would fail here.
      EXPECT_EQ(value, key % 2 == 0 ? -key : key);
      ++expected;
    }
  }
  EXPECT_EQ(pool.Kept(), NodePool::MaxKept);
}

}  // namespace
}  // namespace kesh
