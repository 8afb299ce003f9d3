#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "script_host/lua_file_utils.h"
#include "script_host/lua_manager.h"
#include "script_host/script_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace hestrel::test {

// The messages of the captured Util lines with `tag` ("[Log]", "[Warn]",
// "[Error]"), without their stamp and tag.
inline std::vector<std::string> Messages(const LogCapture& log, std::string_view tag) {
  std::vector<std::string> out;
  const std::string marker = "\t" + std::string(tag);
  for (const auto& text : log.texts()) {
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) out.push_back(text.substr(at + marker.size()));
  }
  return out;
}

// A host with a fresh file source in bundle mode and a library folder of its
// own; scripts go in through in-memory bundles named "lua".
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaLoader::Destroy();
    LuaLoader::Create();
    LuaLoader::inst->beZip = true;
    LuaManager::isStartOk = false;
  }

  void TearDown() override {
    world.reset();
    LuaLoader::Destroy();
  }

  // Scripts keyed by their path below the bundle folder, without extension.
  static MemoryScriptBundle Bundle(const std::map<std::string, std::string>& scripts) {
    MemoryScriptBundle bundle;
    for (const auto& [path, code] : scripts) bundle.Add("assets/build/lua/" + path + ".bytes", code);
    return bundle;
  }

  void AddHall(const std::map<std::string, std::string>& scripts) {
    auto bundle = Bundle(scripts);
    LuaLoader::inst->AddSearchBundle("lua", bundle, false);
  }

  void AddModule(const std::map<std::string, std::string>& scripts) {
    auto bundle = Bundle(scripts);
    LuaLoader::inst->AddSearchBundle("lua", bundle, true);
  }

  // Puts the host on the "GameManager" object, which runs its creation step.
  void Start() {
    world = std::make_unique<World>();
    auto* holder = GameObject::Create("GameManager");
    manager = holder->AddComponent<LuaManager>(libs.path().string());
    ASSERT_NE(manager->state(), nullptr);
  }

  // Runs `code` and gives tostring of its first result, or "error: " and the
  // message.
  std::string Eval(const std::string& code) {
    lua_State* L = manager->state();
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    } else {
      lua_getglobal(L, "tostring");
      lua_insert(L, -2);
      lua_call(L, 1, 1);
      out = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
  }

  TempDir libs;
  LogCapture log;
  std::unique_ptr<World> world;
  LuaManager* manager = nullptr;
};

}  // namespace hestrel::test
