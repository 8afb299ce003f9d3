#pragma once

#include "runtime/script/lua.h"

namespace hestrel {

// The `require` searcher that reads scripts through LuaFileUtils::Instance.
// `require "Hall.View.Login"` looks up "hall/view/login.lua"; the compiled
// chunk is named by the name as given; before `require` runs it the script
// global _vLualoadedFinish (hall map) or _vModuleLualoadedFinish (module map)
// is called, when it exists, with the name in dotted form. A name the file
// source does not know yields nothing, so `require` goes on searching.
int RequireLoader(lua_State* L);

// Inserts RequireLoader at package.loaders[2], right after the preload
// searcher. False when the interpreter has no package.loaders.
bool InstallRequireLoader(lua_State* L);

}  // namespace hestrel
