#include <gtest/gtest.h>

#include "host_fixture.h"

namespace hestrel::test {
namespace {

using RequireTest = HostTest;

constexpr const char* kRecordFinish =
    "finished = {} "
    "function _vLualoadedFinish(name) finished[#finished + 1] = 'hall:' .. name end "
    "function _vModuleLualoadedFinish(name) finished[#finished + 1] = 'module:' .. name end ";

struct NameCase {
  const char* required;
  const char* path;  // below the bundle folder, without extension
  const char* global;
};

TEST_F(RequireTest, MapsNamesToKeysAndTellsTheFinishGlobalTheDottedName) {
  const NameCase cases[] = {
      {"Main", "main", "Main"},
      {"Hall.View.Login", "hall/view/login", "Hall.View.Login"},
      {"cfg/x", "cfg/x", "cfg.x"},
      {"x.lua", "x/lua", "x.lua"},
  };
  std::map<std::string, std::string> scripts;
  for (const auto& c : cases) scripts[c.path] = std::string("return '") + c.path + "'";
  AddHall(scripts);
  Start();
  ASSERT_EQ(Eval(kRecordFinish), "nil");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.required);
    EXPECT_EQ(Eval(std::string("return require '") + c.required + "'"), c.path);
    EXPECT_EQ(Eval("return finished[#finished]"), std::string("hall:") + c.global);
  }
}

TEST_F(RequireTest, ChunkIsNamedByTheNameAsGiven) {
  AddHall({{"hall/boom", "local x = nil\nreturn x.y"}});
  Start();
  const std::string error = Eval("return require 'Hall.Boom'");
  EXPECT_NE(error.find("[string \"Hall.Boom\"]:2:"), std::string::npos) << error;
}

TEST_F(RequireTest, HallMapWinsOverModuleMap) {
  AddHall({{"shared", "return 'hall copy'"}});
  AddModule({{"shared", "return 'module copy'"}, {"only", "return 'module only'"}});
  Start();
  Eval(kRecordFinish);
  EXPECT_EQ(Eval("return require 'shared'"), "hall copy");
  EXPECT_EQ(Eval("return finished[1]"), "hall:shared");
  EXPECT_EQ(Eval("return require 'only'"), "module only");
  EXPECT_EQ(Eval("return finished[2]"), "module:only");
}

TEST_F(RequireTest, SecondModuleBundleReplacesTheModuleMap) {
  AddHall({{"lobby", "return 1"}});
  AddModule({{"game_a", "return 'a'"}});
  AddModule({{"game_b", "return 'b'"}});
  EXPECT_EQ(LuaLoader::inst->moduleZipMap.count("game_a.lua"), 0u);
  EXPECT_EQ(LuaLoader::inst->moduleZipMap.count("game_b.lua"), 1u);
  EXPECT_EQ(LuaLoader::inst->zipMap.count("lobby.lua"), 1u);
  Start();
  EXPECT_NE(Eval("return require 'game_a'").find("module 'game_a' not found"), std::string::npos);
  EXPECT_EQ(Eval("return require 'game_b'"), "b");
}

TEST_F(RequireTest, FinishGlobalRunsAfterCompileAndBeforeTheChunk) {
  AddHall({{"flagged", "chunk_ran = true return 'done'"}});
  Start();
  Eval("function _vLualoadedFinish(name) seen = tostring(chunk_ran) .. ':' .. name end");
  EXPECT_EQ(Eval("return require 'flagged'"), "done");
  EXPECT_EQ(Eval("return seen"), "nil:flagged");
}

TEST_F(RequireTest, MissingFinishGlobalIsSkipped) {
  AddHall({{"plain", "return 'plain'"}});
  Start();
  EXPECT_EQ(Eval("return require 'plain'"), "plain");
}

TEST_F(RequireTest, FinishGlobalErrorFailsTheRequire) {
  AddHall({{"victim", "ran = true return 1"}});
  Start();
  Eval("function _vLualoadedFinish(name) error('finish refused ' .. name) end");
  const std::string error = Eval("return require 'victim'");
  EXPECT_NE(error.find("finish refused victim"), std::string::npos) << error;
  EXPECT_EQ(Eval("return ran"), "nil");
  EXPECT_EQ(Eval("return package.loaded.victim"), "nil");
}

TEST_F(RequireTest, SyntaxErrorIsTheCompileErrorAndSkipsTheFinishGlobal) {
  AddHall({{"broken", "return = 1"}});
  Start();
  Eval(kRecordFinish);
  const std::string error = Eval("return require 'broken'");
  EXPECT_EQ(error.rfind("error: [string \"broken\"]:1:", 0), 0u) << error;
  EXPECT_EQ(error.find("not found"), std::string::npos) << error;
  EXPECT_EQ(Eval("return #finished"), "0");
}

TEST_F(RequireTest, UnknownNameEndsWithTheStandardNotFoundError) {
  Start();
  const std::string error = Eval("return require 'Nowhere.Thing'");
  EXPECT_NE(error.find("module 'Nowhere.Thing' not found"), std::string::npos) << error;
}

TEST_F(RequireTest, NativeLibrariesAreRequirable) {
  Start();
  EXPECT_EQ(Eval("return require('cjson').encode({1, 2})"), "[1,2]");
  EXPECT_EQ(Eval("local v, err = require('cjson.safe').decode('{oops') return tostring(v) .. ':' .. type(err)"),
            "nil:string");
  EXPECT_EQ(Eval("local lpeg = require 'lpeg' return lpeg.match(lpeg.C(lpeg.R('az')^1), 'abc1')"), "abc");
  EXPECT_EQ(Eval("return require('bit').band(12, 10)"), "8");
  EXPECT_EQ(Eval("return type(require('socket.core').gettime())"), "number");
  EXPECT_EQ(Eval("return package.preload['socket.core'] ~= nil"), "true");
}

