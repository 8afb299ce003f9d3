#include "base/byte_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace hestrel {
namespace {

using Bytes = ByteBuffer::Bytes;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

std::string Zeros(std::string_view s) { return std::string(s); }

struct LayoutCase {
  const char* name;
  std::function<void(ByteBuffer&)> write;
  Bytes bytes;
};

// The wire layout of every kind, as the peers expect it byte for byte.
const std::vector<LayoutCase>& Layouts() {
  static const std::vector<LayoutCase> cases = {
      {"byte 0", [](ByteBuffer& b) { b.WriteByte(0); }, {0x00}},
      {"byte 255", [](ByteBuffer& b) { b.WriteByte(255); }, {0xFF}},
      {"short 1", [](ByteBuffer& b) { b.WriteShort(1); }, {0x01, 0x00}},
      {"short 0x1234", [](ByteBuffer& b) { b.WriteShort(0x1234); }, {0x34, 0x12}},
      {"short 65535", [](ByteBuffer& b) { b.WriteShort(65535); }, {0xFF, 0xFF}},
      {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0x01, 0x00, 0x00, 0x00}},
      {"int -1", [](ByteBuffer& b) { b.WriteInt(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"int 0x12345678", [](ByteBuffer& b) { b.WriteInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"int min", [](ByteBuffer& b) { b.WriteInt(std::numeric_limits<std::int32_t>::min()); },
       {0x00, 0x00, 0x00, 0x80}},
      {"long 1", [](ByteBuffer& b) { b.WriteLong(1); }, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"long -2", [](ByteBuffer& b) { b.WriteLong(-2); },
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"long 0x0102030405060708", [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float 1.0", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"float -2.5", [](ByteBuffer& b) { b.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
      {"double 1.0", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"double 0.1", [](ByteBuffer& b) { b.WriteDouble(0.1); },
       {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
      {"string empty", [](ByteBuffer& b) { b.WriteString(""); }, {0x00, 0x00}},
      {"string ab", [](ByteBuffer& b) { b.WriteString("ab"); }, {0x02, 0x00, 'a', 'b'}},
      {"string e-acute", [](ByteBuffer& b) { b.WriteString("\xC3\xA9"); }, {0x02, 0x00, 0xC3, 0xA9}},
      {"string chinese", [](ByteBuffer& b) { b.WriteString("中文"); },
       {0x06, 0x00, 0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}},
      {"string embedded zero", [](ByteBuffer& b) { b.WriteString(Zeros({"a\0b", 3})); },
       {0x03, 0x00, 'a', 0x00, 'b'}},
      {"bytes empty", [](ByteBuffer& b) { b.WriteBytes({}); }, {0, 0, 0, 0}},
      {"bytes with zeros",
       [](ByteBuffer& b) {
         const Bytes v{0x00, 0x41, 0x00};
         b.WriteBytes(v);
       },
       {0x03, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00}},
      {"buffer with zeros", [](ByteBuffer& b) { b.WriteBuffer(Zeros({"\0\0B", 3})); },
       {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 'B'}},
  };
  return cases;
}

TEST(ByteBuffer, WritesTheWireLayoutOfEveryKind) {
  for (const auto& c : Layouts()) {
    ByteBuffer b;
    c.write(b);
    EXPECT_THAT(b.ToBytes(), ElementsAreArray(c.bytes)) << c.name;
  }
}

TEST(ByteBuffer, ReadsBackTheWireLayoutOfEveryKind) {
  ByteBuffer r(Bytes{0xFF,                                      // byte
                     0xFF, 0xFF,                                // short: unsigned
                     0xFE, 0xFF, 0xFF, 0xFF,                    // int -2
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // long min
                     0x3F, 0x80, 0x00, 0x00,                    // float 1
                     0xC0, 0x04, 0, 0, 0, 0, 0, 0,              // double -2.5
                     0x03, 0x00, 'a', 0x00, 'b',                // string with a zero
                     0x02, 0x00, 0x00, 0x00, 0x41, 0x42,        // bytes
                     0x01, 0x00, 0x00, 0x00, 0x00});            // buffer: one zero byte
  EXPECT_EQ(r.ReadByte(), 255);
  EXPECT_EQ(r.ReadShort(), 65535);
  EXPECT_EQ(r.ReadInt(), -2);
  EXPECT_EQ(r.ReadLong(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(r.ReadFloat(), 1.0f);
  EXPECT_EQ(r.ReadDouble(), -2.5);
  EXPECT_EQ(r.ReadString(), std::string("a\0b", 3));
  EXPECT_THAT(r.ReadBytes(), ElementsAreArray({0x41, 0x42}));
  EXPECT_EQ(r.ReadBuffer(), std::string("\0", 1));
  EXPECT_EQ(r.Size(), 0u);
}

TEST(ByteBuffer, RoundTripsExtremeValues) {
  ByteBuffer w;
  w.WriteLong(std::numeric_limits<std::int64_t>::max());
  w.WriteFloat(std::numeric_limits<float>::infinity());
  w.WriteDouble(-0.0);
  w.WriteDouble(std::numeric_limits<double>::quiet_NaN());
  const std::string longest(65535, 'x');
  w.WriteString(longest);
  ByteBuffer r(w.ToBytes());
  EXPECT_EQ(r.ReadLong(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.ReadFloat(), std::numeric_limits<float>::infinity());
  const double z = r.ReadDouble();
  EXPECT_TRUE(z == 0.0 && std::signbit(z));
  EXPECT_TRUE(std::isnan(r.ReadDouble()));
  EXPECT_EQ(r.ReadString(), longest);
}

TEST(ByteBuffer, RefusesAStringLongerThanItsCountAndWritesNothing) {
  ByteBuffer w;
  w.WriteByte(7);
  try {
    w.WriteString(std::string(65536, 'x'));
    FAIL() << "no error";
  } catch (const ByteBufferError& e) {
    EXPECT_THAT(e.what(), HasSubstr("65536"));
  }
  EXPECT_THAT(w.ToBytes(), ElementsAreArray({7}));
  w.WriteString("k");  // still usable
  EXPECT_EQ(w.ToBytes().size(), 4u);
}

TEST(ByteBuffer, ToBytesIsACopyAndTheWriterGoesOn) {
  ByteBuffer w;
  EXPECT_TRUE(w.ToBytes().empty());
  w.WriteInt(5);
  const Bytes a = w.ToBytes();
  EXPECT_EQ(a, w.ToBytes());
  w.WriteByte(9);
  EXPECT_EQ(a.size(), 4u);
  EXPECT_THAT(w.ToBytes(), ElementsAreArray({5, 0, 0, 0, 9}));
}

TEST(ByteBuffer, GrowsAcrossManyWrites) {
  ByteBuffer w;
  for (int i = 0; i < 100000; ++i) w.WriteInt(i);
  ByteBuffer r(w.ToBytes());
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(r.ReadInt(), i);
}

// A read that runs out of data fails cleanly and never reads out of bounds;
// the position stays where the record began.
TEST(ByteBuffer, ReadsPastTheEndFail) {
  struct Case {
    const char* name;
    Bytes data;
    std::function<void(ByteBuffer&)> read;
  };
  const std::vector<Case> cases = {
      {"byte of nothing", {}, [](ByteBuffer& b) { b.ReadByte(); }},
      {"short of one byte", {1}, [](ByteBuffer& b) { b.ReadShort(); }},
      {"int of three bytes", {1, 2, 3}, [](ByteBuffer& b) { b.ReadInt(); }},
      {"long of seven bytes", {1, 2, 3, 4, 5, 6, 7}, [](ByteBuffer& b) { b.ReadLong(); }},
      {"float of two bytes", {1, 2}, [](ByteBuffer& b) { b.ReadFloat(); }},
      {"double of four bytes", {1, 2, 3, 4}, [](ByteBuffer& b) { b.ReadDouble(); }},
      {"string without its bytes", {5, 0, 'a'}, [](ByteBuffer& b) { b.ReadString(); }},
      {"bytes without its bytes", {9, 0, 0, 0, 1}, [](ByteBuffer& b) { b.ReadBytes(); }},
      {"bytes with a huge count", {0xFF, 0xFF, 0xFF, 0x7F}, [](ByteBuffer& b) { b.ReadBytes(); }},
      {"buffer without its count", {1, 0}, [](ByteBuffer& b) { b.ReadBuffer(); }},
  };
  for (const auto& c : cases) {
    ByteBuffer r(c.data);
    try {
      c.read(r);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ByteBufferError& e) {
      EXPECT_THAT(e.what(), HasSubstr("past the end")) << c.name;
    }
    EXPECT_EQ(r.Size(), c.data.size()) << c.name;
  }
}

TEST(ByteBuffer, RefusesANegativeByteCount) {
  ByteBuffer r(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
  EXPECT_THROW(r.ReadBytes(), ByteBufferError);
  ByteBuffer r2(Bytes{0x00, 0x00, 0x00, 0x80});
  EXPECT_THROW(r2.ReadBuffer(), ByteBufferError);
}

TEST(ByteBuffer, EachModeRefusesTheOthersCalls) {
  ByteBuffer w;
  EXPECT_THROW(w.ReadByte(), ByteBufferError);
  EXPECT_THROW(w.ReadString(), ByteBufferError);
  EXPECT_THROW(w.ReadBytes(), ByteBufferError);
  ByteBuffer r(Bytes{1, 2, 3, 4});
  EXPECT_THROW(r.WriteInt(1), ByteBufferError);
  EXPECT_THROW(r.WriteString("a"), ByteBufferError);
  EXPECT_THROW(r.WriteBytes({}), ByteBufferError);
  EXPECT_THROW(r.ToBytes(), ByteBufferError);
  EXPECT_EQ(r.ReadInt(), 0x04030201);  // the refused calls did not disturb it
}

TEST(ByteBuffer, EveryCallFailsAfterClose) {
  ByteBuffer w;
  w.WriteInt(1);
  w.Close();
  EXPECT_TRUE(w.IsClosed());
  EXPECT_THROW(w.WriteInt(1), ByteBufferError);
  EXPECT_THROW(w.ToBytes(), ByteBufferError);
  EXPECT_THROW(w.Flush(), ByteBufferError);
  ByteBuffer r(Bytes{1});
  r.Close();
  try {
    r.ReadByte();
    FAIL() << "no error";
  } catch (const ByteBufferError& e) {
    EXPECT_STREQ(e.what(), "the buffer is closed");
    EXPECT_STREQ(e.op(), "ReadByte");
  }
}

TEST(ByteBuffer, AReaderSharesItsBytes) {
  auto shared = std::make_shared<const Bytes>(Bytes{2, 0, 0, 0, 0x41, 0x42});
  ByteBuffer r(shared);
  EXPECT_THAT(r.ReadBytes(), ElementsAreArray({0x41, 0x42}));
  ByteBuffer moved = std::move(r);
  EXPECT_TRUE(r.IsClosed());  // NOLINT: the moved-from state is defined
  EXPECT_THROW(moved.ReadByte(), ByteBufferError);
}

}  // namespace
}  // namespace hestrel
