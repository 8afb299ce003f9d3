#include "runtime/script/script_driver.h"

#include <string>

#include "runtime/core/log.h"
#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/script/lua_call.h"

namespace hestrel::script {

void ScriptDriver::Wire(ScriptState* state) {
  state_ = state;
  link_ = state ? state->link() : nullptr;
}

void ScriptDriver::Beat(const char* name, int nargs, double a, double b) {
  if (!Alive()) return;
  LuaCall call(*link_, name);
  if (!call) return;
  lua_State* L = call.lua();
  call.Reserve(3);
  // A raw read: a metatable on the globals (a strict-globals script) must
  // not raise here, outside any protected call.
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) return;
  if (nargs >= 1) lua_pushnumber(L, a);
  if (nargs >= 2) lua_pushnumber(L, b);
  try {
    call.Run(0);
  } catch (const ScriptError& e) {
    hestrel::Log::Error(std::string(name) + ": " + e.what());
  }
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
