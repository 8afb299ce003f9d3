#include <gtest/gtest.h>

#include <fstream>

#include "base/app_const.h"
#include "host_fixture.h"

namespace hestrel::test {
namespace {

// Development mode: scripts come from the client and framework roots and the
// current module's Script folder, all with mixed-case names.
class DevModeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LuaLoader::inst->beZip = false;
    AppConst::ResetForTest();
    auto& c = AppConst::Get();
    c.ClientLuaRoot = (root / "_GameCenter/ClientLua").string();
    c.FrameworkRoot = (root / "_GameCenter/Hestrel").string();
    c.GamePath = (root / "_GameModule/Fish").string();
    Write(c.ClientLuaRoot + "/main.lua",
          "Main = {} function Main.Init() end function Main.Start() started = true end return Main");
    std::filesystem::create_directories(c.FrameworkRoot);
    Write(c.GamePath + "/Script/fish/game.lua", "return 'fish'");
    Write((root / "_GameModule/Dice/Script/dice/game.lua").string(), "return 'dice'");
  }
  void TearDown() override {
    HostTest::TearDown();
    AppConst::ResetForTest();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }
  TempDir root;
};

TEST_F(DevModeTest, StartReadsFromTheRootsAndTheModuleFolderSwitches) {
  Start();
  manager->InitStart();
  const auto& c = AppConst::Get();
  EXPECT_EQ(Eval("return started"), "true");
  EXPECT_EQ(LuaLoader::inst->searchPaths,
            (std::vector<std::string>{c.ClientLuaRoot + "/", c.FrameworkRoot + "/"}));
  const std::string path = Eval("return package.path");
  EXPECT_TRUE(path.ends_with(";" + c.ClientLuaRoot + "/?.lua;" + c.FrameworkRoot + "/?.lua")) << path;

  Eval("function _vModuleLualoadedFinish(name) module_loaded = name end");
  manager->InitGameLuaPath();
  EXPECT_EQ(manager->lastGameLuaPath, c.GamePath + "/Script");
  EXPECT_EQ(Eval("return require 'fish.game'"), "fish");
  EXPECT_EQ(Eval("return module_loaded"), "fish.game");

  const std::string fishScripts = c.GamePath + "/Script";
  AppConst::Get().GamePath = (root / "_GameModule/Dice").string();
  manager->InitGameLuaPath();
  EXPECT_EQ(LuaLoader::inst->searchPaths.back(), AppConst::Get().GamePath + "/Script/");
  EXPECT_EQ(std::count(LuaLoader::inst->searchPaths.begin(), LuaLoader::inst->searchPaths.end(), fishScripts + "/"), 0);
  EXPECT_EQ(Eval("return package.path").find(fishScripts), std::string::npos);
  EXPECT_EQ(Eval("return require 'dice.game'"), "dice");
}

TEST_F(DevModeTest, MissingModuleFolderAddsNothing) {
  AppConst::Get().GamePath = (root / "_GameModule/None").string();
  Start();
  manager->InitGameLuaPath();
  EXPECT_EQ(manager->lastGameLuaPath, std::nullopt);
  EXPECT_TRUE(LuaLoader::inst->searchPaths.empty());
}

TEST_F(DevModeTest, MissingRootFailsTheStart) {
  std::filesystem::remove_all(AppConst::Get().FrameworkRoot);
  Start();
  try {
    manager->InitStart();
    FAIL() << "no exception";
  } catch (const script::ScriptError& e) {
    EXPECT_EQ(std::string(e.what()), "Lua config path not exists: " + AppConst::Get().FrameworkRoot);
  }
  EXPECT_FALSE(LuaManager::isStartOk);
}

}  // namespace
}  // namespace hestrel::test
