#include "base/encryption_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/encryption_file_bindings.h"
#include "base/util.h"
#include "base/util_bindings.h"
#include "base/base_fixture.h"
#include "support/script_test.h"

namespace hestrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Read(const std::string& path) { return Util::ReadBytes(path).value_or(Bytes{}); }

std::string DataFile(const char* name) {
  const char* root = std::getenv("HESTREL_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/base/data/" + name;
}

class EncryptedTextFile : public test::BaseFixture {};

TEST_F(EncryptedTextFile, RoundTripsAcrossWordBoundariesAndKeepsTheLayout) {
  for (std::size_t n = 0; n <= 17; ++n) {
    const std::string text(n, static_cast<char>('a' + n));
    const std::string path = Path("out/t.txt");
    XXTeaFile::SaveFileByXXTea(path, text);
    EXPECT_EQ(XXTeaFile::LoadFileByXXTea(path), text) << n;
    const Bytes file = Read(path);
    const std::size_t cipher = n == 0 ? 0 : ((n + 3) / 4 + 1) * 4;
    ASSERT_EQ(file.size(), 16 + cipher) << n;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 12), std::string("EncryptXX\0\xCC\xCC", 12));
    EXPECT_EQ(file[12] | file[13] << 8 | file[14] << 16 | file[15] << 24, static_cast<int>(cipher)) << n;
  }
  // "abc": one data word and the length word.
  XXTeaFile::SaveFileByXXTea(Path("abc"), "abc");
  EXPECT_EQ(Read(Path("abc")).size(), 24u);
  EXPECT_EQ(log_.Count("[Error]"), 0);
}

TEST_F(EncryptedTextFile, ReadsTheGoldenFileAndWritesItByteForByte) {
  const std::string golden = DataFile("golden.xxtea");
  const std::string text = "金币: 100\nhello, hestrel";
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(golden), text);
  EXPECT_EQ(XXTeaFile::Encode(text), Read(golden));
}

TEST_F(EncryptedTextFile, BadFilesGiveTheEmptyTextAndTheReadErrorLine) {
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(Path("missing")), "");
  EXPECT_EQ(log_.Count("[Error]"), 0);  // a missing file is no failure

  Bytes file = XXTeaFile::Encode("some longer text here");
  Bytes damaged = file;
  damaged.back() ^= 0x5A;  // the stored length comes out as garbage
  Util::WriteBytes(Path("damaged"), damaged);
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(Path("damaged")), "");
  EXPECT_EQ(log_.Count("[Error]read " + Path("damaged") + " error:"), 1);

  Util::WriteBytes(Path("short"), Bytes{'E', 'n'});
  EXPECT_EQ(XXTeaFile::LoadFileByXXTea(Path("short")), "");
  EXPECT_EQ(log_.Count("[Error]read " + Path("short") + " error:"), 1);

  // A folder where the file should go: logged with the read words, not thrown.
  std::filesystem::create_directories(Path("dir/t.txt"));
  XXTeaFile::SaveFileByXXTea(Path("dir/t.txt"), "x");
  EXPECT_EQ(log_.Count("[Error]read " + Path("dir/t.txt") + " error:"), 1);
}

TEST(ByteCopy, CopiesInsideTheArraysAndLogsARangeOutside) {
  test::LogCapture log;
  const Bytes src{1, 2, 3, 4};
  Bytes dst(4, 0);
  XXTeaFile::ByteCopy(src, 1, dst, 0, 3);
  EXPECT_EQ(dst, (Bytes{2, 3, 4, 0}));
  XXTeaFile::ByteCopy(src, 2, dst, 0, 3);
  EXPECT_EQ(dst, (Bytes{2, 3, 4, 0}));
  EXPECT_EQ(log.Count("[Error]ByteCopy:"), 1);
}

class NameHeaderBundle : public test::BaseFixture {};

