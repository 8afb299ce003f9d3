// The trampoline pool is process-wide, so this program owns all 100 of its
// entries; each test starts from an empty pool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "script_host/try_catch.h"
#include "script_host/host_fixture.h"

namespace hestrel::test {
namespace {

class TryCatchPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TryCatch::ResetPool();
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }

  void Register(const TryCatch& entry, const char* global) {
    ASSERT_NE(entry.luaCsFunc, nullptr);
    lua_pushcfunction(L, entry.luaCsFunc);
    lua_setglobal(L, global);
  }

  std::string Run(const char* code) {
    if (luaL_dostring(L, code) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    return "ok";
  }

  lua_State* L = nullptr;
  LogCapture log;
};

TEST_F(TryCatchPoolTest, MemberReceivesItsOwnDataAndPushesResults) {
  TryCatch::classType = "Engine.Transform";
  std::string seenName;
  auto& add = TryCatch::Create(
      [&](TryCatchInfo& info) {
        seenName = info.type + "." + info.name;
        lua_pushnumber(TryCatch::L, lua_tonumber(TryCatch::L, 1) + lua_tonumber(TryCatch::L, 2));
        TryCatch::ret = 1;
      },
      "Add", true);
  auto& twice = TryCatch::Create(
      [](TryCatchInfo&) {
        lua_pushinteger(TryCatch::L, 1);
        lua_pushinteger(TryCatch::L, 2);
        TryCatch::ret = 2;
      },
      "Twice", true);
  Register(add, "Add");
  Register(twice, "Twice");
  EXPECT_EQ(Run("assert(Add(2, 3) == 5) local a, b = Twice() assert(a == 1 and b == 2)"), "ok");
  EXPECT_EQ(seenName, "Engine.Transform.Add");
}

TEST_F(TryCatchPoolTest, ThrowingMemberLogsOneLineAndTheScriptGoesOn) {
  TryCatch::classType = "Engine.UI.Text";
  auto& setText = TryCatch::Create(
      [](TryCatchInfo&) {
        lua_pushinteger(TryCatch::L, 99);  // pushed before failing: must not leak out
        throw std::runtime_error("text is locked");
      },
      "SetText", false);
  Register(setText, "SetText");
  log.Clear();
  EXPECT_EQ(Run("local n = select('#', SetText({}, 'x')) assert(n == 0, n) after = true"), "ok");
  lua_getglobal(L, "after");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(log.texts().size(), 1u);
  const auto logged = Messages(log, "[Log]");
  ASSERT_EQ(logged.size(), 1u);
  const std::string& line = logged[0];
  EXPECT_NE(line.find("bad argument #1 to 'SetText' (text is locked)"), std::string::npos) << line;
  EXPECT_EQ(line.rfind("[string \"local n = select"), 0u) << line;
  EXPECT_TRUE(line.ends_with("(Engine.UI.Text.SetText)")) << line;
}

TEST_F(TryCatchPoolTest, StaticSelfIsNullWithoutTouchingTheStack) {
  int topBefore = -1;
  const void* seen = &topBefore;
  int topAfter = -1;
  auto& probe = TryCatch::Create(
      [&](TryCatchInfo& info) {
        topBefore = lua_gettop(TryCatch::L);
        seen = info.Self().ptr;
        topAfter = lua_gettop(TryCatch::L);
      },
      "Probe", true);
  Register(probe, "Probe");
  EXPECT_EQ(Run("Probe(io.stdout)"), "ok");
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(topBefore, 1);
  EXPECT_EQ(topAfter, 1);
}

TEST_F(TryCatchPoolTest, EveryEntryUpToTheHundredthRunsItsOwnMemberAndTheNextIsUnbound) {
  // Fill what is left of the pool; entry i counts its own calls and is
  // called i + 1 times, so a call routed to any other entry shows.
  std::vector<int> calls;
  calls.reserve(TryCatch::kPoolSize);
  std::string code;
  log.Clear();
  while (TryCatch::list().size() < TryCatch::kPoolSize) {
    const std::size_t i = calls.size();
    calls.push_back(0);
    const std::string name = "Entry" + std::to_string(i);
    auto& entry = TryCatch::Create([&calls, i](TryCatchInfo&) { ++calls[i]; }, name, true);
    Register(entry, name.c_str());
    code += "for _ = 1, " + std::to_string(i + 1) + " do " + name + "() end ";
  }
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(Run(code.c_str()), "ok");
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], static_cast<int>(i + 1)) << "entry " << i;

  auto& extra = TryCatch::Create([](TryCatchInfo&) {}, "Extra", true);
  EXPECT_EQ(extra.luaCsFunc, nullptr);
  EXPECT_EQ(Messages(log, "[Error]"),
            std::vector<std::string>{"TryCatch has no more LuaCSFunction, Please add more\xEF\xBC\x81"});
}

}  // namespace
}  // namespace hestrel::test