TEST_F(RequireTest, AbsentProtocolLibrariesAreNamedOnceAndNotFound) {
  Start();
  const auto warnings = Messages(log, "[Warn]");
  for (const char* name : {"pb", "sproto.core", "protobuf.c"}) {
    SCOPED_TRACE(name);
    int mentions = 0;
    for (const auto& w : warnings) mentions += w.find(std::string("('") + name + "')") != std::string::npos;
    EXPECT_EQ(mentions, 1);
    EXPECT_NE(Eval(std::string("return require '") + name + "'").find("not found"), std::string::npos);
  }
}

TEST_F(RequireTest, ProtocolLibraryInTheLibraryFolderIsOpened) {
  std::filesystem::copy_file(HESTREL_TEST_FAKE_PB, libs / "pb.so");
  Start();
  EXPECT_EQ(Eval("return require('pb').version()"), "fake pb");
  EXPECT_EQ(Eval("return pb_saw_lpeg"), "false");  // opened first, before lpeg
  for (const auto& w : Messages(log, "[Warn]")) EXPECT_EQ(w.find("('pb')"), std::string::npos) << w;
}

class SafeFormTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    std::filesystem::copy_file(HESTREL_TEST_EVIL_MODULE, work / "evil.so");
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    HostTest::TearDown();
  }
  TempDir work;
  std::filesystem::path previous;
};

TEST_F(SafeFormTest, ScriptsCannotReachArbitraryC) {
  Start();
  EXPECT_EQ(Eval("return package.cpath"), libs.path().string() + "/?.so");
  EXPECT_EQ(Eval("return package.path"), "");
  const std::string ffi = Eval("return require 'ffi'");
  EXPECT_NE(ffi.find("module 'ffi' not found"), std::string::npos) << ffi;
  const std::string evil = Eval("return require 'evil'");
  EXPECT_NE(evil.find("module 'evil' not found"), std::string::npos) << evil;
  // Paths that lead out of the library folder to a module that is there.
  const std::string escape = (libs.path() / ".." / work.path().filename() / "evil.so").string();
  ASSERT_TRUE(std::filesystem::exists(escape));
  for (const std::string& path : {std::string("./evil.so"), escape, (work / "evil.so").string()}) {
    EXPECT_EQ(Eval("return select(2, package.loadlib('" + path + "', 'luaopen_evil'))"),
              "C modules load only from the client's library folder")
        << path;
  }
  // require reads package.cpath again each time: setting it changes nothing.
  const std::string again = Eval("package.cpath = './?.so;' .. package.cpath return require 'evil'");
  EXPECT_NE(again.find("module 'evil' not found"), std::string::npos) << again;
  const std::string dotted = Eval("package.cpath = './?.so' return require 'evil.core'");
  EXPECT_NE(dotted.find("module 'evil.core' not found"), std::string::npos) << dotted;
  // No function a script can reach through the loaders' upvalues (or the
  // loaders themselves) loads a C module from outside.
  EXPECT_EQ(Eval(R"(
    local tried = 0
    local function try(f)
      if type(f) == 'function' then tried = tried + 1 pcall(f, './evil.so', 'luaopen_evil') pcall(f, 'evil') end
    end
    local function upvalues(f)
      for i = 1, 10 do
        local name, v = debug.getupvalue(f, i)
        if name == nil then break end
        try(v)
      end
    end
    upvalues(package.loadlib)
    for _, searcher in ipairs(package.loaders) do upvalues(searcher) try(searcher) end
    for _, v in pairs(debug.getregistry()) do if type(v) == 'table' and rawget(v, 'loadlib') then try(v.loadlib) end end
    return tostring(evil_loaded)
  )"), "nil");
  // Nor does pointing a guarded loader's upvalue somewhere else.
  const std::string refused = "C modules load only from the client's library folder";
  EXPECT_EQ(Eval(R"(
    local seen = {}
    for _, v in ipairs({'/', '.', false, debug.getregistry()}) do
      for _, f in ipairs({package.loadlib, package.loaders[3], package.loaders[4]}) do debug.setupvalue(f, 1, v) end
      seen[#seen + 1] = tostring((select(2, package.loadlib('./evil.so', 'luaopen_evil'))))
      pcall(require, 'evil')
    end
    return table.concat(seen, '|') .. ':' .. tostring(evil_loaded)
  )"), refused + "|" + refused + "|" + refused + "|" + refused + ":nil");
  // The same from inside a coroutine.
  EXPECT_EQ(Eval("return coroutine.wrap(function() package.cpath = './?.so' "
                 "return tostring(pcall(require, 'evil')) .. ':' .. tostring(evil_loaded) end)()"),
            "false:nil");
  EXPECT_EQ(Eval("return evil_loaded"), "nil");
}

TEST_F(SafeFormTest, LoadLibStillLoadsFromTheLibraryFolder) {
  std::filesystem::copy_file(HESTREL_TEST_EVIL_MODULE, libs / "evil.so");
  Start();
  EXPECT_EQ(Eval("package.cpath = '' return require 'evil'"), "true");
  EXPECT_EQ(Eval("return evil_loaded"), "true");
  EXPECT_EQ(Eval("return type(package.loadlib('" + (libs / "evil.so").string() + "', 'luaopen_evil'))"), "function");
  const std::string missing = Eval("return select(2, package.loadlib('" + (libs / "evil.so").string() + "', 'luaopen_none'))");
  EXPECT_NE(missing.find("luaopen_none"), std::string::npos) << missing;
}

}  // namespace
}  // namespace hestrel::test
