#pragma once

#include <memory>
#include <string>

#include "base/app_const_bindings.h"
#include "base/message_center_bindings.h"
#include "base/notification_to_lua_bindings.h"
#include "base/util_bindings.h"
#include "base/util_codec_bindings.h"
#include "base_fixture.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"

namespace hestrel::test {

// The base classes bound into a fresh script state, with `check(want, got)`.
class BaseScriptTest : public BaseFixture {
 protected:
  void SetUp() override {
    BaseFixture::SetUp();
    RegisterUtilCodecBindings(registry_);
    RegisterUtilBindings(registry_);
    RegisterAppConstBindings(registry_);
    RegisterMessageCenterBindings(registry_);
    RegisterNotificationToLuaBindings(registry_);
    state_ = std::make_unique<script::ScriptState>();
    state_->Bind(registry_);
    InstallUtilCodecEntries(*state_, registry_);
    InstallMessageCenterEntries(*state_, registry_);
    InstallNotificationToLuaEntries(*state_, registry_);
    Run(R"lua(
      function check(want, got)
        if want ~= got then error("want [" .. tostring(want) .. "], got [" .. tostring(got) .. "]", 2) end
      end
    )lua");
  }
  void TearDown() override {
    state_.reset();
    BaseFixture::TearDown();
  }

  // "" when the chunk ran, else its error.
  std::string Run(const std::string& code) {
    try {
      state_->DoString(code, "=case");
      return "";
    } catch (const script::ScriptError& e) {
      return e.what();
    }
  }

  script::TypeRegistry registry_;
  std::unique_ptr<script::ScriptState> state_;
};

}  // namespace hestrel::test
