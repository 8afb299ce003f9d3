/*
 * Feeds byte sequences to WsFrameParser without any socket and checks the items it returns. Frame
 * and Cat build the input, Parse plays the reader that buffers arriving pieces and calls Next
 * until more is needed, and Describe turns each item into a line to compare. The main table is run
 * whole, byte by byte and, for short inputs, at every single split. The remaining tests call Next
 * or IsUtf8 directly, for details that the lines do not show.
 */
#include "runtime/web/ws_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "support/protocol_peer.h"

namespace hestrel::web {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;
using Kind = WsFrameParser::Kind;

// A server's frame: first byte, then the length in its shortest form, then
// the payload.
Bytes Frame(std::uint8_t first, const std::string& payload) {
  // A payload given as a literal ends at its first zero byte, so the cases that need zeros spell
  // the whole frame out as Bytes.
  Bytes f;
  test::AppendServerWsFrame(f, first, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Describe(const WsFrameParser::Item& item) {
  // Copies the data at once: it may point into the reader's buffer, which Parse shortens right
  // after this call.
  const std::string data(item.data);
  switch (item.kind) {
    case Kind::Text: return "text " + data;
    // Longer binaries show just their size, which keeps a failing 70000-byte case readable; under
    // 16 bytes the content is compared too.
    case Kind::Binary: return "binary " + std::to_string(data.size()) + (data.size() < 16 ? " " + data : "");
    case Kind::Ping: return "ping " + data;
    case Kind::Pong: return "pong " + data;
    case Kind::Close: return "close " + std::to_string(item.code) + " " + data;
    case Kind::Error: return "error " + std::to_string(item.code) + " " + data;
    case Kind::NeedMore: break;
  }
  return "need more";
}

// What the parser gives for `bytes` arriving in pieces that end at `cuts`
// (then the rest), as a reader does: it keeps the unused bytes, asks until
// the parser needs more, and stops at an error.
std::vector<std::string> Parse(const Bytes& bytes, std::size_t maxMessage, std::vector<std::size_t> cuts) {
  // The end counts as the last cut, so an empty list means one single piece. The cuts have to be
  // in rising order, as each piece starts where the one before ended.
  cuts.push_back(bytes.size());
  WsFrameParser parser(maxMessage);
  std::vector<std::string> out;
  Bytes buffer;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    buffer.insert(buffer.end(), bytes.begin() + at, bytes.begin() + cut);
    at = cut;
    // One piece can hold several frames, so Next is asked until it wants more. With the bytes 81
    // 02 68 69 cut at 1, the first piece yields nothing and stays in the buffer; the second
    // completes it and gives "text hi" with 4 bytes used.
    for (;;) {
      const auto item = parser.Next(buffer.data(), buffer.size());
      if (item.kind != Kind::NeedMore) out.push_back(Describe(item));
      // Has to come after Describe, as item.data may refer to these bytes.
      buffer.erase(buffer.begin(), buffer.begin() + item.used);
      if (item.kind == Kind::Error) return out;
      if (item.kind == Kind::NeedMore) break;
    }
  }
  // Bytes that never became an item add a line of their own, so a case cannot pass with part of
  // its input ignored.
  if (!buffer.empty()) out.push_back("left " + std::to_string(buffer.size()));
  return out;
}

struct Case {
  const char* name;
  Bytes bytes;
  std::vector<std::string> items;
  // Cases at the limit use 1000 and 1001 bytes; those that need a longer message set their own.
  std::size_t maxMessage = 1000;
};

// 200 is over 125 and needs the 16-bit length; 70000 is over 65535 and needs the 64-bit one.
const std::string k200(200, 'x');
const std::string k70000(70000, 'y');

// Each case gives the same items whatever byte boundaries the bytes arrive at.
TEST(WsFrameParser, GivesTheSameItemsWhereverTheBytesAreSplit) {
  // In the first byte 0x80 marks the last fragment and the low four bits are the opcode, so 0x01,
  // 0x00, 0x80 form one text in three parts. The limit applies to the joined message: 600 + 401 =
  // 1001 is too much. The huge length comes with no payload at all, so it must be refused from its
  // header alone. Close codes are two bytes, high byte first: 0x03ed is 1005, 0x03e7 is 999.
  const std::vector<Case> cases = {
      {"text and binary", Cat({Frame(0x81, "hi"), Frame(0x82, "\x01\x02")}), {"text hi", "binary 2 \x01\x02"}},
      {"empty messages", Cat({Frame(0x81, ""), Frame(0x82, "")}), {"text ", "binary 0 "}},
      {"16-bit length", Frame(0x82, k200), {"binary 200"}},
      {"64-bit length", Frame(0x82, k70000), {"binary 70000"}, 100000},
      {"fragments joined, controls between",
       Cat({Frame(0x01, "ab"), Frame(0x89, "p"), Frame(0x00, "cd"), Frame(0x8a, "q"), Frame(0x80, "e")}),
       {"ping p", "pong q", "text abcde"}},
      {"binary fragments", Cat({Frame(0x02, "\x01"), Frame(0x80, "\x02")}), {"binary 2 \x01\x02"}},
      {"utf-8 split across fragments", Cat({Frame(0x01, "h\xc3"), Frame(0x80, "\xa9")}), {"text h\xc3\xa9"}},
      {"close with code and reason", Frame(0x88, "\x0f\xa0" "bye"), {"close 4000 bye"}},
      {"close without a code", Frame(0x88, ""), {"close 1005 "}},
      {"message at the limit", Frame(0x82, std::string(1000, 'z')), {"binary 1000"}},
      {"ping of 125 bytes", Frame(0x89, std::string(125, 'p')), {"ping " + std::string(125, 'p')}},
      {"reserved bits", Frame(0xc1, "x"), {"error 1002 Protocol error: reserved bits set"}},
      {"unknown opcode", Cat({Frame(0x81, "a"), Frame(0x83, "x")}),
       {"text a", "error 1002 Protocol error: unknown opcode 3"}},
      {"masked frame", Bytes{0x81, 0x81, 1, 2, 3, 4, 'x'}, {"error 1002 Protocol error: masked frame from the server"}},
      {"fragmented ping", Frame(0x09, "p"), {"error 1002 Protocol error: fragmented control frame"}},
      {"long ping", Frame(0x89, std::string(126, 'p')), {"error 1002 Protocol error: control frame over 125 bytes"}},
      {"16-bit length under 126", Bytes{0x82, 126, 0, 5, 1, 2, 3, 4, 5},
       {"error 1002 Protocol error: length not in its shortest form"}},
      {"64-bit length under 65536", Bytes{0x82, 127, 0, 0, 0, 0, 0, 0, 0, 1, 7},
       {"error 1002 Protocol error: length not in its shortest form"}},
      {"64-bit length with the top bit", Bytes{0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 1},
       {"error 1002 Protocol error: length with its top bit set"}},
      {"continuation first", Frame(0x80, "x"), {"error 1002 Protocol error: continuation without a message"}},
      {"new message inside a fragmented one", Cat({Frame(0x01, "a"), Frame(0x81, "b")}),
       {"error 1002 Protocol error: new message inside a fragmented one"}},
      {"one frame over the limit", Frame(0x82, std::string(1001, 'z')), {"error 1009 Message over 1000 bytes"}},
      {"fragments over the limit", Cat({Frame(0x02, std::string(600, 'z')), Frame(0x80, std::string(401, 'z'))}),
       {"error 1009 Message over 1000 bytes"}},
      {"huge length refused from the header", Bytes{0x82, 127, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       {"error 1009 Message over 1000 bytes"}},
      {"text not utf-8", Frame(0x81, "a\xff"), {"error 1007 Protocol error: text not UTF-8"}},
      {"joined text not utf-8", Cat({Frame(0x01, "\xc3"), Frame(0x80, "a")}),
       {"error 1007 Protocol error: text not UTF-8"}},
      {"binary need not be utf-8", Frame(0x82, "\xff"), {"binary 1 \xff"}},
      {"close of one byte", Frame(0x88, "\x03"), {"error 1002 Protocol error: close frame of one byte"}},
      {"close code 1005", Frame(0x88, "\x03\xed"), {"error 1002 Protocol error: close code 1005"}},
      {"close code 999", Frame(0x88, "\x03\xe7"), {"error 1002 Protocol error: close code 999"}},
      {"close reason not utf-8", Frame(0x88, "\x03\xe8\xc0\x80"),
       {"error 1007 Protocol error: close reason not UTF-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.bytes, c.maxMessage, {}), c.items);
    std::vector<std::size_t> everyByte;
    for (std::size_t k = 1; k < c.bytes.size(); ++k) everyByte.push_back(k);
    EXPECT_EQ(Parse(c.bytes, c.maxMessage, everyByte), c.items) << "byte by byte";
    // Tries each single cut, which costs the square of the length. The size check in the condition
    // skips the loop for inputs of 300 bytes or more.
    for (std::size_t k = 1; k < c.bytes.size() && c.bytes.size() < 300; ++k) {
      EXPECT_EQ(Parse(c.bytes, c.maxMessage, {k}), c.items) << "split at " << k;
    }
  }
}

TEST(WsFrameParser, TellsHowManyBytesTheFrameStillWants) {
  WsFrameParser parser(100000);
  // The frame is 70010 bytes long: two header bytes, eight of length and the payload.
  const Bytes f = Frame(0x82, k70000);
  auto item = parser.Next(f.data(), 1);
  EXPECT_EQ(item.kind, Kind::NeedMore);
  // After one byte only the second header byte can be asked for, as the length form is not known
  // yet.
  EXPECT_EQ(item.want, 1u);
  item = parser.Next(f.data(), 4);
  EXPECT_EQ(item.want, 6u);  // the rest of the 64-bit length
  item = parser.Next(f.data(), 100);
  // With the header complete the whole remainder is known: 70010 - 100 = 69910.
  EXPECT_EQ(item.want, f.size() - 100);
  // An incomplete frame consumes nothing, so the caller passes the same bytes again with more
  // behind them.
  EXPECT_EQ(item.used, 0u);
  item = parser.Next(f.data(), f.size());
  EXPECT_EQ(item.kind, Kind::Binary);
  EXPECT_EQ(item.used, f.size());
}

// A message of one frame points into the bytes given; the parser copies only fragments.
TEST(WsFrameParser, AWholeFrameIsGivenInPlace) {
  WsFrameParser parser(1000);
  const Bytes f = Frame(0x82, "abc");
  const auto item = parser.Next(f.data(), f.size());
  // The payload starts right behind the two header bytes. Such data is valid only as long as the
  // caller's buffer.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(item.data.data()), f.data() + 2);
}

TEST(WsFrameParser, AfterAnErrorTheSameErrorAgain) {
  WsFrameParser parser(1000);
  const Bytes bad = Frame(0xc1, "x");
  const Bytes good = Frame(0x81, "x");
  EXPECT_EQ(parser.Next(bad.data(), bad.size()).kind, Kind::Error);
  // A good frame after the error is not looked at and none of it is used: a parser that failed
  // stays failed.
  const auto again = parser.Next(good.data(), good.size());
  EXPECT_EQ(Describe(again), "error 1002 Protocol error: reserved bits set");
  EXPECT_EQ(again.used, 0u);
}

TEST(WsFrameParser, Utf8) {
  struct U {
    std::string s;
    bool ok;
  };
  // The ASCII prefixes place the fault around the eighth byte: in "12345678\xff" the bad byte is
  // at offset 8, and in "abcdefg\xe4\xb8" the sequence starts at offset 7 and lacks its third
  // byte.
  const std::vector<U> cases = {
      {"", true},
      {"plain ascii, longer than eight bytes", true},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},   // 2, 3 and 4 bytes
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xed\x9f\xbf", true},                          // U+D7FF
      {"\xc0\xaf", false},                             // overlong '/'
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},                         // overlong
      {"\xf0\x8f\xbf\xbf", false},                     // overlong
      {"\xed\xa0\x80", false},                         // a surrogate
      {"\xf4\x90\x80\x80", false},                     // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},                                 // a lone continuation
      {"abcdefg\xe4\xb8", false},                      // cut short at the end
      {"\xe4\x41\x80", false},                         // a continuation missing
      {"12345678\xff", false},
  };
  for (const U& u : cases) {
    // The length is passed explicitly, so a sequence cut short must be judged without reading past
    // the end.
    EXPECT_EQ(WsFrameParser::IsUtf8(reinterpret_cast<const std::uint8_t*>(u.s.data()), u.s.size()), u.ok)
        << ::testing::PrintToString(u.s);
  }
}

}  // namespace
}  // namespace hestrel::web
