#include "runtime/script/script_routines.h"

#include <memory>
#include <string>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/script/convert.h"
#include "runtime/script/lua_call.h"

namespace hestrel::script {

namespace {

// Marks a yield that asks for a wait: (tag, kind, seconds).
const char kWaitTag = 0;
// Left alone on a routine's stack while it waits for us. A script that
// resumes the thread by hand drops it; such a routine is not resumed again.
const char kParkedTag = 0;

// One script routine: its thread, kept in the registry while it runs.
struct ScriptRoutineFrame {
  std::shared_ptr<detail::StateLink> link;
  lua_State* co = nullptr;
  int ref = LUA_NOREF;
  int nargs = 0;
  bool started = false;
  // The object a script gave the routine: it ends when that is destroyed
  // or deactivated. Empty for a routine of the host alone.
  hestrel::Handle<hestrel::Object> owner;
  hestrel::GameObject* (*owner_object)(hestrel::Object*) = nullptr;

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
    lua_State* L = call.lua();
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
    if (!link->L || OwnerGone()) return false;
    int n = started ? 0 : nargs;
    if (started) {
      // Resumed or finished by hand since it last waited for us: done.
      if (lua_status(co) != LUA_YIELD || lua_gettop(co) != 1 || lua_touserdata(co, 1) != &kParkedTag) return false;
      lua_settop(co, 0);
    }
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
      lua_pushlightuserdata(co, const_cast<char*>(&kParkedTag));
      return true;
    }
    if (status != 0) Failed();
    return false;
  }