TEST_F(NameHeaderBundle, HeaderIsTheXoredFileNameAndLoadStripsIt) {
  const std::string path = Path("lua/a.u3d");
  const std::string header = EncryptionFile::NameHeader("a.u3d");
  EXPECT_EQ(header.size(), 5u);
  EXPECT_EQ(EncryptionFile::NameHeader(path), header);  // the folder plays no part
  EXPECT_EQ(EncryptionFile::TextDecrypt(header), "a.u3d");
  EXPECT_EQ(static_cast<char>(header[0]), static_cast<char>('a' ^ EncryptionFile::Key[0]));

  Util::WriteBytes(path, Bytes{'P', 'K', 1, 2});
  EncryptionFile::SaveEncryption(path);
  Bytes stored = Read(path);
  ASSERT_EQ(stored.size(), 9u);
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 5), header);
  EXPECT_EQ(EncryptionFile::LoadEncryption(path), (Bytes{'P', 'K', 1, 2}));

  // Already carries its header: logged, left as it is.
  EncryptionFile::SaveEncryption(path);
  EXPECT_EQ(log_.Count("已经加过密：" + path), 1);
  EXPECT_EQ(Read(path), stored);
}

TEST_F(NameHeaderBundle, MissingAndTooShortFilesGiveNone) {
  EXPECT_EQ(EncryptionFile::LoadEncryption(Path("nope.u3d")), std::nullopt);
  EncryptionFile::SaveEncryption(Path("nope.u3d"));
  EXPECT_EQ(log_.Count("(EncryptionFile)文件不存在：" + Path("nope.u3d")), 2);
  Util::WriteBytes(Path("ab.u3d"), Bytes{1, 2, 3});
  EXPECT_EQ(EncryptionFile::LoadEncryption(Path("ab.u3d")), std::nullopt);
  EXPECT_EQ(log_.Count("[Error](EncryptionFile)文件不完整：" + Path("ab.u3d")), 1);
}

TEST_F(NameHeaderBundle, NonAsciiNamesXorEachUtf16Unit) {
  // Each unit XORed, then UTF-8: a CJK name keeps three bytes a unit.
  const std::string name = "大厅.u3d";
  const std::string header = EncryptionFile::NameHeader(name);
  EXPECT_EQ(EncryptionFile::TextDecrypt(header), name);
  EXPECT_EQ(header.size(), 3u + 3u + 4u);
}

class EncryptionScript : public test::ScriptTest<test::BaseFixture> {
 protected:
  void SetUp() override {
    test::ScriptTest<test::BaseFixture>::SetUp();
    RegisterUtilBindings(registry_);
    RegisterEncryptionFileBindings(registry_);
    BindScript();
    state_->DoString(test::kLuaCheck, "=helpers");
  }
};

TEST_F(EncryptionScript, ScriptsWriteAndReadEncryptedTextAndNameHeaders) {
  const std::string dir = Path("s");
  const std::vector<std::string> cases = {
      "local p = '" + dir + "/acct.txt' Hestrel.Util.SaveFileByXXTea(p, '账号=1') "
       "check('账号=1', Hestrel.Util.LoadFileByXXTea(p)) check('账号=1', Hestrel.XXTeaFile.LoadFileByXXTea(p))",
      "Hestrel.XXTeaFile.SaveFileByXXTea('" + dir + "/e.txt', '') check('', Hestrel.Util.LoadFileByXXTea('" + dir +
           "/e.txt'))",
      "check('', Hestrel.Util.LoadFileByXXTea('" + dir + "/none.txt'))",
      "local E = Hestrel.EncryptionFile check('x.u3d', E.TextDecrypt(E.TextEncrypt('x.u3d')))",
      "check(nil, Hestrel.EncryptionFile.LoadEncryption('" + dir + "/none.u3d'))",
      "co = coroutine.create(function() Hestrel.Util.SaveFileByXXTea('" + dir +
           "/c.txt', 'co') coroutine.yield() check('co', Hestrel.Util.LoadFileByXXTea('" + dir + "/c.txt')) end) "
           "assert(coroutine.resume(co)) local ok, e = coroutine.resume(co) assert(ok, e)",
  };
  for (const std::string& code : cases) EXPECT_EQ(Run(code), "") << code;
  EXPECT_EQ(Read(Path("s/e.txt")).size(), 16u);
}

}  // namespace
}  // namespace hestrel
