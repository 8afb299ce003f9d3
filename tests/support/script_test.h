#pragma once

// A script state bound to a registry of the classes under test, over any
// fixture. Header-only, for suites that link the script bridge.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"
#include "support/lua_cases.h"

namespace hestrel::test {

// Defines `check(want, got)`: an error naming both, at the caller's line.
inline constexpr const char* kLuaCheck = R"lua(
  function check(want, got)
    if want ~= got then error("want [" .. tostring(want) .. "], got [" .. tostring(got) .. "]", 2) end
  end
)lua";

// Suites register their classes in `registry_`, then call BindScript().
template <class Base = ::testing::Test>
class ScriptTest : public Base {
 protected:
  void TearDown() override {
    // The state goes before the fixture below it resets what scripts reached.
    state_.reset();
    Base::TearDown();
  }

  // A fresh state with `registry_` bound to it.
  void BindScript() {
    state_ = std::make_unique<script::ScriptState>();
    state_->Bind(registry_);
  }

  // "" when the chunk ran, else its error.
  std::string Run(const std::string& code) { return RunLua(*state_, code); }

  script::TypeRegistry registry_;
  std::unique_ptr<script::ScriptState> state_;
};

}  // namespace hestrel::test
