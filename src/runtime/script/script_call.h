#pragma once

// The bodies of ScriptFunction's call templates (declared in
// script_ref_types.h): they convert their arguments and results, so they
// come after the conversions. Include script_ref.h or convert.h, not this.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/script/conversions.h"
#include "runtime/script/errors.h"
#include "runtime/script/lua_call.h"
#include "runtime/script/script_ref_types.h"

namespace hestrel::script {

namespace detail {
template <class A>
void PushArg(lua_State* L, const A& a) {
  if constexpr (std::is_convertible_v<const A&, const char*> || std::is_array_v<A>) {
    lua_pushstring(L, a);
  } else {
    Convert<std::remove_cvref_t<A>>::Push(L, a);
  }
}
}  // namespace detail

template <int NResults, class... A>
void ScriptFunction::Invoke(LuaCall& call, const ScriptTable* self, const A&... args) const {
  lua_State* L = call.lua();
  call.Reserve(static_cast<int>(sizeof...(A)) + 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  if (self) self->Push(L);
  (detail::PushArg(L, args), ...);
  call.Run(NResults);
}

template <class... A>
void ScriptFunction::Call(const A&... args) const {
  LuaCall call(Link(), "a script function");
  if (call) Invoke<0>(call, nullptr, args...);
}

template <class... A>
void ScriptFunction::CallWithSelf(const ScriptTable* self, const A&... args) const {
  LuaCall call(Link(), "a script function");
  if (call) Invoke<0>(call, self, args...);
}

template <class... A>
std::optional<std::vector<Value>> ScriptFunction::CallCollect(const A&... args) const {
  LuaCall call(Link(), "a script function");
  if (!call) return std::nullopt;
  Invoke<LUA_MULTRET>(call, nullptr, args...);
  return call.Results();
}

template <class R, class... A>
R ScriptFunction::CallAsWithSelf(const ScriptTable* self, const A&... args) const {
  using D = std::remove_cvref_t<R>;
  LuaCall call(Link(), "a script function");
  if (!call) return D{};
  Invoke<1>(call, self, args...);
  lua_State* L = call.lua();
  if (lua_type(L, -1) == LUA_TNIL) return D{};
  try {
    return Convert<D>::Get(L, -1);
  } catch (const ArgError& e) {
    throw ScriptError(std::string("bad result of a script function (") + e.what() + ")");
  }
}

template <class R, class... A>
R ScriptFunction::CallAs(const A&... args) const {
  return CallAsWithSelf<R>(nullptr, args...);
}

}  // namespace hestrel::script
