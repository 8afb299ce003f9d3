#pragma once

#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/script/lua.h"
#include "runtime/script/script_ref_types.h"

namespace hestrel::script {

class Value;

// The one way native code calls into Lua:
//
//   LuaCall call(link, "OnUpdate");
//   if (!call) return;               // off the main thread: logged, not run
//   call.Reserve(n + 1);             // a clear ScriptError when it cannot grow
//   push the function, then its n arguments
//   int results = call.Run(LUA_MULTRET);  // protected, with a traceback
//   read results from call.first_result()
//
// The destructor puts the stack back as it found it, whatever happened.
class LuaCall {
 public:
  // Begins a call on the state's main thread and frees references dropped
  // on other threads. Off that thread, or on a closed state, nothing runs:
  // the call tests false and an error naming `what` is logged.
  LuaCall(detail::StateLink& link, std::string_view what) {
    if (std::this_thread::get_id() != link.main_thread || !link.L) {
      Refuse(link, what);
      return;
    }
    L_ = link.L;
    if (link.has_pending.load(std::memory_order_acquire)) link.DrainPending();
    base_ = lua_gettop(L_);
    Reserve(2);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, link.traceback_ref);
  }
  ~LuaCall() {
    if (L_) lua_settop(L_, base_);
  }
  LuaCall(const LuaCall&) = delete;
  LuaCall& operator=(const LuaCall&) = delete;

  explicit operator bool() const { return L_ != nullptr; }
  lua_State* lua() const { return L_; }

  // Room for `n` more values on the stack.
  void Reserve(int n) {
    if (n > 0 && !lua_checkstack(L_, n)) ThrowNoRoom(n);
  }

  // Calls the function pushed first with every value pushed after it. A
  // script error becomes a ScriptError carrying its traceback. Gives the
  // number of results, which start at first_result().
  int Run(int nresults) {
    int nargs = lua_gettop(L_) - base_ - 2;
    if (lua_pcall(L_, nargs, nresults, base_ + 1) != 0) ThrowError();
    return lua_gettop(L_) - base_ - 1;
  }
  int first_result() const { return base_ + 2; }

  // Every result, converted; nullopt when there were none.
  std::optional<std::vector<Value>> Results() const;

 private:
  static void Refuse(const detail::StateLink& link, std::string_view what);
  [[noreturn]] void ThrowNoRoom(int n);
  [[noreturn]] void ThrowError();

  lua_State* L_ = nullptr;
  int base_ = 0;
};

}  // namespace hestrel::script
