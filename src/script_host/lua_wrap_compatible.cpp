/*
 * A Lua chunk of `x = x or {}` lines, which leave existing tables untouched.
 */
#include "script_host/lua_wrap_compatible.h"

namespace hestrel {

const char* const LuaWrapCompatible::LuaWrapStr =
    "Hestrel = Hestrel or {}\n"
    "IO = IO or {}\n"
    "Engine = Engine or {}\n"
    "_G = _G or {}\n";

}  // namespace hestrel
