#include "runtime/script/script_routines.h"

#include <memory>
#include <string>

#include "runtime/core/log.h"
#include "runtime/script/lua_call.h"

namespace hestrel::script {

namespace {

// Marks a yield that asks for a wait: (tag, kind, seconds).
const char kWaitTag = 0;

// One script routine: its thread, kept in the registry while it runs.
struct ScriptRoutineFrame {
  std::shared_ptr<detail::StateLink> link;
  lua_State* co = nullptr;
  int ref = LUA_NOREF;
  int nargs = 0;
  bool started = false;

  ~ScriptRoutineFrame() {
    if (link) link->Release(ref);
  }

  // Logs a failed step with the coroutine's traceback.
  void Failed() {
    const char* msg = lua_tostring(co, -1);
    std::string text = std::string("script routine: ") + (msg ? msg : "(error object is not a string)");
    hestrel::Log::Error(Traceback(text));
  }

  std::string Traceback(const std::string& text) {
    LuaCall call(*link, "a routine's traceback");
    if (!call) return text;
    lua_State* L = call.L();
#if HESTREL_LUA_IS_JIT
    luaL_traceback(L, co, text.c_str(), 0);
#else
    // The handler closure keeps the original debug.traceback as its upvalue.
    call.Reserve(4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, link->traceback_ref);
    lua_getupvalue(L, -1, 1);
    lua_remove(L, -2);
    lua_pushthread(co);
    lua_xmove(co, L, 1);
    lua_pushlstring(L, text.data(), text.size());
    try {
      call.Run(1);
    } catch (const ScriptError&) {
      return text;
    }
#endif
    const char* full = lua_tostring(L, -1);
    return full ? full : text;
  }

  // Resumes the coroutine; false when it is over (returned, failed, or its
  // state closed). Otherwise `w` is what it waits for.
  bool Step(Wait& w) {
    if (!link->L) return false;
    int n = started ? 0 : nargs;
    started = true;
    int status = lua_resume(co, n);
    if (status == LUA_YIELD) {
      w = NextFrame();
      if (lua_gettop(co) >= 3 && lua_touserdata(co, 1) == &kWaitTag) {
        auto kind = static_cast<Wait::Kind>(lua_tointeger(co, 2));
        double seconds = lua_tonumber(co, 3);
        w = kind == Wait::Kind::Seconds ? WaitForSeconds(seconds) : hestrel::detail::MakeWait(kind);
      }
      lua_settop(co, 0);
      return true;
    }
    if (status != 0) Failed();
    return false;
  }
};

hestrel::Routine RunScriptRoutine(std::shared_ptr<ScriptRoutineFrame> frame) {
  for (;;) {
    Wait w;
    if (!frame->Step(w)) co_return;
    co_await w;
  }
}

// Upvalue 1 of every global: a userdata naming the owner, cleared when the
// owner goes, so a global kept by a script never reaches a dead object.
// Upvalue 2: the table of routine threads.
struct Owner {
  ScriptRoutines* routines;
};

ScriptRoutines* Up(lua_State* L) { return static_cast<Owner*>(lua_touserdata(L, lua_upvalueindex(1)))->routines; }

bool InRoutine(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushthread(L);
  lua_rawget(L, -2);
  bool in = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return in;
}

int YieldFor(lua_State* L, const char* name, Wait::Kind kind, double seconds) {
  if (!InRoutine(L)) return luaL_error(L, "%s called outside a routine", name);
  lua_settop(L, 0);
  lua_pushlightuserdata(L, const_cast<char*>(&kWaitTag));
  lua_pushinteger(L, static_cast<lua_Integer>(kind));
  lua_pushnumber(L, seconds);
  return lua_yield(L, 3);
}

int WaitForSecondsEntry(lua_State* L) {
  double s = luaL_checknumber(L, 1);
  return YieldFor(L, "WaitForSeconds", Wait::Kind::Seconds, s);
}
int WaitForEndOfFrameEntry(lua_State* L) { return YieldFor(L, "WaitForEndOfFrame", Wait::Kind::EndOfFrame, 0); }
int WaitForFixedUpdateEntry(lua_State* L) { return YieldFor(L, "WaitForFixedUpdate", Wait::Kind::FixedUpdate, 0); }
int YieldFrameEntry(lua_State* L) { return YieldFor(L, "YieldFrame", Wait::Kind::NextFrame, 0); }

// Leaves its C++ scope before the caller raises.
bool GuardedStart(lua_State* L, ScriptRoutines* r, lua_State* co, int ref, int nargs, bool& started) {
  try {
    started = r->Start(co, ref, nargs).running();
    return true;
  } catch (const std::exception& e) {
    ScriptState::From(L)->pending_error() = std::string("StartRoutine: ") + e.what();
  }
  return false;
}

// StartRoutine(fn, ...) -> the routine's coroutine, or nil when the host
// cannot run routines (destroyed or inactive) or it finished at once.
int StartRoutineEntry(lua_State* L) {
  ScriptRoutines* r = Up(L);
  if (!r) return luaL_error(L, "StartRoutine: the routines are closed");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  int n = lua_gettop(L);
  lua_State* co = lua_newthread(L);
  // The function and its arguments move over whole, however many there are.
  if (!lua_checkstack(co, n + 1)) return luaL_error(L, "StartRoutine: too many arguments (%d)", n - 1);
  lua_insert(L, 1);
  lua_xmove(L, co, n);  // leaves the thread alone at 1
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, 1);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_pushvalue(L, 1);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  bool started = false;
  if (!GuardedStart(L, r, co, ref, n - 1, started)) {
    lua_pushstring(L, ScriptState::From(L)->pending_error().c_str());
    return lua_error(L);
  }
  if (!started) lua_pushnil(L);
  else lua_pushvalue(L, 1);
  return 1;
}

int StopRoutineEntry(lua_State* L) {
  ScriptRoutines* r = Up(L);
  if (r && lua_type(L, 1) == LUA_TTHREAD) r->Stop(lua_tothread(L, 1));
  return 0;
}

struct Global {
  const char* name;
  lua_CFunction fn;
};
constexpr Global kGlobals[] = {
    {"StartRoutine", StartRoutineEntry},   {"StopRoutine", StopRoutineEntry},
    {"WaitForSeconds", WaitForSecondsEntry}, {"WaitForEndOfFrame", WaitForEndOfFrameEntry},
    {"WaitForFixedUpdate", WaitForFixedUpdateEntry}, {"YieldFrame", YieldFrameEntry},
};

}  // namespace

