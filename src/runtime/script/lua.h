#pragma once

// The one place that includes the interpreter's C API, so the choice between
// LuaJIT and PUC Lua 5.1 stays a build switch.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
