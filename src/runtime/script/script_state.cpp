#include "runtime/script/script_state.h"

#include <cstring>
#include <exception>

#include "runtime/script/byte_array.h"
#include "runtime/script/convert.h"
#include "runtime/script/guarded_entry.h"
#include "runtime/script/overload_choice.h"

namespace hestrel::script {

namespace {

const char kStateKey = 0;
// Chunk name of the bridge's own Lua code; error positions skip it.
constexpr const char* kBridgeChunk = "=[bridge]";

// Makes a class's __index: methods first (a plain table lookup that LuaJIT
// compiles), then property getters, then the error for an unknown member.
constexpr const char* kIndexFactory = R"(
local methods, getters, miss = ...
return function(self, key)
  local m = methods[key]
  if m ~= nil then return m end
  local g = getters[key]
  if g ~= nil then return g(self) end
  return miss(self, key)
end
)";

// ---- raising errors outside every C++ scope --------------------------------

// Pushes "chunk:line: " of the nearest script frame that is not the bridge's.
void PushWhere(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; level < 4 && lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar)) break;
    if (std::strcmp(ar.source, kBridgeChunk) == 0) continue;
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
    break;
  }
  lua_pushliteral(L, "");
}

// No C++ object lives in this frame, so the longjmp (or LuaJIT's unwind)
// skips no destructor.
int RaisePending(lua_State* L) { return RaiseWithPosition(L, ScriptState::From(L)->pending_error()); }

void SetPending(lua_State* L, std::string msg) { ScriptState::From(L)->pending_error() = std::move(msg); }

std::string OwnerName(const std::string& full) {
  auto dot = full.rfind('.');
  return dot == std::string::npos ? full : full.substr(0, dot);
}

std::string DestroyedText(const std::string& member, const DestroyedError& e) {
  return "attempt to use '" + member + "' on a destroyed " + (e.cls() ? e.cls()->full_name : OwnerName(member));
}

std::string ArgText(const ArgError& e, const std::string& member, int first, bool has_self) {
  if (e.index() <= 0) return "bad call to '" + member + "' (" + e.what() + ")";
  if (has_self && e.index() == 1) return "bad self to '" + member + "' (" + e.what() + ")";
  return "bad argument #" + std::to_string(e.index() - first + 1) + " to '" + member + "' (" + e.what() + ")";
}

// ---- guarded calls: every C++ exception stops here -------------------------

// Formats the failure of a member call; kept out of line so the hot path
// stays small.
[[gnu::noinline]] void MethodFailed(lua_State* L, const MethodInfo& m, int first, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ArgError& e) {
    SetPending(L, ArgText(e, m.full_name, first, !m.is_static));
  } catch (const DestroyedError& e) {
    SetPending(L, DestroyedText(m.full_name, e));
  } catch (const ScriptError& e) {
    std::string what = e.what();
    // The bridge's own call errors already name the member.
    if (what.find("'" + m.full_name + "'") != std::string::npos) SetPending(L, what);
    else SetPending(L, m.full_name + ": " + what);
  } catch (const std::exception& e) {
    SetPending(L, m.full_name + ": " + e.what());
  } catch (...) {
    SetPending(L, m.full_name + ": unknown exception");
  }
}

inline int GuardedMethod(lua_State* L, const MethodInfo& m, int first) {
  return GuardedEntry(
      [&] {
        const OverloadInfo& o = m.overloads.size() == 1 ? m.overloads.front() : PickStack(L, m, first);
        return o.lua(L, o, first);
      },
      [&](std::exception_ptr failure) {
        MethodFailed(L, m, first, std::move(failure));
        return -1;
      });
}

// `value` is the stack index of the value being set, 0 for a read.
[[gnu::noinline]] void PropertyFailed(lua_State* L, const PropertyInfo& p, int self, int value,
                                      std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ArgError& e) {
    if (value != 0 && e.index() == value) SetPending(L, "bad value for '" + p.full_name + "' (" + e.what() + ")");
    else SetPending(L, ArgText(e, p.full_name, 2, self != 0));
  } catch (const DestroyedError& e) {
    SetPending(L, DestroyedText(p.full_name, e));
  } catch (const std::exception& e) {
    SetPending(L, p.full_name + ": " + e.what());
  } catch (...) {
    SetPending(L, p.full_name + ": unknown exception");
  }
}

