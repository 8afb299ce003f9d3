#pragma once

#include "base/app_const_bindings.h"
#include "base/message_center_bindings.h"
#include "base/notification_to_lua_bindings.h"
#include "base/util_bindings.h"
#include "base/util_codec_bindings.h"
#include "base_fixture.h"
#include "support/script_test.h"

namespace hestrel::test {

// The base classes bound into a fresh script state, with `check(want, got)`.
class BaseScriptTest : public ScriptTest<BaseFixture> {
 protected:
  void SetUp() override {
    BaseFixture::SetUp();
    RegisterUtilCodecBindings(registry_);
    RegisterUtilBindings(registry_);
    RegisterAppConstBindings(registry_);
    RegisterMessageCenterBindings(registry_);
    RegisterNotificationToLuaBindings(registry_);
    BindScript();
    Run(kLuaCheck);
  }
};

}  // namespace hestrel::test