ScriptRoutines::ScriptRoutines(ScriptState& state, hestrel::Behaviour* host) : state_(state), host_(host) {
  lua_State* L = state.L();
  threads_ref_ = NewWeakTableRef(L, "k");
  auto* owner = static_cast<Owner*>(lua_newuserdata(L, sizeof(Owner)));
  owner->routines = this;
  owner_ = owner;
  owner_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  for (const Global& g : kGlobals) {
    lua_pushstring(L, g.name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, owner_ref_);
    lua_rawgeti(L, LUA_REGISTRYINDEX, threads_ref_);
    lua_pushcclosure(L, g.fn, 2);
    lua_rawset(L, LUA_GLOBALSINDEX);  // raw: no script metatable runs here
  }
}

ScriptRoutines::~ScriptRoutines() {
  if (!state_.link()->L) return;
  lua_State* L = state_.L();
  for (const Global& g : kGlobals) {
    lua_pushstring(L, g.name);
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  static_cast<Owner*>(owner_)->routines = nullptr;
  luaL_unref(L, LUA_REGISTRYINDEX, owner_ref_);
  luaL_unref(L, LUA_REGISTRYINDEX, threads_ref_);
}

hestrel::RoutineHandle ScriptRoutines::Start(lua_State* co, int ref, int nargs) {
  auto frame = std::make_shared<ScriptRoutineFrame>();
  frame->link = state_.link();
  frame->co = co;
  frame->ref = ref;
  frame->nargs = nargs;
  hestrel::Behaviour* host = host_.get();
  if (!host) {
    hestrel::Log::Error("StartRoutine: the routine host is gone");
    return {};
  }
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->second.running()) ++it;
    else it = running_.erase(it);
  }
  hestrel::RoutineHandle h = host->StartRoutine(RunScriptRoutine(std::move(frame)), "script");
  if (h.running()) running_[co] = h;
  return h;
}

void ScriptRoutines::Stop(lua_State* co) {
  auto it = running_.find(co);
  if (it == running_.end()) return;
  hestrel::RoutineHandle h = it->second;
  running_.erase(it);
  if (hestrel::Behaviour* host = host_.get(); host && h.running()) host->StopRoutine(h);
}

hestrel::Routine ScriptRoutines::Wrap(const ScriptFunction& fn) {
  lua_State* L = state_.L();
  auto frame = std::make_shared<ScriptRoutineFrame>();
  frame->link = state_.link();
  lua_State* co = lua_newthread(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, threads_ref_);
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  frame->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  frame->co = co;
  fn.Push(co);
  frame->nargs = 0;
  return RunScriptRoutine(std::move(frame));
}

}  // namespace hestrel::script
