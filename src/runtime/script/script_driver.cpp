#include "runtime/script/script_driver.h"

#include <string>

#include "runtime/core/log.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"

namespace hestrel::script {

void ScriptDriver::Wire(ScriptState* state) {
  state_ = state;
  link_ = state ? state->link() : nullptr;
}

void ScriptDriver::Beat(const char* name, int nargs, double a, double b) {
  if (!Alive()) return;
  lua_State* L = state_->L();
  int base = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, link_->traceback_ref);
  // A raw read: a metatable on the globals (a strict-globals script) must
  // not raise here, outside any protected call.
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, base);
    return;
  }
  if (nargs >= 1) lua_pushnumber(L, a);
  if (nargs >= 2) lua_pushnumber(L, b);
  if (lua_pcall(L, nargs, 0, base + 1) != 0) {
    const char* msg = lua_tostring(L, -1);
    std::string text = std::string(name) + ": " + (msg ? msg : "(error object is not a string)");
    lua_settop(L, base);
    hestrel::Log::Error(text);
    return;
  }
  lua_settop(L, base);
}

void ScriptDriver::Update() {
  if (!Alive()) return;
  state_->ReleasePending();
  const FrameTime& t = gameObject()->world()->time();
  Beat("OnUpdate", 2, t.delta_time, t.unscaled_delta_time);
}

void ScriptDriver::LateUpdate() { Beat("OnLateUpdate", 0); }

void ScriptDriver::FixedUpdate() {
  const FrameTime& t = gameObject()->world()->time();
  Beat("OnFixedUpdate", 1, t.fixed_delta_time);
}

}  // namespace hestrel::script
