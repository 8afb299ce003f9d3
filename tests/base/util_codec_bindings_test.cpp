/*
 * Calls the Util codecs from script, so that the crossing between script values and C++ types is
 * checked along with the answers. The fixture binds the members and loads `check`, then each test
 * feeds short chunks to Run, which gives an empty string when a chunk succeeds and the error text
 * when it fails. One test therefore expects empty results, and the other looks for a given message
 * in the text.
 */
#include "base/util_codec_bindings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/script_test.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;

class UtilCodecScript : public test::ScriptTest<> {
 protected:
  // The alias indexes Hestrel.Util, so it has to come after BindScript. It is a global because a
  // local would end with its own chunk and the cases would not see it.
  UtilCodecScript() {
    RegisterUtilCodecBindings(registry_);
    BindScript();
    state_->DoString("Util = Hestrel.Util", "=helpers");
    state_->DoString(test::kLuaCheck, "=helpers");
  }
};

TEST_F(UtilCodecScript, MembersAnswerScripts) {
  const std::vector<const char*> cases = {
      "check('900150983cd24fb0d6963f7d28e17f72', Util.Md5('abc'))",
      "check('bcce109775e8e1972e9f5fcda3e12895', Util.Md5_GB('中文'))",
      "check('Zm9vYmFy', Util.Base64('foobar')) check('Zm9vYmFy', Util.EncodeBase64('foobar'))",
      "check('foobar', Util.DecodeBase64('Zm9vYmFy'))",
      "check('5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843',"
      "      Util.HmacSHA256('what do ya want for nothing?', 'Jefe'))",
      "check('%D6%D0', Util.UrlEncode('中', 'gb2312'))",
      "check('a\\\\u4e2d', Util.EncodeNonAsciiCharacters('a中'))",
      "check('a中', Util.DecodeEncodedNonAsciiCharacters('a\\\\u4e2d'))",
      "check('秘密', Util.AESDecrypt(Util.AESEncrypt('秘密', 'key'), 'key'))",
      "check('123.46M', Util.MergeChip(123456789)) check('12,345,678', Util.MergeChip(12345678))",
      "check('99999.99T', Util.MergeChip(10^18))",
      "check('1天1小时', Util.GetTimeFormat('90000')) check('', Util.GetTimeFormat('abc'))",
      "check(2, Util.Int(2.5)) check(4, Util.Int(3.5)) check(42, Util.Int(' 42 ')) check(0, Util.Int(nil))",
      "check(-7, Util.Long('-7')) check(1, Util.Int(true))",
      "check('3', Util.String(3)) check('0.3', Util.String(0.1 + 0.2)) check('True', Util.String(true))",
      "check(3.140000104904175, Util.Float(3.14159))",
      "local t = Util.ToUTF8Bytes('é') check(2, #t) check(0xC3, t[1]) check(0xA9, t[2])",
      "check('é', Util.FromUTF8Bytes({0xC3, 0xA9})) check('é', Util.FromUTF8Bytes('\\195\\169'))",
      "local t = Util.StrEncode('中') check(0xD6, t[1]) check(0xD0, t[2])",
      "local s = Util.ByteToScriptBytes({0, 65, 0}) check(3, #s) check('\\0A\\0', s)",
      "local t = Util.ScriptBytesToByte('\\0\\1') check(2, #t) check(1, t[2])",
      "check('hello hestrel', Util.FromUTF8Bytes(Util.DecompressGZip("
      "  '\\31\\139\\8\\0\\0\\0\\0\\0\\2\\3\\203\\72\\205\\201\\201\\87\\200\\72\\45\\46\\41\\74\\205\\1\\0"
      "\\155\\167\\120\\177\\13\\0\\0\\0')))",
      "check(true, Util.CheckHttpUrl('https://a.com/x')) check(false, Util.CheckHttpUrl('ftp://a'))",
      "check('string', type(Util.GetIPAddress()))",
      "check(true, Util.GetTime() > 1.7e12) check(true, math.abs(Util.GetTimeStamp(true) - Util.GetTime() / 1000) < 2)",
      "local ok, ip = Util.ParseIpFromHost('127.0.0.1') check(true, ok) check('127.0.0.1', ip)",
      "local ok, ip = Util.ParseIpFromHost('') check(false, ok) check(nil, ip)",
      "local v = Util.Random(3, 4) check(3, v) local f = Util.RandomF(1, 1) check(1, f)",
  };
  for (const char* c : cases) EXPECT_EQ(Run(c), "") << c;
}

TEST_F(UtilCodecScript, FailuresAreScriptErrorsNamingTheMember) {
  struct Case {
    const char* code;
    const char* error;
  };
  // The string '2.5' is refused although the number 2.5 converts to 2, because text must spell a
  // whole number. 'Zm9' fails for its length, which is no multiple of four.
  const std::vector<Case> cases = {
      {"Util.DecodeBase64('Zm9')", "Hestrel.Util.DecodeBase64: the text is not valid Base64"},
      {"Util.md5file('/no/such/file')", "md5file() fail, error:Could not find file '/no/such/file'."},
      {"Util.Int('2.5')", "Hestrel.Util.Int: \"2.5\" is not a 32-bit integer"},
      {"Util.Int({})", "a number, string, boolean or nil expected"},
      {"Util.AESDecrypt(Util.AESEncrypt('x', 'a'), 'b')", "Hestrel.Util.AESDecrypt: the text does not decrypt"},
      {"Util.RSAEncrypt('not a key', 'x')", "Hestrel.Util.RSAEncrypt: the key is not an RSA public key"},
      {"Util.UrlEncode('a', 'no-such-page')", "unknown code page"},
      {"Util.DecompressGZip('plain')", "Hestrel.Util.DecompressGZip: not valid gzip data"},
      {"Util.ParseIpFromHost(5)", "bad argument #1 to 'Hestrel.Util.ParseIpFromHost' (string expected"},
  };
  // A substring match leaves room for whatever else the script error carries around the message.
  for (const auto& c : cases) EXPECT_THAT(Run(c.code), HasSubstr(c.error)) << c.code;
}

}  // namespace
}  // namespace hestrel
