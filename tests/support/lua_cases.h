#pragma once

// Lua-driven tests as tables of cases: each case is a chunk and the text its
// error must contain ("" = it must run clean). Header-only, for suites that
// link the script bridge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/script/script_state.h"

namespace hestrel::test {

struct LuaCase {
  const char* name;
  const char* code;
  const char* error = "";
};

// Runs a chunk; "" or the error text (with its traceback).
inline std::string RunLua(script::ScriptState& state, const std::string& code) {
  try {
    state.DoString(code, "=case");
    return "";
  } catch (const script::ScriptError& e) {
    return e.what();
  }
}

// Runs every case in order in the same state, reporting each mismatch by name.
inline void RunLuaCases(script::ScriptState& state, const std::vector<LuaCase>& cases) {
  for (const LuaCase& c : cases) {
    std::string err = RunLua(state, c.code);
    if (*c.error == 0) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
    }
  }
}

}  // namespace hestrel::test
