#pragma once

#include <exception>
#include <string_view>

#include "runtime/script/lua.h"

namespace hestrel::script {

// The one guard of a Lua C function's native work: runs `body` and hands any
// failure to `failed` as an exception_ptr. `failed` records the message and
// gives the entry's result; the entry raises the error once no C++ object is
// left in its frame. A Lua error unwinding through `body` passes on
// untouched: LuaJIT raises those as foreign C++ exceptions. PUC Lua longjmps,
// so there the catch-all only sees foreign C++ exceptions, and fails the
// call on them too.
template <class Body, class Failed>
auto GuardedEntry(Body&& body, Failed&& failed) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception&) {
    return failed(std::current_exception());
#if HESTREL_LUA_IS_JIT
  } catch (...) {
    throw;
#else
  } catch (...) {
    return failed(std::current_exception());
#endif
  }
}

// Raises `message` as a script error prefixed with the calling script's
// position ("file:line: "), as every bound member's errors are.
int RaiseWithPosition(lua_State* L, std::string_view message);

}  // namespace hestrel::script
