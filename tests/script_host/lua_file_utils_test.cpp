#include <gtest/gtest.h>

#include <fstream>

#include "host_fixture.h"

namespace hestrel::test {
namespace {

TEST(LuaFileUtilsTest, AddSearchBundleDerivesKeysFromThePathAfterTheBundleFolder) {
  LogCapture log;
  LuaFileUtils files;
  MemoryScriptBundle bundle({
      {"assets/build/lua/hall/main.bytes", "a"},
      {"assets/build/lua/main.bytes", "b"},
      {"assets/build/lua/x.bytes.bytes", "c"},
      {"lua/top.bytes", "d"},                 // no leading "/": not under "/lua/"
      {"assets/other/readme.txt", "e"},
      {"assets/lua/lua/nested.bytes", "f"},   // first occurrence wins
  });
  files.AddSearchBundle("lua", bundle, false);
  const std::unordered_map<std::string, std::string> expected = {
      {"hall/main.lua", "a"}, {"main.lua", "b"}, {"x.lua.lua", "c"}, {"lua/nested.lua", "f"}};
  EXPECT_EQ(files.zipMap, expected);
  EXPECT_TRUE(files.moduleZipMap.empty());
  EXPECT_TRUE(bundle.unloaded());
  EXPECT_TRUE(bundle.loaded().empty());
  const auto skipped = Messages(log, "[Warn]");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_NE(skipped[0].find("assets/other/readme.txt"), std::string::npos);
  EXPECT_NE(skipped[1].find("lua/top.bytes"), std::string::npos);
}

TEST(LuaFileUtilsTest, ReadFileLowerCasesAndPrefersTheHallMap) {
  LuaFileUtils files;
  files.zipMap["hall/a.lua"] = "hall";
  files.moduleZipMap["hall/a.lua"] = "module";
  files.moduleZipMap["game/b.lua"] = "game";
  bool isModule = true;
  EXPECT_EQ(files.ReadFile("Hall/A.lua", isModule), "hall");
  EXPECT_FALSE(isModule);
  EXPECT_EQ(files.ReadFile("GAME/b.lua", isModule), "game");
  EXPECT_TRUE(isModule);
  EXPECT_EQ(files.ReadFile("none.lua", isModule), std::nullopt);
}

TEST(LuaFileUtilsTest, SearchPathsGetASlashAndNoDuplicates) {
  LuaFileUtils files;
  EXPECT_TRUE(files.AddSearchPath("/a", false));
  EXPECT_FALSE(files.AddSearchPath("/a/", true));
  EXPECT_TRUE(files.AddSearchPath("/b/", true));
  EXPECT_EQ(files.searchPaths, (std::vector<std::string>{"/b/", "/a/"}));
  files.RemoveSearchPath("/b");
  EXPECT_EQ(files.searchPaths, (std::vector<std::string>{"/a/"}));
}

TEST(LuaFileUtilsTest, FindFileErrorTexts) {
  LuaFileUtils files(true);
  files.searchPaths = {"/s/?.lua", "/t/"};
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"/abs/x.lua", "/abs/x.lua"},
      {"main.lua", "\n\tno file '/s/main.lua'\n\tno file '/t/'\n\tno file 'main.lua' in lua.u3d"},
      {"/", "/"},
      {"hall/view/login",
       "\n\tno file '/s/hall/view/login.lua'\n\tno file '/t/'\n\tno file 'login.lua' in lua_hall_view.u3d"},
  };
  for (const auto& c : cases) EXPECT_EQ(files.FindFileError(c.name), c.expected) << c.name;

  files.beZip = false;
  EXPECT_EQ(files.FindFileError("a/b.lua"), "\n\tno file '/s/a/b.lua'\n\tno file '/t/'");
}

TEST(LuaFileUtilsTest, DevelopmentModeReadsMixedCaseRootsAsFound) {
  TempDir root;
  const auto folder = root / "_GameCenter/ClientLua";
  std::filesystem::create_directories(folder / "hall");
  std::ofstream(folder / "hall/login.lua") << "return 'dev'";
  LuaFileUtils files(false);
  files.AddSearchPath(folder.string(), false);
  bool isModule = true;
  EXPECT_EQ(files.GetFullPathFileName("hall/login.lua"), (folder / "hall/login.lua").string());
  EXPECT_EQ(files.ReadFile("hall/login.lua", isModule), "return 'dev'");
  EXPECT_FALSE(isModule);
  EXPECT_EQ(files.ReadFile("hall/none.lua", isModule), std::nullopt);
  EXPECT_EQ(files.GetFullPathFileName(""), "");
}

