/*
 * Checks the Util functions for digests, Base64, AES, text, conversions, gzip, formatting and
 * addresses against fixed answers. Many tests walk a table with EXPECT, so one bad row does not
 * hide the rows after it. Two small helpers and a direct iconv call read results back without
 * using the code under test. Bad input raises CodecError in most conversions and decoders checked
 * here, while the time format answers with empty text, the address functions with false, and the
 * text functions with a replacement character.
 */
#include "base/util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/world.h"
#include "support/temp_dir.h"

namespace hestrel {
namespace {

using Bytes = UtilCodec::Bytes;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Hex(const Bytes& bytes) {
  std::string out;
  // Two hex digits and the terminator; a byte never needs more than two digits, and %02x keeps the
  // leading zero of a small one.
  char buf[3];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// Gathers six bits a character and emits a byte once eight are there. For "Zg==", Z is 25 and g is
// 32, so acc is 25 * 64 + 32 = 1632 with 12 bits; shifted right by 4 that gives 102, 'f', and the
// last 4 bits are dropped at '='. The text must be plain Base64 without line breaks, as nothing
// here checks it.
Bytes FromBase64(const std::string& text) {
  // The standard's alphabet, decoded by hand so the check does not lean on
  // the code under test.
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<unsigned>(abc.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already written stay in the upper part of acc; the cast to one byte cuts them off.
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

// ---- digests: the RFC 1321 suite, RFC 4231 and RFC 4648 vectors

TEST(UtilDigest, Md5MatchesTheRfc1321Suite) {
  // The lengths matter as MD5 works in 64-byte blocks and appends at least 9 bytes: the
  // 62-character row pushes its padding into a second block, and the 80-character row has data in
  // two.
  const std::vector<std::pair<std::string, std::string>> suite = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : suite) EXPECT_EQ(Util::Md5(input), digest) << input;
}

TEST(UtilDigest, Md5GbDigestsTheGb2312Bytes) {
  // "中文" is D6 D0 CE C4 in GB2312 and E4 B8 AD E6 96 87 in UTF-8.
  EXPECT_EQ(Util::Md5_GB("中文"), "bcce109775e8e1972e9f5fcda3e12895");
  // The UTF-8 digest of the same text differs, which shows that Md5_GB really converts first.
  // ASCII has the same bytes in both encodings, so for "abc" the two must agree.
  EXPECT_EQ(Util::Md5("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
  EXPECT_EQ(Util::Md5_GB("abc"), Util::Md5("abc"));
}

TEST(UtilDigest, Md5FileDigestsTheBytesOrRaisesTheFailure) {
  test::TempDir dir;
  const std::string path = (dir / "f.bin").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before md5file reads it.
  std::ofstream(path, std::ios::binary) << "message digest";
  EXPECT_EQ(Util::md5file(path), "f96b697d7cb7938d525a2f31aaf161d0");
  const std::string missing = (dir / "none.bin").string();
  // Caught by hand because the whole message is compared, path included; FAIL ends the test if
  // nothing is thrown.
  try {
    Util::md5file(missing);
    FAIL() << "no error";
  } catch (const CodecError& e) {
    EXPECT_EQ(std::string(e.what()), "md5file() fail, error:Could not find file '" + missing + "'.");
  }
  EXPECT_THROW(Util::md5file(dir.path().string()), CodecError);  // a folder
}

TEST(UtilDigest, HmacSha256MatchesRfc4231) {
  // Cases 1 and 2; the others use keys or data that are not UTF-8 text.
  EXPECT_EQ(Util::HmacSHA256("Hi There", std::string(20, '\x0b')),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Util::HmacSHA256("what do ya want for nothing?", "Jefe"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(UtilCodecs, Base64MatchesRfc4648AndRoundTrips) {
  // The rows step through the input length modulo 3: one byte over gives two '=', two bytes over
  // give one, and an exact multiple gives none.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Util::Base64(plain), encoded);
    EXPECT_EQ(Util::EncodeBase64(plain), encoded);
    EXPECT_EQ(Util::DecodeBase64(encoded), plain);
  }
  EXPECT_EQ(Util::DecodeBase64(Util::Base64("中文 ✓")), "中文 ✓");
  EXPECT_EQ(Util::DecodeBase64("Zm9v\r\nYmFy"), "foobar");  // line breaks are skipped
}

TEST(UtilCodecs, DecodeBase64RefusesBadText) {
  // In order: a length that is no multiple of four, a character outside the alphabet, padding cut
  // short, a single character that cannot fill a byte, data after the padding, and padding in
  // front.
  for (const char* bad : {"Zm9", "Zm9v!", "Zg=", "Z===", "Zg==Zg==", "=Zg="}) {
    EXPECT_THROW(Util::DecodeBase64(bad), CodecError) << bad;
  }
}

// ---- AES: AES-128-ECB, PKCS#7, Base64 text

TEST(UtilAes, MatchesTheZeroKeyKnownAnswer) {
  // AES-128 of the zero block under the zero key is 66e94bd4ef8a2c3b884cfa59ca342b2e.
  // An empty password fills the key with zeros; a full block of input gets a
  // whole block of padding after it.
  const std::string cipher = Util::AESEncrypt(std::string(16, '\0'), "");
  const Bytes bytes = FromBase64(cipher);
  // ASSERT, since the next line takes an iterator 16 bytes in and a shorter vector would not reach
  // that far.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 16)), "66e94bd4ef8a2c3b884cfa59ca342b2e");
  EXPECT_EQ(Util::AESDecrypt(cipher, ""), std::string(16, '\0'));
}

// Cipher texts can be compared directly because ECB uses no initialisation vector: the same key
// and text give the same output each time.
TEST(UtilAes, FillsTheKeyFromThePassword) {
  const std::string text = "金币 1000";
  // Shorter passwords are padded with zero bytes, longer ones cut at 16.
  EXPECT_EQ(Util::AESEncrypt(text, "key"), Util::AESEncrypt(text, std::string("key\0\0", 5)));
  // The first password has 19 characters; the cut at 16 drops XYZ and leaves the second one.
  EXPECT_EQ(Util::AESEncrypt(text, "0123456789abcdefXYZ"), Util::AESEncrypt(text, "0123456789abcdef"));
  EXPECT_NE(Util::AESEncrypt(text, "key"), Util::AESEncrypt(text, "kez"));
  EXPECT_EQ(FromBase64(Util::AESEncrypt("", "k")).size(), 16u);
  EXPECT_EQ(Util::AESDecrypt(Util::AESEncrypt(text, "秘密"), "秘密"), text);
}

// Three separate causes of failure: a wrong password, text that is not Base64, and valid Base64
// whose 5 bytes do not make a 16-byte block.
TEST(UtilAes, RefusesCipherTextItCannotDecrypt) {
  const std::string cipher = Util::AESEncrypt("hello", "right");
  EXPECT_THROW(Util::AESDecrypt(cipher, "wrong"), CodecError);
  EXPECT_THROW(Util::AESDecrypt("not base64!", "right"), CodecError);
  EXPECT_THROW(Util::AESDecrypt(Util::Base64("short"), "right"), CodecError);  // not whole blocks
}

// ---- text and code pages

TEST(UtilText, Gb2312RoundTripsChineseText) {
  const std::string text = "中文测试：你好，世界";
  const Bytes gb = Util::StrEncode(text);
  EXPECT_EQ(Hex(Bytes(gb.begin(), gb.begin() + 4)), "d6d0cec4");  // 中 D6D0, 文 CEC4
  // Ten characters, counting the full-width colon and comma, which also take two bytes each.
  EXPECT_EQ(gb.size(), 20u);  // two bytes a character
  // Back through iconv on its own, so the check does not use the encoder.
  iconv_t cd = iconv_open("UTF-8", "GB2312");
  // iconv_open reports failure as -1 cast to its handle type, not as null.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Room to spare: ten characters of three UTF-8 bytes need 30.
  std::string back(64, '\0');
  // iconv wants a pointer to non-const input, though it only reads through it.
  char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(gb.data()));
  char* out = back.data();
  std::size_t in_left = gb.size(), out_left = back.size();
  ASSERT_NE(iconv(cd, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  // iconv lowers out_left by what it wrote, here from 64 to 34, so 30 bytes remain.
  back.resize(back.size() - out_left);
  EXPECT_EQ(back, text);
}

TEST(UtilText, StrEncodeWritesAQuestionMarkForWhatGb2312Lacks) {
  // The emoji is four UTF-8 bytes and two UTF-16 units, yet gives one question mark: the
  // replacement counts characters.
  EXPECT_THAT(Util::StrEncode("a😀b"), ElementsAreArray({'a', '?', 'b'}));
  EXPECT_THAT(Util::StrEncode("x\xFFy"), ElementsAreArray({'x', '?', 'y'}));  // invalid UTF-8
}

TEST(UtilText, UrlEncodeWritesEveryByte) {
  // Letters and digits are escaped too, and a space becomes %20, not a plus sign. Page names
  // ignore case. UTF-16 is written low byte first with no byte order mark, so U+4E2D gives %2D%4E.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"A", "utf-8", "%41"},
      {"A", "gb2312", "%41"},
      {"A", "iso-8859-1", "%41"},
      {"a1 ", "utf-8", "%61%31%20"},
      {"中", "gb2312", "%D6%D0"},
      {"中", "GB2312", "%D6%D0"},
      {"中", "utf-8", "%E4%B8%AD"},
      {"中", "utf-16", "%2D%4E"},
      {"", "utf-8", ""},
      {"日", "iso-2022-jp", "%1B%24%42%46%7C%1B%28%42"},  // shifts in, and back out at the end
  };
  for (const auto& [str, mode, encoded] : cases) EXPECT_EQ(Util::UrlEncode(str, mode), encoded) << str << " " << mode;
  EXPECT_THROW(Util::UrlEncode("A", "no-such-page"), CodecError);
  // The suffix is iconv's own option syntax. It must be refused even though utf-8 alone is a known
  // page.
  EXPECT_THROW(Util::UrlEncode("A", "utf-8//TRANSLIT"), CodecError);
}

TEST(UtilText, NonAsciiEscapesRoundTrip) {
  // Escapes have four lower-case digits, padded with zeros. U+1F600 lies above 0xFFFF: less
  // 0x10000 it is 0xF600, whose upper ten bits give d83d and lower ten de00. Decoding has to join
  // the pair again before it writes UTF-8.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},
      {"a中b", "a\\u4e2db"},
      {"é", "\\u00e9"},
      {"😀", "\\ud83d\\ude00"},  // one escape per UTF-16 unit
  };
  for (const auto& [plain, escaped] : cases) {
    EXPECT_EQ(Util::EncodeNonAsciiCharacters(plain), escaped);
    EXPECT_EQ(Util::DecodeEncodedNonAsciiCharacters(escaped), plain);
  }
}

TEST(UtilText, DecodeLeavesTextThatIsNoEscapeAlone) {
  // Only a backslash, a u and four hex digits count as an escape; anything else is copied through
  // as it stands.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\u4E2D", "中"},          // upper-case hex
      {"\\uzzzz", "\\uzzzz"},     // letters that are not hex
      {"\\u4e", "\\u4e"},         // cut short
      {"x\\u0041y", "xAy"},
      {"\\ud83d", "\xEF\xBF\xBD"},  // a lone surrogate has no UTF-8 form
      {"中\\u6587", "中文"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::DecodeEncodedNonAsciiCharacters(in), out) << in;
}

TEST(UtilText, Utf8BytesAndScriptBytes) {
  EXPECT_THAT(Util::ToUTF8Bytes("é"), ElementsAreArray({0xC3, 0xA9}));
  // 0xFF cannot occur in UTF-8 and gives one replacement character. E4 B8 starts a three-byte
  // character that is cut off, and the two bytes together also give one.
  const Bytes broken = {'A', 0xFF, 'B', 0xE4, 0xB8};
  // The literal is split because B is a hex digit and would otherwise be read as part of the \xBD
  // escape.
  EXPECT_EQ(Util::FromUTF8Bytes(broken), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
  // Zero bytes must survive both ways, so the string's length counts, not a terminator.
  const Bytes zeros = {0, 1, 0, 2};
  const std::string s = Util::ByteToScriptBytes(zeros);
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(Util::ScriptBytesToByte(s), zeros);
}

// ---- conversions

TEST(UtilConvert, IntAndLongFollowTheStandardConversion) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Text may have spaces around it
  // and a sign. Each row fits in 32 bits, so Int and Long must agree.
  const std::vector<std::pair<ConvertValue, std::int64_t>> ints = {
      {std::monostate{}, 0}, {true, 1},       {false, 0},           {2.5, 2},
      {3.5, 4},              {-2.5, -2},      {-3.5, -4},           {2.4999, 2},
      {std::string("42"), 42}, {std::string(" -7 "), -7}, {std::string("+8"), 8},
      {std::int64_t{-2147483648}, -2147483648},
  };
  for (const auto& [in, out] : ints) {
    EXPECT_EQ(Util::Int(in), out) << Util::String(in);
    EXPECT_EQ(Util::Long(in), out) << Util::String(in);
  }
  EXPECT_EQ(Util::Long(std::string("-9223372036854775808")), INT64_MIN);
  // A double cannot hold 2^53 + 1; the literal is already 9007199254740992 before Long sees it.
  EXPECT_EQ(Util::Long(9007199254740993.0), 9007199254740992);
  // 2147483647.5 is refused because it rounds to the even 2147483648, one past the 32-bit range,
  // so the range has to hold after rounding.
  const std::vector<ConvertValue> bad_ints = {
      std::string("2.5"), std::string(""), std::string("abc"), std::string("1 2"),
      std::string("2147483648"), 2147483647.5, -2147483649.0, std::nan(""),
      std::int64_t{1} << 40,
  };
  for (const auto& in : bad_ints) EXPECT_THROW(Util::Int(in), CodecError) << Util::String(in);
  EXPECT_THROW(Util::Long(std::string("9223372036854775808")), CodecError);
  // This is 2^63, the first double above the range. INT64_MAX itself has no exact double, so a
  // limit check written with it in floating point would compare against this very value.
  EXPECT_THROW(Util::Long(9223372036854775808.0), CodecError);
}

TEST(UtilConvert, StringUsesTheGeneralNumberFormat) {
  // Fifteen significant digits are kept, which turns 0.30000000000000004 into 0.3. 123456789012345
  // still fits in them and stays plain, while 1e15 needs sixteen and takes an exponent. Small
  // numbers change over between 0.0001 and 0.00001.
  const std::vector<std::pair<ConvertValue, std::string>> cases = {
      {std::monostate{}, ""},    {true, "True"},        {false, "False"},
      {3.0, "3"},                {-2.5, "-2.5"},        {0.1 + 0.2, "0.3"},
      {1e15, "1E+15"},           {123456789012345.0, "123456789012345"},
      {0.0001, "0.0001"},        {0.00001, "1E-05"},    {1.5e-7, "1.5E-07"},
      {std::int64_t{-42}, "-42"}, {std::string("t"), "t"}, {0.0, "0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::String(in), out);
}

TEST(UtilConvert, FloatRoundsToTwoDecimalsHalfToEven) {
  // Ties are judged on the float, not on the decimal as typed. 0.125 and 0.375 are exact in
  // binary, so they are true ties: 12.5 goes to 12 and 37.5 to 38.
  const std::vector<std::pair<ConvertValue, float>> cases = {
      {3.14159, 3.14f},
      {2.675, 2.67f},   // the float is 2.67499995...
      {0.125, 0.12f},   // an exact tie goes to the even hundredth
      {0.375, 0.38f},
      {-1.255, -1.25f},
      {std::string("3.14159"), 3.14f},
      {std::string(" 1e2 "), 100.0f},
      {true, 1.0f},
      {std::monostate{}, 0.0f},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Util::Float(in), out) << Util::String(in);
  // Text must be one complete decimal number: an exponent without digits and a hex form are both
  // refused.
  for (const char* bad : {"x", "1.2.3", "", "1e", "0x10"})
    EXPECT_THROW(Util::Float(std::string(bad)), CodecError) << bad;
}

TEST(UtilConvert, RandomDrawsFromTheEngineGenerator) {
  Random::InitState(7);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    const int v = Util::Random(-1, 2);
    // The integer draw excludes its upper bound; the float draw below may reach it.
    ASSERT_GE(v, -1);
    ASSERT_LT(v, 2);
    seen.insert(v);
    const float f = Util::RandomF(0.5f, 0.75f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 0.75f);
  }
  // With 200 draws over three values a missing one is practically impossible, and the fixed seed
  // makes each run alike.
  EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));
  // The loop has moved the generator on, so it is seeded again before each of the two draws
  // compared.
  Random::InitState(7);
  const int first = Util::Random(0, 1000000);
  Random::InitState(7);
  EXPECT_EQ(Util::Random(0, 1000000), first);  // seedable, so repeatable
}

// ---- gzip

TEST(UtilGzip, DecompressesGzipMembers) {
  // `printf 'hello hestrel' | gzip -n -9` and the same for "second".
  const Bytes hello = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48,
                       0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x48, 0x2d, 0x2e, 0x29, 0x4a, 0xcd, 0x01,
                       0x00, 0x9b, 0xa7, 0x78, 0xb1, 0x0d, 0x00, 0x00, 0x00};
  const Bytes second = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x2b, 0x4e, 0x4d,
                        0xce, 0xcf, 0x4b, 0x01, 0x00, 0x69, 0x11, 0x1f, 0xb6, 0x06, 0x00, 0x00, 0x00};
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  EXPECT_EQ(text(Util::DecompressGZip(hello)), "hello hestrel");
  // A gzip stream may hold several members in a row; their contents come out joined, with no
  // separator.
  Bytes both = hello;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(text(Util::DecompressGZip(both)), "hello hestrelsecond");

  // Takes 6 of the 8 trailer bytes, so the compressed data is whole but its checksum and length
  // are not.
  const Bytes cut(hello.begin(), hello.end() - 6);
  EXPECT_THROW(Util::DecompressGZip(cut), CodecError);
  Bytes corrupt = hello;
  // Index 12 is past the ten-byte header and inside the compressed data, so the damage must be
  // noticed while inflating or by the checksum.
  corrupt[12] ^= 0xFF;
  EXPECT_THROW(Util::DecompressGZip(corrupt), CodecError);
  EXPECT_THROW(Util::DecompressGZip(Bytes{'p', 'l', 'a', 'i', 'n'}), CodecError);
  EXPECT_THROW(Util::DecompressGZip(Bytes{}), CodecError);
}

// ---- time and amounts

TEST(UtilFormat, MergeChip) {
  // The unit follows the length of the number as text, sign included: up to 8 characters are
  // grouped with commas, 9 to 11 show M, 12 to 14 B, and longer ones T. Rounding does not move a
  // value to the next unit: 99999999999 is 99999.999M and shows as 100000.00M. The largest values
  // share one fixed text, INT64_MIN among them, which has no positive counterpart in 64 bits.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12345678, "12,345,678"},
      {99999999, "99,999,999"},
      {-1234567, "-1,234,567"},          // eight characters with the sign
      {-12345678, "-12.35M"},            // nine
      {100000000, "100.00M"},
      {123456789, "123.46M"},
      {100125000, "100.13M"},            // an exact tie rounds away from zero
      {123455000, "123.46M"},            // 123.455 shows as players expect
      {99999999999, "100000.00M"},
      {100000000000, "100.00B"},
      {98765432109876, "98765.43B"},
      {123456789012345, "123.46T"},
      {-1234567890123, "-1234.57B"},    // fourteen characters with the sign
      {-12345678901234, "-12.35T"},
      {99999999999999999, "100000.00T"},
      {1000000000000000000, "99999.99T"},
      {INT64_MAX, "99999.99T"},
      {INT64_MIN, "99999.99T"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Util::MergeChip(value), text) << value;
}

TEST(UtilFormat, GetTimeFormat) {
  // Days are cut down but the remaining hours are rounded up: 90000 leaves 3600 seconds after one
  // day, so 1 hour, while 3601 gives 2. The rounding does not carry into the days, so 82801 shows
  // 24 hours. Text that is not a whole 64-bit number gives an empty string instead of an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "0天0小时"},
      {"3600", "0天1小时"},
      {"3601", "0天2小时"},
      {"82800", "0天23小时"},
      {"82801", "0天24小时"},
      {"86400", "1天0小时"},
      {"90000", "1天1小时"},
      {" 90000 ", "1天1小时"},
      {"-3600", "0天-1小时"},
      {"abc", ""},
      {"12a", ""},
      {"", ""},
      {"1.5", ""},
      {"9223372036854775808", ""},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(Util::GetTimeFormat(time), text) << time;
}

TEST(UtilFormat, ClockReadings) {
  using namespace std::chrono;
  // Readings taken before and after the calls bracket them, so the test needs no fixed time. The
  // one extra unit allowed on the stamps leaves room for rounding up.
  const auto ms = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); };
  const std::int64_t before = ms();
  const std::int64_t t = Util::GetTime();
  const std::int64_t stamp_ms = Util::GetTimeStamp(false);
  const std::int64_t stamp_s = Util::GetTimeStamp(true);
  const std::int64_t after = ms();
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_GE(stamp_ms, before);
  EXPECT_LE(stamp_ms, after + 1);
  EXPECT_GE(stamp_s, before / 1000);
  EXPECT_LE(stamp_s, after / 1000 + 1);
}

// ---- addresses

TEST(UtilAddress, ParseIpFromHost) {
  std::string address;
  // Numeric addresses need no name lookup, so the result does not depend on a network.
  EXPECT_TRUE(Util::ParseIpFromHost("127.0.0.1", address));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_TRUE(Util::ParseIpFromHost("::1", address));
  EXPECT_EQ(address, "::1");
  // A failed call must leave the caller's string as it was; the marker text shows whether it was
  // touched.
  address = "unchanged";
  EXPECT_FALSE(Util::ParseIpFromHost("", address));
  EXPECT_EQ(address, "unchanged");
}

TEST(UtilAddress, CheckHttpUrl) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://a.com", true},       {"https://a.com/x?y=1", true}, {"HTTP://A.COM", true},
      {"http://127.0.0.1:8080/", true}, {"http://user@host/p", true},
      {"ftp://a.com", false},       {"http://", false},            {"a.com", false},
      {"http://a b.com", false},    {"", false},                   {"http://:80/", false},
      {"https:/a.com", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(Util::CheckHttpUrl(url), ok) << url;
}

}  // namespace
}  // namespace hestrel
