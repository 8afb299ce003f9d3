#include "runtime/script/script_ref.h"

#include "runtime/script/convert.h"
#include "runtime/script/script_state.h"

namespace hestrel::script {

namespace detail {

void StateLink::Release(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (std::this_thread::get_id() == main_thread) {
    if (L) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  // Another thread may not touch the interpreter: queue it for the main thread.
  std::lock_guard lock(mutex);
  if (!L) return;
  pending.push_back(ref);
  has_pending.store(true, std::memory_order_release);
}

void StateLink::DrainPending() {
  std::vector<int> refs;
  {
    std::lock_guard lock(mutex);
    refs.swap(pending);
    has_pending.store(false, std::memory_order_relaxed);
  }
  if (!L) return;
  for (int r : refs) luaL_unref(L, LUA_REGISTRYINDEX, r);
}

RefHolder::~RefHolder() {
  if (link) link->Release(ref);
}

std::shared_ptr<RefHolder> MakeRef(lua_State* L, int idx) {
  if (lua_isnil(L, idx)) return nullptr;
  ScriptState* state = ScriptState::From(L);
  if (!state) return nullptr;
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return std::make_shared<RefHolder>(state->link(), ref);
}

}  // namespace detail

namespace {

// Frees the slot now; every copy sharing `ref` becomes dead.
void DisposeSlot(std::shared_ptr<detail::RefHolder>& ref) {
  if (!ref) return;
  if (ref->link) ref->link->Release(ref->ref);
  ref->ref = LUA_NOREF;
  ref.reset();
}

void PushSlot(lua_State* L, const std::shared_ptr<detail::RefHolder>& ref) {
  if (ref && ref->alive()) lua_rawgeti(L, LUA_REGISTRYINDEX, ref->ref);
  else lua_pushnil(L);
}

// Pushes the live table `ref` and its raw field `name`; gives the state.
lua_State* PushRawField(const detail::RefHolder& ref, std::string_view name) {
  lua_State* L = ref.link->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  return L;
}

}  // namespace

detail::StateLink& ScriptFunction::Link() const {
  if (!IsAlive()) throw ScriptError("call of a released script function");
  return *ref_->link;
}

void ScriptFunction::CallValues(const ScriptTable* self, std::span<const Value> args) const {
  LuaCall call(Link(), "a script function");
  if (!call) return;
  lua_State* L = call.lua();
  bool with_self = self && *self;
  call.Reserve(static_cast<int>(args.size()) + 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_->ref);
  if (with_self) self->Push(L);
  for (const Value& v : args) PushValue(L, v);
  call.Run(0);
}

void ScriptFunction::Dispose() { DisposeSlot(ref_); }

void CallOnce(ScriptFunction& fn, std::span<const Value> args) {
  try {
    fn.CallValues(nullptr, args);
  } catch (...) {
    fn.Dispose();
    throw;
  }
  fn.Dispose();
}

void ScriptFunction::Push(lua_State* L) const { PushSlot(L, ref_); }

ScriptFunction ScriptTable::GetFunction(std::string_view name) const {
  if (!IsAlive()) return {};
  lua_State* L = PushRawField(*ref_, name);
  ScriptFunction fn;
  if (lua_type(L, -1) == LUA_TFUNCTION) fn = ScriptFunction(L, -1);
  lua_pop(L, 2);
  return fn;
}

std::optional<std::string> ScriptTable::GetString(std::string_view name) const {
  if (!IsAlive()) return std::nullopt;
  lua_State* L = PushRawField(*ref_, name);
  std::optional<std::string> out;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    out.emplace(s, n);
  }
  lua_pop(L, 2);
  return out;
}

void ScriptTable::Dispose() { DisposeSlot(ref_); }

void ScriptTable::Push(lua_State* L) const { PushSlot(L, ref_); }

}  // namespace hestrel::script