int GuardedGet(lua_State* L, const PropertyInfo& p, int self) {
  return GuardedEntry([&] { return p.lua_get(L, p, self); },
                      [&](std::exception_ptr failure) {
                        PropertyFailed(L, p, self, 0, std::move(failure));
                        return -1;
                      });
}

int GuardedValueGet(lua_State* L, ValueSink& sink, int self) {
  const PropertyInfo& p = *sink.property;
  return GuardedEntry([&] { return p.lua_get_value(L, p, self, sink); },
                      [&](std::exception_ptr failure) {
                        PropertyFailed(L, p, self, 0, std::move(failure));
                        return -1;
                      });
}

int GuardedSet(lua_State* L, const PropertyInfo& p, int self, int value) {
  return GuardedEntry(
      [&] {
        p.lua_set(L, p, self, value);
        return 0;
      },
      [&](std::exception_ptr failure) {
        PropertyFailed(L, p, self, value, std::move(failure));
        return -1;
      });
}

// ---- entry points ----------------------------------------------------------

int MethodEntry(lua_State* L) {
  auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = GuardedMethod(L, *m, m->is_static ? 1 : 2);
  return n >= 0 ? n : RaisePending(L);
}

// `Class(...)`: the class table comes first and is dropped.
int CallCtorEntry(lua_State* L) {
  lua_remove(L, 1);
  return MethodEntry(L);
}

int GetterEntry(lua_State* L) {
  auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = GuardedGet(L, *p, p->is_static ? 0 : 1);
  return n >= 0 ? n : RaisePending(L);
}

// A getter of a value class: its upvalue is the property's sink in this state.
int ValueGetterEntry(lua_State* L) {
  auto* sink = static_cast<ValueSink*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = GuardedValueGet(L, *sink, sink->property->is_static ? 0 : 1);
  return n >= 0 ? n : RaisePending(L);
}

int SetterEntry(lua_State* L) {
  auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = p->is_static ? GuardedSet(L, *p, 0, 1) : GuardedSet(L, *p, 1, 2);
  return n >= 0 ? 0 : RaisePending(L);
}

const ScriptState::BoundClass* UpClass(lua_State* L) {
  return static_cast<const ScriptState::BoundClass*>(lua_touserdata(L, lua_upvalueindex(1)));
}

void PushKey(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER) lua_pushvalue(L, idx);
  else lua_pushstring(L, luaL_typename(L, idx));
  lua_tostring(L, -1);
}

// True when `key` has an entry in the table `ref` or along its base chain.
bool HasEntry(lua_State* L, int ref, int key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, key);
  lua_gettable(L, -2);
  bool found = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return found;
}