  bool OwnerGone() const {
    if (!owner_object) return false;
    hestrel::Object* o = owner.get();
    if (!o) return true;
    hestrel::GameObject* go = owner_object(o);
    return !go || !go->activeInHierarchy();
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
// Upvalue 2: the table of routine threads. Upvalue 3: the metatable of the
// routine handles StartRoutine gives out.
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

// What a script holds of a routine: its number, never its coroutine.
struct RoutineId {
  std::uint64_t id;
};

// The routine a handle at `idx` names, or 0.
std::uint64_t HandleId(lua_State* L, int idx) {
  auto* h = static_cast<RoutineId*>(lua_touserdata(L, idx));
  if (!h || lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return 0;
  const bool ours = lua_rawequal(L, -1, lua_upvalueindex(3)) != 0;
  lua_pop(L, 1);
  return ours ? h->id : 0;
}

int RoutineToString(lua_State* L) {
  auto* h = static_cast<RoutineId*>(lua_touserdata(L, 1));
  lua_pushfstring(L, "routine: %d", h ? static_cast<int>(h->id) : 0);
  return 1;
}

// The engine object at `idx` as a routine owner, and how to find its game
// object; a destroyed one gives null.
hestrel::Object* OwnerAt(lua_State* L, int idx, hestrel::GameObject* (*&object_of)(hestrel::Object*)) {
  Box* b = ToBox(L, idx);
  if (!b || BoxDestroyed(b)) return nullptr;
  if (auto* go = BoxAs<hestrel::GameObject>(b)) {
    object_of = [](hestrel::Object* o) { return static_cast<hestrel::GameObject*>(o); };
    return go;
  }
  if (auto* c = BoxAs<hestrel::Component>(b)) {
    object_of = [](hestrel::Object* o) { return static_cast<hestrel::Component*>(o)->gameObject(); };
    return c;
  }
  return nullptr;
}

// Leaves its C++ scope before the caller raises.
bool GuardedStart(lua_State* L, ScriptRoutines* r, const ScriptRoutines::StartInfo& info, bool& started) {
  try {
    started = r->Start(info).running();
    return true;
  } catch (const std::exception& e) {
    ScriptState::From(L)->pending_error() = std::string("StartRoutine: ") + e.what();
  }
  return false;
}

// StartRoutine(fn, ...) / StartRoutineOn(owner, fn, ...) -> a handle of the
// routine, or nil when the host cannot run routines (destroyed or inactive)
// or it finished at once.
int StartWith(lua_State* L, const char* name, hestrel::Object* owner,
              hestrel::GameObject* (*owner_object)(hestrel::Object*)) {
  ScriptRoutines* r = Up(L);
  if (!r) return luaL_error(L, "%s: the routines are closed", name);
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
  ScriptRoutines::StartInfo info{co, ref, n - 1, owner, owner_object, r->NextId()};
  bool started = false;
  if (!GuardedStart(L, r, info, started)) {
    lua_pushstring(L, ScriptState::From(L)->pending_error().c_str());
    return lua_error(L);
  }
  if (!started) {
    lua_pushnil(L);
    return 1;
  }
  auto* h = static_cast<RoutineId*>(lua_newuserdata(L, sizeof(RoutineId)));
  h->id = info.id;
  lua_pushvalue(L, lua_upvalueindex(3));
  lua_setmetatable(L, -2);
  return 1;
}

int StartRoutineEntry(lua_State* L) { return StartWith(L, "StartRoutine", nullptr, nullptr); }

int StartRoutineOnEntry(lua_State* L) {
  hestrel::GameObject* (*owner_object)(hestrel::Object*) = nullptr;
  hestrel::Object* owner = OwnerAt(L, 1, owner_object);
  if (!owner) {
    if (lua_type(L, 1) == LUA_TUSERDATA && ToBox(L, 1) && BoxDestroyed(ToBox(L, 1))) {
      hestrel::Log::Error("StartRoutineOn: the owner is destroyed");
      lua_pushnil(L);
      return 1;
    }
    return luaL_argerror(L, 1, "game object or component expected");
  }
  if (!owner_object(owner) || !owner_object(owner)->activeInHierarchy()) {
    hestrel::Log::Error("StartRoutineOn: the owner is inactive");
    lua_pushnil(L);
    return 1;
  }
  lua_remove(L, 1);
  return StartWith(L, "StartRoutineOn", owner, owner_object);
}

int StopRoutineEntry(lua_State* L) {
  ScriptRoutines* r = Up(L);
  if (std::uint64_t id = HandleId(L, 1); r && id) r->Stop(id);
  return 0;
}

struct Global {
  const char* name;
  lua_CFunction fn;
};
constexpr Global kGlobals[] = {
    {"StartRoutine", StartRoutineEntry},   {"StartRoutineOn", StartRoutineOnEntry},
    {"StopRoutine", StopRoutineEntry},
    {"WaitForSeconds", WaitForSecondsEntry}, {"WaitForEndOfFrame", WaitForEndOfFrameEntry},
    {"WaitForFixedUpdate", WaitForFixedUpdateEntry}, {"YieldFrame", YieldFrameEntry},
};

}  // namespace

ScriptRoutines::ScriptRoutines(ScriptState& state, hestrel::Behaviour* host) : state_(state), host_(host) {
  lua_State* L = state.lua();
  threads_ref_ = NewWeakTableRef(L, "k");
  auto* owner = static_cast<Owner*>(lua_newuserdata(L, sizeof(Owner)));
  owner->routines = this;
  owner_ = owner;
  owner_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushcfunction(L, RoutineToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  handle_meta_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  for (const Global& g : kGlobals) {
    lua_pushstring(L, g.name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, owner_ref_);
    lua_rawgeti(L, LUA_REGISTRYINDEX, threads_ref_);
    lua_rawgeti(L, LUA_REGISTRYINDEX, handle_meta_ref_);
    lua_pushcclosure(L, g.fn, 3);
    lua_rawset(L, LUA_GLOBALSINDEX);  // raw: no script metatable runs here
  }
  InstallYieldingPcall();
}

#if HESTREL_LUA_IS_JIT
void ScriptRoutines::InstallYieldingPcall() {}  // LuaJIT's pcall already lets a routine wait
void ScriptRoutines::RemoveYieldingPcall() {}
#else
namespace {
// PUC Lua cannot yield across pcall: inside a routine, pcall and xpcall run
// the function on a coroutine of their own (a routine thread too) and pass
// its waits on to the routine; coroutine.running there names the routine.
// Elsewhere they are the originals. xpcall's handler runs once the function
// has failed, with its error.
constexpr const char kYieldingPcall[] = R"(
local pcall, xpcall, threads = ...
local create, resume, status, yield, running =
  coroutine.create, coroutine.resume, coroutine.status, coroutine.yield, coroutine.running
-- threads[co] is true for a routine's own thread, and that thread for the
-- coroutines its pcalls run on.
local function routine_of(co)
  local t = co and threads[co]
  if t == true then return co end
  return t
end
local function step(co, handler, ok, ...)
  if not ok then
    if handler then return false, (handler(...)) end
    return false, ...
  end
  if status(co) == 'dead' then return true, ... end
  return step(co, handler, resume(co, yield(...)))
end
local function run(routine, f, handler, ...)
  local co = create(function(...) return f(...) end)
  threads[co] = routine
  return step(co, handler, resume(co, ...))
end
local function routine_pcall(f, ...)
  local routine = routine_of(running())
  if not routine then return pcall(f, ...) end
  return run(routine, f, nil, ...)
end
local function routine_xpcall(f, handler)
  local routine = routine_of(running())
  if not routine then return xpcall(f, handler) end
  return run(routine, f, handler)
end
-- Inside such a pcall the running coroutine is the routine's, as on LuaJIT.
local function routine_running()
  local co = running()
  return routine_of(co) or co
end
return routine_pcall, routine_xpcall, routine_running
)";
}  // namespace

void ScriptRoutines::InstallYieldingPcall() {
  LuaCall call(*state_.link(), "the routines' pcall");
  if (!call) return;
  lua_State* L = call.lua();
  call.Reserve(8);
  if (luaL_loadbuffer(L, kYieldingPcall, sizeof(kYieldingPcall) - 1, "=routines") != 0) {
    hestrel::Log::Error(std::string("routines: ") + lua_tostring(L, -1));
    return;
  }
  lua_getglobal(L, "pcall");
  lua_pushvalue(L, -1);
  original_pcall_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "xpcall");
  lua_pushvalue(L, -1);
  original_xpcall_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_rawgeti(L, LUA_REGISTRYINDEX, threads_ref_);
  try {
    call.Run(3);
  } catch (const ScriptError& e) {
    hestrel::Log::Error(std::string("routines: ") + e.what());
    return;
  }
  lua_getglobal(L, "coroutine");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "running");
    original_running_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "running");
  }
  lua_pop(L, 2);
  lua_setglobal(L, "xpcall");
  lua_setglobal(L, "pcall");
}

