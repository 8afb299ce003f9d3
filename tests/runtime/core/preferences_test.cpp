/*
 * Checks that player preferences keep their values and types across a save and reload, and what
 * happens with missing keys, damaged files and changed folders. Changes live in memory until Save
 * writes them to a file in the persistent data folder; Reload drops the memory so that the next
 * access reads the file again. The fixture points the application at a temporary folder and puts
 * the old paths back afterwards.
 */
#include "runtime/core/preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/core/application.h"
#include "runtime/core/log.h"
#include "support/temp_dir.h"

namespace hestrel {
namespace {

// Each test gets its own persistent folder; Reload() stands for a restart.
class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Application::Paths();
    Log::SetEcho(false);
    Application::SetPaths(dir_.path() / "pkg", dir_.path() / "data");
    // Must follow SetPaths, so that values left in memory by an earlier test are dropped before
    // this one reads anything.
    PlayerPrefs::Reload();
  }
  void TearDown() override {
    // The old paths return before Reload, so later reads no longer look in the temporary folder,
    // which goes away with the fixture.
    Application::SetPaths(saved_);
    PlayerPrefs::Reload();
    Log::SetEcho(true);
  }
  std::filesystem::path File() const { return dir_.path() / "data" / std::string(PlayerPrefs::kFileName); }
  test::TempDir dir_;
  ApplicationPaths saved_;
};

TEST_F(PlayerPrefsTest, SavedValuesSurviveARestartWithTheirTypes) {
  PlayerPrefs::SetString("name", "玩家 \"one\"\n");
  PlayerPrefs::SetInt("coins", -42);
  PlayerPrefs::SetFloat("volume", 0.25f);
  PlayerPrefs::SetString("gone", "x");
  PlayerPrefs::DeleteKey("gone");
  ASSERT_TRUE(PlayerPrefs::Save());

  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetString("name"), "玩家 \"one\"\n");
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), -42);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  EXPECT_TRUE(PlayerPrefs::HasKey("coins"));
}

TEST_F(PlayerPrefsTest, UnsavedChangesAreLostOnRestart) {
  PlayerPrefs::SetInt("kept", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("kept", 2);
  PlayerPrefs::SetInt("fresh", 3);
  // Drops both unsaved changes: the new value of "kept" falls back to the saved 1, and "fresh" was
  // never in the file.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("kept"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("fresh"));
}

TEST_F(PlayerPrefsTest, MissingKeyOrOtherTypeGivesTheFallback) {
  PlayerPrefs::SetString("s", "text");
  PlayerPrefs::SetInt("i", 7);
  EXPECT_EQ(PlayerPrefs::GetString("absent"), "");
  EXPECT_EQ(PlayerPrefs::GetString("absent", "dflt"), "dflt");
  EXPECT_EQ(PlayerPrefs::GetInt("s", 5), 5);
  // Even a stored int is not converted to a float: the 7 is ignored and the fallback 1.5 comes
  // back.
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("i", 1.5f), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("i", "no"), "no");
  PlayerPrefs::SetString("i", "now text");  // a new type replaces the old one
  EXPECT_EQ(PlayerPrefs::GetString("i"), "now text");
  EXPECT_EQ(PlayerPrefs::GetInt("i", -1), -1);
}

TEST_F(PlayerPrefsTest, DeleteAllEmptiesTheFileOnSave) {
  PlayerPrefs::SetInt("a", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::DeleteAll();
  // DeleteAll alone would not prove anything about the file; the save followed by Reload shows
  // that the old entry is gone from it too.
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
}

TEST_F(PlayerPrefsTest, EachPersistentFolderHasItsOwnSettings) {
  PlayerPrefs::SetInt("a", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  // No Reload is called here: changing the folder is enough to switch to the other folder's
  // settings, and switching back finds the saved value again.
  Application::SetPaths(dir_.path() / "pkg", dir_.path() / "other");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  Application::SetPaths(dir_.path() / "pkg", dir_.path() / "data");
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

TEST_F(PlayerPrefsTest, UnreadableFileStartsEmptyAndIsKeptAside) {
  // The fixture has already called Reload, but the file is only read at the first access, so the
  // damage is met by the HasKey call below, after the listener is in place. The folder must exist
  // by now, as ofstream does not create folders.
  std::ofstream(File()) << "{ not json";
  std::vector<std::string> warnings;
  auto id = Log::AddListener([&](LogLevel l, std::string_view t) {
    if (l == LogLevel::Warning) warnings.emplace_back(t);
  });
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  Log::RemoveListener(id);
  ASSERT_EQ(warnings.size(), 1u);
  // concat appends to the file name without a separator, so the copy sits beside the original.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(File()).concat(".bad")));

  PlayerPrefs::SetInt("a", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 3);
}

TEST_F(PlayerPrefsTest, SaveWithoutAPersistentFolderFails) {
  Application::SetPaths(ApplicationPaths{});
  PlayerPrefs::SetInt("a", 1);
  EXPECT_FALSE(PlayerPrefs::Save());
}

}  // namespace
}  // namespace hestrel
