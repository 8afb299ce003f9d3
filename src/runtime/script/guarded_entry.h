#pragma once

#include <exception>
#include <string>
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

namespace detail {

// The guarded entries of registered members (guarded_entry.cpp), which a
// state installs in its class tables (class_tables.cpp). Upvalue 1 is the
// member's record: a MethodInfo, a PropertyInfo, or for ValueGetterEntry
// the property's ValueSink.
int MethodEntry(lua_State* L);
int CallCtorEntry(lua_State* L);  // `Class(...)`: drops the class table first
int GetterEntry(lua_State* L);
int ValueGetterEntry(lua_State* L);
int SetterEntry(lua_State* L);

// Chunk name of the bridge's own Lua code; error positions skip it.
inline constexpr const char* kBridgeChunk = "=[bridge]";
// Pushes "chunk:line: " of the nearest script frame that is not the bridge's.
void PushWhere(lua_State* L);
// The state's pending error: set while C++ objects are alive, raised (with
// the position) from the entry's own frame once none is left.
void SetPendingError(lua_State* L, std::string message);
int RaisePendingError(lua_State* L);

}  // namespace detail

}  // namespace hestrel::script