void ScriptRoutines::RemoveYieldingPcall() {
  lua_State* L = state_.lua();
  if (original_pcall_ref_ != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, original_pcall_ref_);
    lua_setglobal(L, "pcall");
    luaL_unref(L, LUA_REGISTRYINDEX, original_pcall_ref_);
  }
  if (original_xpcall_ref_ != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, original_xpcall_ref_);
    lua_setglobal(L, "xpcall");
    luaL_unref(L, LUA_REGISTRYINDEX, original_xpcall_ref_);
  }
  if (original_running_ref_ != LUA_NOREF) {
    lua_getglobal(L, "coroutine");
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, original_running_ref_);
      lua_setfield(L, -2, "running");
    }
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, original_running_ref_);
  }
}
#endif

ScriptRoutines::~ScriptRoutines() {
  if (!state_.link()->L) return;
  lua_State* L = state_.lua();
  for (const Global& g : kGlobals) {
    lua_pushstring(L, g.name);
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  RemoveYieldingPcall();
  static_cast<Owner*>(owner_)->routines = nullptr;
  luaL_unref(L, LUA_REGISTRYINDEX, owner_ref_);
  luaL_unref(L, LUA_REGISTRYINDEX, threads_ref_);
  luaL_unref(L, LUA_REGISTRYINDEX, handle_meta_ref_);
}

hestrel::RoutineHandle ScriptRoutines::Start(const StartInfo& info) {
  auto frame = std::make_shared<ScriptRoutineFrame>();
  frame->link = state_.link();
  frame->co = info.co;
  frame->ref = info.ref;
  frame->nargs = info.nargs;
  frame->owner = info.owner;
  frame->owner_object = info.owner_object;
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
  if (h.running()) running_[info.id] = h;
  return h;
}

void ScriptRoutines::Stop(std::uint64_t id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  hestrel::RoutineHandle h = it->second;
  running_.erase(it);
  if (hestrel::Behaviour* host = host_.get(); host && h.running()) host->StopRoutine(h);
}

hestrel::Routine ScriptRoutines::Wrap(const ScriptFunction& fn) {
  lua_State* L = state_.lua();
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
