#pragma once

// The one place that includes the interpreter's C API, so the choice between
// LuaJIT and PUC Lua 5.1 stays a build switch: include this, never the
// interpreter's own headers.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace hestrel::script {

// Makes a registry-held table whose keys ("k") or values ("v") are weak and
// returns its reference.
inline int NewWeakTableRef(lua_State* L, const char* mode) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, mode);
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace hestrel::script