int RaiseMember(lua_State* L, const char* fmt, const char* cls, int key) {
  PushWhere(L);
  PushKey(L, key);
  lua_pushfstring(L, fmt, cls, lua_tostring(L, -1));
  lua_remove(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

// (self, key) that neither a method nor a getter answered.
int IndexMissEntry(lua_State* L) {
  const ScriptState::BoundClass* bc = UpClass(L);
  const char* cls = bc->cls->full_name.c_str();
  if (HasEntry(L, bc->setters, 2)) return RaiseMember(L, "'%s.%s' is write-only", cls, 2);
  return RaiseMember(L, "'%s' has no member '%s'", cls, 2);
}

int NewIndexEntry(lua_State* L) {
  const ScriptState::BoundClass* bc = UpClass(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, bc->setters);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pop(L, 2);
  const char* cls = bc->cls->full_name.c_str();
  if (HasEntry(L, bc->getters, 2)) return RaiseMember(L, "'%s.%s' is read-only", cls, 2);
  if (HasEntry(L, bc->methods, 2)) return RaiseMember(L, "'%s.%s' is a method and cannot be assigned", cls, 2);
  return RaiseMember(L, "'%s' has no member '%s'", cls, 2);
}

// Pushes the table `ref` and its own entry (no metatable) for the key at `key`.
void PushRawEntry(lua_State* L, int ref, int key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, key);
  lua_rawget(L, -2);
}

// True when a class from `start` down its base chain has an own entry for the
// key at index 2 in its table `table`.
bool ChainHasEntry(lua_State* L, const ScriptState::BoundClass* start, int ScriptState::BoundClass::*table) {
  for (const ScriptState::BoundClass* bc = start; bc; bc = bc->base) {
    PushRawEntry(L, bc->*table, 2);
    bool found = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (found) return true;
  }
  return false;
}

// Static reads the statics table did not answer: static getters, then the
// base classes' statics.
int StaticIndexEntry(lua_State* L) {
  const ScriptState::BoundClass* start = UpClass(L);
  for (const ScriptState::BoundClass* bc = start; bc; bc = bc->base) {
    PushRawEntry(L, bc->static_getters, 2);
    if (lua_isfunction(L, -1)) {
      lua_call(L, 0, 1);
      return 1;
    }
    lua_pop(L, 2);
    if (bc != start) {
      PushRawEntry(L, bc->statics, 2);
      if (!lua_isnil(L, -1)) return 1;
      lua_pop(L, 2);
    }
  }
  // A method through its class table, the receiver first: Class.M(obj, x)
  // is obj:M(x). The methods table looks along the base chain itself.
  lua_rawgeti(L, LUA_REGISTRYINDEX, start->methods);
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 2);
  const char* cls = start->cls->full_name.c_str();
  if (ChainHasEntry(L, start, &ScriptState::BoundClass::static_setters))
    return RaiseMember(L, "'%s.%s' is write-only", cls, 2);
  return RaiseMember(L, "'%s' has no static member '%s'", cls, 2);
}

int StaticNewIndexEntry(lua_State* L) {
  const ScriptState::BoundClass* start = UpClass(L);
  for (const ScriptState::BoundClass* bc = start; bc; bc = bc->base) {
    PushRawEntry(L, bc->static_setters, 2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 3);
      lua_call(L, 1, 0);
      return 0;
    }
    lua_pop(L, 2);
  }
  const char* cls = start->cls->full_name.c_str();
  if (ChainHasEntry(L, start, &ScriptState::BoundClass::static_getters))
    return RaiseMember(L, "'%s.%s' is read-only", cls, 2);
  return RaiseMember(L, "'%s' has no static member '%s'", cls, 2);
}

int GcEntry(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) return 0;
  if (b->kind == BoxKind::Value) {
    if (b->cls && b->cls->destroy_value) b->cls->destroy_value(b->ptr);
  } else {
    static_cast<KeptBox*>(b)->~KeptBox();
  }
  b->magic = 0;
  return 0;
}

int EqEntry(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool eq = false;
  if (a && b) {
    if (a->kind == BoxKind::Value || b->kind == BoxKind::Value) {
      eq = a->cls == b->cls && a->kind == b->kind && a->cls->value_equal && a->cls->value_equal(a->ptr, b->ptr);
    } else if (a->kind == BoxKind::Engine && b->kind == BoxKind::Engine) {
      eq = KeepOf(a) == KeepOf(b);  // same liveness slot: the same engine object
    } else {
      eq = a->ptr == b->ptr;
    }
  }
  lua_pushboolean(L, eq);
  return 1;
}

bool GuardedToString(lua_State* L, const Box* b, std::string& out) {
  try {
    const std::string& cls = b->cls->full_name;
    if (b->kind == BoxKind::Engine) {
      if (SlotDead(KeepOf(b))) {
        out = "destroyed (" + cls + ")";
        return true;
      }
      if (!b->cls->to_string) {
        auto* slot = static_cast<hestrel::detail::ObjectSlot*>(KeepOf(b).get());
        out = slot->object->name() + " (" + cls + ")";
        return true;
      }
    }
    out = b->cls->to_string ? b->cls->to_string(b->ptr) : cls;
    return true;
  } catch (const std::exception& e) {
    SetPending(L, b->cls->full_name + ".ToString: " + e.what());
  }
  return false;
}