using LuaManagerTest = HostTest;

TEST_F(LuaManagerTest, StartChunkCallsInitThenStart) {
  AddHall({{"main",
            "Main = {} calls = '' "
            "function Main.Init() calls = calls .. 'init,' end "
            "function Main.Start() calls = calls .. 'start' end "
            "return Main"}});
  Start();
  LuaManager::isStartOk = false;
  manager->InitStart();
  EXPECT_EQ(Eval("return calls"), "init,start");
  EXPECT_TRUE(LuaManager::isStartOk);
}

TEST_F(LuaManagerTest, AfterTheStartTheBeatsAndRoutinesRunEachFrame) {
  AddHall({{"main",
            "Main = {} updates, lates, fixed = 0, 0, 0 "
            "function Main.Init() end "
            "function Main.Start() "
            "  StartRoutine(function() YieldFrame() YieldFrame() routine_done = true end) "
            "end "
            "function OnUpdate(dt, udt) updates = updates + 1 last_dt = dt end "
            "function OnLateUpdate() lates = lates + 1 end "
            "function OnFixedUpdate(step) fixed = fixed + 1 end "
            "return Main"}});
  Start();
  manager->InitStart();
  ASSERT_TRUE(manager->loop.alive());
  EXPECT_EQ(manager->loop->gameObject(), manager->gameObject());  // no main object in this scene
  for (int i = 0; i < 3; ++i) world->Step(1.0 / 30);
  EXPECT_EQ(Eval("return updates .. ',' .. lates"), "3,3");
  EXPECT_NE(Eval("return fixed"), "0");
  EXPECT_EQ(Eval("return string.format('%.4f', last_dt)"), "0.0333");
  EXPECT_EQ(Eval("return routine_done"), "true");
}

TEST_F(LuaManagerTest, DriverAndRoutinesLiveOnTheHostObject) {
  AddHall({{"main", "Main = {Init = function() end, Start = function() end} return Main"}});
  Start();
  auto* mainObject = GameObject::Create("Main");
  LuaManager::hostObject = [mainObject] { return mainObject; };
  manager->InitStart();
  LuaManager::hostObject = nullptr;
  EXPECT_EQ(manager->loop->gameObject(), mainObject);
  EXPECT_NE(mainObject->GetComponent<ScriptRoutineHost>(), nullptr);
  manager->Close();
  EXPECT_FALSE(manager->loop.alive());
  world->Step(1.0 / 30);
  EXPECT_EQ(mainObject->GetComponent<script::ScriptDriver>(), nullptr);
}

TEST_F(LuaManagerTest, StartFailureLeavesTheHostNotStarted) {
  Start();
  LuaManager::isStartOk = false;
  EXPECT_THROW(manager->InitStart(), script::ScriptError);
  EXPECT_FALSE(LuaManager::isStartOk);
}

TEST_F(LuaManagerTest, ClassAliasChunkCreatesTheModules) {
  AddHall({{"main", "Main = {Init = function() end, Start = function() end} return Main"}});
  Start();
  manager->InitStart();
  EXPECT_EQ(Eval("return type(Hestrel) .. type(IO)"), "tabletable");
}

TEST_F(LuaManagerTest, DoFileOfAMissingFileNamesEverySearchPlace) {
  Start();
  try {
    manager->DoFile("hall/none.lua");
    FAIL() << "no exception";
  } catch (const script::ScriptError& e) {
    EXPECT_STREQ(e.what(),
                 "cannot open hall/none.lua: No such file or directory\n\tno file 'none.lua' in lua_hall.u3d");
  }
}

TEST_F(LuaManagerTest, DoFileRunsWithAnAtSignChunkName) {
  AddHall({{"tools/run", "ran = true\nerror('stop')"}});
  Start();
  try {
    manager->DoFile("tools/run.lua");
    FAIL() << "no exception";
  } catch (const script::ScriptError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("tools/run.lua:2: stop", 0), 0u) << e.what();
  }
  EXPECT_EQ(Eval("return ran"), "true");
}

TEST_F(LuaManagerTest, CloseDisposesTheFileSource) {
  AddHall({{"main", "return 1"}});
  Start();
  manager->Close();
  EXPECT_EQ(manager->state(), nullptr);
  EXPECT_TRUE(LuaLoader::inst->zipMap.empty());
}

}  // namespace
}  // namespace hestrel::test
