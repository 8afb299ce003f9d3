#pragma once

// Lua-driven tests as tables of cases: each case is a chunk and the text its
// error must contain ("" = it must run clean). Header-only, for suites that
// link the script bridge.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/script/script_state.h"

namespace hestrel::test {

struct LuaCase {
  const char* name;
  const char* code;
  const char* error = "";
};

// Where a chunk runs: on the main state, or inside a coroutine of it (every
// native call then sees the coroutine's own stack, as in a routine).
enum class LuaMode { Main, Coroutine };

inline const char* ModeName(LuaMode mode) { return mode == LuaMode::Main ? "main chunk" : "coroutine"; }

// Runs `code` as the body of a coroutine, resuming it through plain yields
// until it ends. Besides the chunk's own error, reports any value left on
// the main state's stack: native code must push onto the caller's stack.
inline std::string RunLuaInCoroutine(script::ScriptState& state, const std::string& code) {
  lua_State* L = state.lua();
  int base = lua_gettop(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=case") != 0) {
    std::string err = lua_tostring(L, -1);
    lua_settop(L, base);
    return err;
  }
  lua_State* co = lua_newthread(L);  // kept at base + 2 while it runs
  lua_pushvalue(L, base + 1);
  lua_xmove(L, co, 1);
  int status = 0;
  while ((status = lua_resume(co, 0)) == LUA_YIELD) lua_settop(co, 0);
  std::string err;
  if (status != 0) {
    const char* msg = lua_tostring(co, -1);
    err = msg ? msg : "(error object is not a string)";
  }
  int left = lua_gettop(L) - (base + 2);
  lua_settop(L, base);
  if (left != 0 && err.empty())
    err = "the main stack changed by " + std::to_string(left) + " slot(s) during the coroutine";
  return err;
}

// Runs a chunk; "" or the error text (with its traceback on the main state).
inline std::string RunLua(script::ScriptState& state, const std::string& code, LuaMode mode = LuaMode::Main) {
  if (mode == LuaMode::Coroutine) return RunLuaInCoroutine(state, code);
  try {
    state.DoString(code, "=case");
    return "";
  } catch (const script::ScriptError& e) {
    return e.what();
  }
}

// Runs every case in order in the same state, once per mode (a case runs in
// each mode before the next case), reporting each mismatch by name and mode.
inline void RunLuaCases(script::ScriptState& state, const std::vector<LuaCase>& cases,
                        std::initializer_list<LuaMode> modes = {LuaMode::Main}) {
  for (const LuaCase& c : cases) {
    for (LuaMode mode : modes) {
      std::string err = RunLua(state, c.code, mode);
      if (*c.error == 0) {
        EXPECT_EQ(err, "") << c.name << " (" << ModeName(mode) << ")";
      } else {
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << " (" << ModeName(mode) << "): " << err;
      }
    }
  }
}

// Both modes, for cases that may run twice.
inline constexpr std::initializer_list<LuaMode> kEveryLuaMode = {LuaMode::Main, LuaMode::Coroutine};

}  // namespace hestrel::test