int ToStringEntry(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b || !b->cls) {
    lua_pushliteral(L, "native object");
    return 1;
  }
  std::string& scratch = ScriptState::From(L)->pending_error();
  if (!GuardedToString(L, b, scratch)) return RaisePending(L);
  lua_pushlstring(L, scratch.data(), scratch.size());
  return 1;
}

int MakeDelegate(lua_State* L, int first) {
  const ScriptState::BoundClass* bc = UpClass(L);
  if (lua_type(L, first) != LUA_TFUNCTION) {
    PushWhere(L);
    lua_pushfstring(L, "bad argument #1 to '%s' (function expected, got %s)", bc->cls->full_name.c_str(),
                    luaL_typename(L, first));
    lua_concat(L, 2);
    return lua_error(L);
  }
  int t = lua_type(L, first + 1);
  if (t != LUA_TNONE && t != LUA_TNIL && t != LUA_TTABLE) {
    PushWhere(L);
    lua_pushfstring(L, "bad argument #2 to '%s' (table expected, got %s)", bc->cls->full_name.c_str(),
                    luaL_typename(L, first + 1));
    lua_concat(L, 2);
    return lua_error(L);
  }
  ScriptState::From(L)->PushBox(L, *const_cast<ScriptState::BoundClass*>(bc), BoxKind::Shared, nullptr, nullptr,
                                nullptr);
  Box* box = static_cast<Box*>(lua_touserdata(L, -1));
  auto data = std::make_shared<DelegateData>();
  data->fn = ScriptFunction(L, first);
  if (t == LUA_TTABLE) data->self = ScriptTable(L, first + 1);
  box->ptr = data.get();
  KeepOf(box) = std::move(data);
  return 1;
}

int DelegateNewEntry(lua_State* L) { return MakeDelegate(L, 1); }
int DelegateCallEntry(lua_State* L) { return MakeDelegate(L, 2); }

int TracebackHandler(lua_State* L) {
  if (!lua_isstring(L, 1)) {
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    lua_replace(L, 1);
  }
#if HESTREL_LUA_IS_JIT
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
#else
  lua_pushvalue(L, lua_upvalueindex(1));  // the original debug.traceback
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
#endif
  return 1;
}

// (path, want_type): walks "A.B.c" from the globals; run protected, since a
// class table raises on an unknown static member.
int LookupEntry(lua_State* L) {
  size_t n = 0;
  const char* path = lua_tolstring(L, 1, &n);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= n) {
    size_t end = start;
    while (end < n && path[end] != '.') ++end;
    int t = lua_type(L, -1);
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, path + start, end - start);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    start = end + 1;
  }
  return 1;
}

}  // namespace

int RaiseWithPosition(lua_State* L, std::string_view message) {
  PushWhere(L);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return lua_error(L);
}

namespace detail {
int RaiseFailedCall(lua_State* L, int first, std::exception_ptr failure) {
  auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  MethodFailed(L, *m, first, std::move(failure));
  return -1;
}
int RaisePendingError(lua_State* L) { return RaisePending(L); }
}  // namespace detail

// ---- the state ---------------------------------------------------------------

ScriptState::ScriptState() {
  L_ = luaL_newstate();
  if (!L_) throw ScriptError("cannot create a Lua state");
  link_ = std::make_shared<detail::StateLink>();
  link_->L = L_;
  link_->main_thread = std::this_thread::get_id();
  lua_pushlightuserdata(L_, const_cast<char*>(&kStateKey));
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  InstallLibraries();
  detail::InstallByteArray(*this);
}

ScriptState::~ScriptState() {
  {
    std::lock_guard lock(link_->mutex);
    link_->L = nullptr;  // references still held by native code go dead
    link_->pending.clear();
  }
  lua_close(L_);
}

