/*
 * Runs Util's file and folder helpers on real files named through the fixture's Path(), and its
 * wildcard matcher on plain strings. Most tests plant their input with Put, call a helper and then
 * look at the disk through std::filesystem, so a helper's effect is seen from outside. Much of
 * what is pinned here is how missing input behaves, which differs between helpers: some return an
 * empty value, some do nothing, and some create the folder they were asked about.
 */
#include <fstream>

#include "base_fixture.h"

namespace hestrel {
namespace {

namespace fs = std::filesystem;

class UtilFilesTest : public test::BaseFixture {
 protected:
  // Creates the parent folders first, because an ofstream does not make them. Binary mode keeps
  // the bytes as given, and the temporary stream closes at the end of the statement, so the file
  // is complete on return.
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << bytes;
  }
};

TEST_F(UtilFilesTest, CreateDirectoryMakesTheFolderThatHoldsThePath) {
  // What follows the last slash counts as a file name and is not created. "c/d/" has nothing after
  // its slash, so the whole path becomes a folder.
  Util::CreateDirectory(Path("a/b/file.txt"));
  EXPECT_TRUE(fs::is_directory(Path("a/b")));
  EXPECT_FALSE(fs::exists(Path("a/b/file.txt")));
  Util::CreateDirectory(Path("c/d/"));
  EXPECT_TRUE(fs::is_directory(Path("c/d")));
}

TEST_F(UtilFilesTest, TextAndBytesRoundTripAndMissingFilesReadEmpty) {
  // The text reader gives "" for a missing file, the same as for an empty one; only ReadBytes
  // tells the two apart.
  EXPECT_EQ(Util::ReadFile(Path("none.txt")), "");
  EXPECT_FALSE(Util::ReadBytes(Path("none.bin")).has_value());
  Util::WriteFile(Path("new/dir/t.txt"), "文本\r\nline");
  EXPECT_EQ(Util::ReadFile(Path("new/dir/t.txt")), "文本\r\nline");
  // Zeros at both ends show that the length does not depend on a terminator.
  std::vector<std::uint8_t> bytes{0, 1, 0xff, 0};
  Util::WriteBytes(Path("b/x.bin"), bytes);
  EXPECT_EQ(Util::ReadBytes(Path("b/x.bin")), bytes);
  EXPECT_TRUE(Util::HasFile(Path("b/x.bin")));
  EXPECT_FALSE(Util::HasFile(Path("b")));  // a folder is not a file
}

TEST_F(UtilFilesTest, ReadFileHonoursByteOrderMarks) {
  Put("u8.txt", "\xEF\xBB\xBFhi");
  // The explicit length is needed because the literal holds a zero byte: without it the string
  // would end after "h". The bytes 2D 4E, low byte first, are U+4E2D.
  Put("u16le.txt", std::string("\xFF\xFEh\0\x2D\x4E", 6));  // "h中"
  // The surrogate pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is four
  // bytes in UTF-8.
  Put("u16be.txt", std::string("\xFE\xFF\0h\xD8\x3D\xDE\x00", 8));  // "h" + U+1F600
  EXPECT_EQ(Util::ReadFile(Path("u8.txt")), "hi");
  EXPECT_EQ(Util::ReadFile(Path("u16le.txt")), "h中");
  EXPECT_EQ(Util::ReadFile(Path("u16be.txt")), "h\xF0\x9F\x98\x80");
}

TEST_F(UtilFilesTest, WriteAllLinesEndsEachLineAndNeedsItsFolder) {
  Util::WriteAllLines(Path("l.txt"), {"a", "b"});
  EXPECT_EQ(Util::ReadFile(Path("l.txt")), "a\nb\n");
  // Unlike WriteFile, which made new/dir above, this writer throws when the folder is absent.
  EXPECT_THROW(Util::WriteAllLines(Path("missing/l.txt"), {"a"}), std::exception);
}

TEST_F(UtilFilesTest, RenameFile) {
  Put("keep.txt", "kept");
  // A missing source counts as success.
  EXPECT_TRUE(Util::RenameFile(Path("absent.txt"), Path("keep.txt")));
  EXPECT_EQ(Util::ReadFile(Path("keep.txt")), "kept");  // untouched

  Put("src.txt", "new");
  EXPECT_TRUE(Util::RenameFile(Path("src.txt"), Path("keep.txt")));  // replaces
  EXPECT_EQ(Util::ReadFile(Path("keep.txt")), "new");
  EXPECT_FALSE(Util::HasFile(Path("src.txt")));

  Put("src2.txt", "x");
  // A target folder that does not exist is reported by the return value, not by an exception.
  EXPECT_FALSE(Util::RenameFile(Path("src2.txt"), Path("no/such/dir/x.txt")));
}

TEST_F(UtilFilesTest, RemoveFileOnWindowsGoesThroughADelFile) {
  Application::SetPlatform(RuntimePlatform::WindowsPlayer);
  Put("w.txt", "x");
  Util::RemoveFile(Path("w.txt"));
  EXPECT_FALSE(fs::exists(Path("w.txt")));
  EXPECT_FALSE(fs::exists(Path("w.txt.del")));
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  Util::RemoveFile(Path("w.txt"));  // missing: nothing
}

TEST_F(UtilFilesTest, ClearDirectoryWithOrWithoutSlashLeavesTheSameEmptyFolder) {
  for (std::string tail : {"", "/"}) {
    // Planted again in each round, since the round before emptied the folder. The nested file
    // makes the clearing go below the first level.
    Put("c/x/y.txt", "1");
    Util::ClearDirectory(Path("c") + tail);
    EXPECT_TRUE(fs::is_directory(Path("c")));
    EXPECT_TRUE(fs::is_empty(Path("c")));
  }
  Util::DeleteDirectory(Path("c"));
  EXPECT_FALSE(fs::exists(Path("c")));
  Util::DeleteDirectory(Path("c"));  // missing: nothing
}

TEST_F(UtilFilesTest, DeleteSomeKindFilesMatchesNamesToAnyDepthWhenAsked) {
  for (auto f : {"d/a.tmp", "d/b.txt", "d/s/c.tmp", "d/s/t/e.tmp", "d/s/t/f.txt"}) Put(f, "1");
  Util::DeleteSomeKindFiles(Path("d"), "*.tmp", false);
  EXPECT_FALSE(fs::exists(Path("d/a.tmp")));
  EXPECT_TRUE(fs::exists(Path("d/s/c.tmp")));
  Util::DeleteSomeKindFiles(Path("d"), "*.tmp", true);
  EXPECT_FALSE(fs::exists(Path("d/s/c.tmp")));
  EXPECT_FALSE(fs::exists(Path("d/s/t/e.tmp")));
  EXPECT_TRUE(fs::exists(Path("d/b.txt")));
  EXPECT_TRUE(fs::exists(Path("d/s/t/f.txt")));

  Util::DeleteSomeKindFiles(Path("fresh"), "*", true);  // missing: created empty
  EXPECT_TRUE(fs::is_directory(Path("fresh")));
}

TEST_F(UtilFilesTest, ListingAndSizes) {
  EXPECT_FALSE(Util::GetAllFileNameWithExtension(Path("nowhere"), "*.u3d").has_value());
  Put("l/a.u3d", "12345");
  Put("l/b.u3d", "1");
  Put("l/c.ini", "123");
  Put("l/sub/d.u3d", "1");
  auto names = *Util::GetAllFileNameWithExtension(Path("l"), "*.u3d");
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.u3d", "b.u3d"}));
  // 5 + 1 bytes from a.u3d and b.u3d; counting sub/d.u3d as well would give 7.
  EXPECT_EQ(Util::GetFilesSizeEndsWith(Path("l"), ".u3d"), 6);
  EXPECT_EQ(Util::GetFilesSizeEndsWith(Path("l"), "c.ini"), 3);
  // Asking for the size of a missing folder gives 0 and creates it.
  EXPECT_EQ(Util::GetFilesSizeEndsWith(Path("m"), ".u3d"), 0);
  EXPECT_TRUE(fs::is_directory(Path("m")));
}

TEST(UtilWildcard, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The pattern must cover the whole name, so "*.u3d" refuses "a.u3d.bak". "*.*" accepts a name
  // without a dot, "?" takes exactly one character, brackets stand for themselves and case counts.
  const Case cases[] = {
      {"*.u3d", "a.u3d", true},  {"*.u3d", "a.u3d.bak", false}, {"*", "", true},
      {"*.*", "noext", true},   {"a?c", "abc", true},          {"a?c", "ac", false},
      {"*a*b", "xaxxb", true},   {"*a*b", "xaxxbc", false},     {"[x].txt", "[x].txt", true},
      {"A.txt", "a.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace hestrel