void ScriptState::InstallLibraries() {
  luaL_openlibs(L_);
#if HESTREL_LUA_IS_JIT
  // Scripts come from downloaded bundles: keep raw C access (ffi) out of reach.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "preload");
  lua_pushnil(L_);
  lua_setfield(L_, -2, "ffi");
  lua_pop(L_, 1);
  lua_getfield(L_, -1, "loaded");
  lua_pushnil(L_);
  lua_setfield(L_, -2, "ffi");
  lua_pop(L_, 2);
#endif
  lua_getglobal(L_, "debug");
  lua_getfield(L_, -1, "traceback");
  lua_pushcclosure(L_, TracebackHandler, 1);
  link_->traceback_ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_pop(L_, 1);

  cache_ref_ = NewWeakTableRef(L_, "v");

  if (luaL_loadbuffer(L_, kIndexFactory, std::strlen(kIndexFactory), kBridgeChunk) != 0)
    throw ScriptError(lua_tostring(L_, -1));
  index_factory_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

ScriptState* ScriptState::From(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* s = static_cast<ScriptState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

ScriptState::BoundClass* ScriptState::Bound(const ClassInfo* cls) const {
  auto it = bound_.find(cls);
  return it == bound_.end() ? nullptr : it->second.get();
}

ScriptState::BoundClass* ScriptState::BoundFor(TypeId type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

ScriptState::BoundClass* ScriptState::BoundForCpp(std::type_index type) const {
  auto it = by_cpp_.find(type);
  return it == by_cpp_.end() ? nullptr : it->second;
}

void ScriptState::Bind(const TypeRegistry& registry) {
  for (const ClassInfo* cls : registry.classes()) BindClass(*cls);
}

namespace {
int NewRefTable(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// table[ref].metatable = {__index = table[base_ref]}: members inherit.
void ChainTo(lua_State* L, int ref, int base_ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, base_ref);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}
}  // namespace

ScriptState::BoundClass& ScriptState::NewBound(const ClassInfo& cls) {
  auto bc = std::make_unique<BoundClass>();
  bc->cls = &cls;
  if (cls.base) {
    if (!Bound(cls.base)) BindClass(*cls.base);
    bc->base = Bound(cls.base);
  }
  lua_State* L = L_;
  bc->methods = NewRefTable(L);
  bc->getters = NewRefTable(L);
  bc->setters = NewRefTable(L);
  bc->static_getters = NewRefTable(L);
  bc->static_setters = NewRefTable(L);
  if (bc->base) {
    ChainTo(L, bc->methods, bc->base->methods);
    ChainTo(L, bc->getters, bc->base->getters);
    ChainTo(L, bc->setters, bc->base->setters);
  }
  BoundClass* raw = bc.get();

  // The instances' metatable.
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, index_factory_ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, raw->methods);
  lua_rawgeti(L, LUA_REGISTRYINDEX, raw->getters);
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, IndexMissEntry, 1);
  lua_call(L, 3, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, NewIndexEntry, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, EqEntry);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, ToStringEntry);
  lua_setfield(L, -2, "__tostring");
  // Value boxes only ever hold the value: one that needs no destructor
  // needs no finaliser either.
  if (cls.kind != ClassKind::Value || cls.destroy_value) {
    lua_pushcfunction(L, GcEntry);
    lua_setfield(L, -2, "__gc");
  }
  raw->metatable = luaL_ref(L, LUA_REGISTRYINDEX);

  // The class table holds the static methods raw, so a static call costs
  // what a call into a plain module does; static fields and properties,
  // which are not in it, go through its metatable.
  PushNamespace(cls.full_name);  // leaves the parent table
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  lua_rawget(L, -2);
  // Reuse a plain table that a nested name created first; replace anything else.
  bool reuse = false;
  if (lua_istable(L, -1)) {
    if (lua_getmetatable(L, -1)) lua_pop(L, 1);
    else reuse = true;
  }
  if (!reuse) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  lua_newtable(L);  // its metatable
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, StaticIndexEntry, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, raw);
  lua_pushcclosure(L, StaticNewIndexEntry, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, cls.kind == ClassKind::Delegate ? static_cast<void*>(raw)
                                                           : static_cast<void*>(const_cast<MethodInfo*>(&cls.ctors)));
  lua_pushcclosure(L, cls.kind == ClassKind::Delegate ? DelegateCallEntry : CallCtorEntry, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  raw->class_table = luaL_ref(L, LUA_REGISTRYINDEX);
  raw->statics = raw->class_table;
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  lua_insert(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);

  bound_[&cls] = std::move(bc);
  if (cls.type) by_type_[cls.type] = raw;
  ++type_generation_;
  by_cpp_.insert_or_assign(cls.cpp_type, raw);
  return *raw;
}

void ScriptState::BindClass(const ClassInfo& cls) {
  BoundClass* bc = Bound(&cls);
  if (!bc) bc = &NewBound(cls);
  FillClass(*bc);
  BindAliases(*bc);
}

// Each alias names the class table itself: one class under two names.
void ScriptState::BindAliases(const BoundClass& bc) {
  for (const std::string& alias : bc.cls->aliases) {
    PushNamespace(alias);  // leaves the parent table
    auto dot = alias.rfind('.');
    std::string_view last = dot == std::string::npos ? std::string_view(alias) : std::string_view(alias).substr(dot + 1);
    lua_pushlstring(L_, last.data(), last.size());
    lua_rawgeti(L_, LUA_REGISTRYINDEX, bc.class_table);
    lua_rawset(L_, -3);  // raw: a class table's own fields, no metamethods
    lua_pop(L_, 1);
  }
}

void ScriptState::SetClosure(int table_ref, const std::string& name, lua_CFunction fn, const void* up) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, table_ref);
  lua_pushlstring(L_, name.data(), name.size());
  if (up) {
    lua_pushlightuserdata(L_, const_cast<void*>(up));
    lua_pushcclosure(L_, fn, 1);
  } else {
    lua_pushcfunction(L_, fn);
  }
  lua_rawset(L_, -3);
  lua_pop(L_, 1);
}

void ScriptState::FillClass(BoundClass& bc) {
  const ClassInfo& cls = *bc.cls;
  lua_State* L = L_;
  for (const auto& m : cls.methods) {
    if (m->overloads.empty()) continue;
    lua_CFunction entry = m->overloads.size() == 1 && m->overloads[0].direct ? m->overloads[0].direct : MethodEntry;
    SetClosure(m->is_static ? bc.statics : bc.methods, m->name, entry, m.get());
  }
  for (const auto& p : cls.properties) {
    int getters = p->is_static ? bc.static_getters : bc.getters;
    if (p->lua_get_value) SetClosure(getters, p->name, ValueGetterEntry, &SinkFor(*p));
    else if (p->lua_get) SetClosure(getters, p->name, GetterEntry, p.get());
    if (p->lua_set) SetClosure(p->is_static ? bc.static_setters : bc.setters, p->name, SetterEntry, p.get());
  }
  if (!cls.ctors.overloads.empty()) SetClosure(bc.statics, "New", MethodEntry, &cls.ctors);
  if (cls.kind == ClassKind::Delegate) SetClosure(bc.statics, "New", DelegateNewEntry, &bc);
  if (cls.kind == ClassKind::Enum) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, bc.statics);
    for (const auto& [name, v] : cls.enum_values) {
      lua_pushlstring(L, name.data(), name.size());
      lua_pushnumber(L, v);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
  }
}

ValueSink& ScriptState::SinkFor(const PropertyInfo& p) {
  std::unique_ptr<ValueSink>& sink = value_sinks_[&p];
  if (!sink) {
    sink = std::make_unique<ValueSink>();
    sink->state = this;
    sink->property = &p;
  }
  return *sink;
}

void ScriptState::PushNamespace(std::string_view path) {
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) return;  // the last part names the class
    std::string_view part = path.substr(start, dot - start);
    lua_pushlstring(L_, part.data(), part.size());
    lua_rawget(L_, -2);
    if (lua_isnil(L_, -1)) {
      lua_pop(L_, 1);
      lua_newtable(L_);
      lua_pushlstring(L_, part.data(), part.size());
      lua_pushvalue(L_, -2);
      lua_rawset(L_, -4);
    } else if (!lua_istable(L_, -1)) {
      lua_pop(L_, 2);
      throw ScriptError("namespace '" + std::string(path.substr(0, dot)) + "' is taken by a non-table value");
    }
    lua_remove(L_, -2);
    start = dot + 1;
  }
}

void ScriptState::AddFunction(const ClassInfo& cls, std::string_view name, lua_CFunction fn, bool is_static) {
  BoundClass* bc = Bound(&cls);
  if (!bc) {
    BindClass(cls);
    bc = Bound(&cls);
  }
  SetClosure(is_static ? bc->statics : bc->methods, std::string(name), fn, nullptr);
}

void ScriptState::AddVar(const ClassInfo& cls, std::string_view name, lua_CFunction get, lua_CFunction set,
                         bool is_static) {
  BoundClass* bc = Bound(&cls);
  if (!bc) {
    BindClass(cls);
    bc = Bound(&cls);
  }
  std::string n(name);
  if (get) SetClosure(is_static ? bc->static_getters : bc->getters, n, get, nullptr);
  if (set) SetClosure(is_static ? bc->static_setters : bc->setters, n, set, nullptr);
}

void ScriptState::PushClassTable(const ClassInfo& cls) {
  BoundClass* bc = Bound(&cls);
  if (!bc) {
    lua_pushnil(L_);
    return;
  }
  lua_rawgeti(L_, LUA_REGISTRYINDEX, bc->class_table);
}

// ---- pushing native objects --------------------------------------------------

void ScriptState::PushBox(lua_State* L, BoundClass& bc, BoxKind kind, void* ptr, std::shared_ptr<void> keep,
                          const void* cache_key) {
  Box* b;
  if (kind == BoxKind::Value) {
    b = new (lua_newuserdata(L, Box::kValueOffset + bc.cls->value_size)) Box();
    b->ptr = b->value_storage();
    bc.cls->copy_value(b->ptr, ptr);
  } else {
    auto* kept = new (lua_newuserdata(L, sizeof(KeptBox))) KeptBox();
    kept->ptr = ptr;
    kept->keep = std::move(keep);
    b = kept;
  }
  b->kind = kind;
  b->cls = bc.cls;
  lua_rawgeti(L, LUA_REGISTRYINDEX, bc.metatable);
  lua_setmetatable(L, -2);
  if (cache_key) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
    lua_pushlightuserdata(L, const_cast<void*>(cache_key));
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

void ScriptState::PushEngine(lua_State* L, hestrel::Object* o, TypeId static_type) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
  lua_pushlightuserdata(L, o);
  lua_rawget(L, -2);
  if (Box* b = ToBox(L, -1); b && b->kind == BoxKind::Engine && KeepOf(b).get() == o->slot().get()) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 2);
  BoundClass* bc = BoundForCpp(typeid(*o));
  if (!bc || bc->cls->kind != ClassKind::Engine) bc = BoundFor(static_type);
  if (!bc || !bc->cls->from_object) throw ScriptError("class " + ClassNameOf(static_type) + " is not bound");
  PushBox(L, *bc, BoxKind::Engine, bc->cls->from_object(o), o->slot(), o);
}

void ScriptState::PushNative(lua_State* L, void* p, BoundClass& bc, std::shared_ptr<void> keep, BoxKind kind) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
  lua_pushlightuserdata(L, p);
  lua_rawget(L, -2);
  if (Box* b = ToBox(L, -1); b && b->kind != BoxKind::Engine && b->kind != BoxKind::Value && b->cls == bc.cls) {
    // One box per object: a box made from a plain pointer takes over the
    // owner that a later push brings, so the object lives as long as the
    // script holds it.
    if (kind == BoxKind::Shared && b->kind != BoxKind::Shared) {
      KeepOf(b) = std::move(keep);
      b->kind = BoxKind::Shared;
    }
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 2);
  PushBox(L, bc, kind, p, std::move(keep), p);
}

void ScriptState::PushValueCopy(lua_State* L, BoundClass& bc, const void* src) {
  PushBox(L, bc, BoxKind::Value, const_cast<void*>(src), nullptr, nullptr);
}

void PushValueObject(lua_State* L, ValueSink& sink, TypeId type, const void* src) {
  ScriptState::BoundClass* bc = sink.state->ValueClass(sink, type);
  if (!bc) throw ScriptError("class " + ClassNameOf(type) + " is not bound");
  sink.state->PushValueCopy(L, *bc, src);
}

void ScriptState::PushRef(lua_State* L, const ObjectRef& ref) {
  if (!ref.cls) {
    lua_pushnil(L);
    return;
  }
  BoundClass* bc = Bound(ref.cls);
  if (!bc) throw ScriptError("class " + ref.cls->full_name + " is not bound");
  switch (ref.kind) {
    case BoxKind::Value: PushValueCopy(L, *bc, ref.ptr); return;
    case BoxKind::Engine: {
      auto* slot = static_cast<hestrel::detail::ObjectSlot*>(ref.keep.get());
      if (slot && slot->object) PushEngine(L, slot->object, ref.cls->type);
      else PushBox(L, *bc, BoxKind::Engine, ref.ptr, ref.keep, nullptr);  // stays destroyed
      return;
    }
    default: PushNative(L, ref.ptr, *bc, ref.keep, ref.kind); return;
  }
}

// ---- running and looking up --------------------------------------------------

void ScriptState::DoString(std::string_view code, std::string_view chunk_name) {
  LuaCall call(*link_, chunk_name);
  if (!call) return;
  std::string name(chunk_name);
  if (luaL_loadbuffer(L_, code.data(), code.size(), name.c_str()) != 0) {
    const char* msg = lua_tostring(L_, -1);
    throw ScriptError(msg ? msg : "(error object is not a string)");
  }
  call.Run(0);
}

ScriptFunction ScriptState::Lookup(std::string_view dotted, int want_type) {
  LuaCall call(*link_, dotted);
  if (!call) return {};
  lua_pushcfunction(L_, LookupEntry);
  lua_pushlstring(L_, dotted.data(), dotted.size());
  try {
    call.Run(1);
  } catch (const ScriptError&) {
    return {};  // a class table raised on a missing member: not found
  }
  return lua_type(L_, -1) == want_type ? ScriptFunction(L_, -1) : ScriptFunction();
}

ScriptFunction ScriptState::GetFunction(std::string_view dotted) { return Lookup(dotted, LUA_TFUNCTION); }

ScriptTable ScriptState::GetTable(std::string_view dotted) {
  ScriptFunction ref = Lookup(dotted, LUA_TTABLE);
  if (!ref) return {};
  ref.Push(L_);
  ScriptTable t(L_, -1);
  lua_pop(L_, 1);
  return t;
}

std::optional<std::vector<Value>> ScriptState::CallFunction(std::string_view dotted, std::span<const Value> args) {
  ScriptFunction fn = GetFunction(dotted);
  if (!fn) return std::nullopt;
  LuaCall call(*link_, dotted);
  if (!call) return std::nullopt;
  call.Reserve(static_cast<int>(args.size()) + 1);
  fn.Push(L_);
  for (const Value& v : args) PushValue(L_, v);
  call.Run(LUA_MULTRET);
  std::optional<std::vector<Value>> out = call.Results();
  return out ? std::move(out) : std::vector<Value>{};
}

void ScriptState::ReleasePending() {
  if (link_->has_pending.load(std::memory_order_acquire)) link_->DrainPending();
}

int ScriptState::RegistryRefCount() const {
  lua_State* L = L_;
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
    // Free slots of luaL_ref hold the next free index, a number.
    if (lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) >= 1 && lua_type(L, -1) != LUA_TNUMBER) ++count;
    lua_pop(L, 1);
  }
  return count;
}

void ScriptState::ForEachHeldObject(const std::function<void(const ObjectRef&)>& fn) {
  lua_State* L = L_;
  std::vector<ObjectRef> refs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (Box* b = ToBox(L, -1); b && b->kind != BoxKind::Value) refs.push_back(ObjectRef{b->cls, b->ptr, KeepOf(b), b->kind});
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (const ObjectRef& r : refs) fn(r);
}

}  // namespace hestrel::script
