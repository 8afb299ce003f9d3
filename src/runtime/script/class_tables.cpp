/*
 * Turns registered classes into Lua tables and answers the reads, writes, calls and finalising
 * that reach their metatables. BindClass makes the tables with NewBound, fills them with FillClass
 * and then adds the aliases; NewBound calls the function LoadIndexFactory stored, so that has to
 * run first. The tables sit in the Lua registry and BoundClass holds their references, while the
 * closures carry a bare BoundClass pointer as upvalue. Instance members inherit through chained
 * metatables, static ones through a walk along the base pointers. Member lookups that find nothing
 * end in RaiseMember.
 */
#include "runtime/script/script_state.h"

#include <cstring>
#include <exception>
#include <string>

#include "runtime/script/convert.h"
#include "runtime/script/guarded_entry.h"

namespace hestrel::script {

namespace {

using detail::PushWhere;
using detail::RaisePendingError;
using detail::SetPendingError;
// The registered members' entry points (guarded_entry.cpp).
using detail::CallCtorEntry;
using detail::GetterEntry;
using detail::MethodEntry;
using detail::SetterEntry;
using detail::ValueGetterEntry;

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

// The upvalue is a light userdata, which Lua neither owns nor type-checks: the BoundClass must
// outlive the closure, and only closures made with one may call this.
const ScriptState::BoundClass* UpClass(lua_State* L) {
  return static_cast<const ScriptState::BoundClass*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Pushes a printable copy of the key; a key that is neither string nor number shows as its type
// name, such as "table".
void PushKey(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER) lua_pushvalue(L, idx);
  else lua_pushstring(L, luaL_typename(L, idx));
  // Converts a number in place, which is why it works on the copy: the caller's key keeps its
  // type.
  lua_tostring(L, -1);
}

// True when `key` has an entry in the table `ref` or along its base chain.
bool HasEntry(lua_State* L, int ref, int key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, key);
  // Not a raw read, so the __index set by ChainTo carries the search on into the base classes'
  // tables.
  lua_gettable(L, -2);
  bool found = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return found;
}

// `fmt` takes two %s, the class name and then the key. The key stays on the stack until the
// message is formatted, because lua_tostring's pointer is good only while the string is there.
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

// Stack: 1 self, 2 key, 3 value. The setters table is chained, so a property of a base class is
// found here too.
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
  // No setter answered, so the other tables only decide which error fits: a getter means
  // read-only, a method cannot be assigned, and anything else is unknown.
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
  // NewBound chains only methods, getters and setters; the static tables have no metatable link,
  // so the bases are walked by hand.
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
    // Lua calls __index only after the raw read of the class table failed, so the starting class's
    // statics need no second look.
    if (bc != start) {
      PushRawEntry(L, bc->statics, 2);
      // Only the top value is returned; Lua drops the table left below it.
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

// Lua comes here only for keys the class table does not hold itself. The nearest class with a
// static setter takes the value, called with the value alone as there is no self.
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
  // Lua frees the userdata's memory itself, so only the contents are destroyed, in place: the
  // value through its class's hook, or the KeptBox by an explicit destructor call.
  if (b->kind == BoxKind::Value) {
    if (b->cls && b->cls->destroy_value) b->cls->destroy_value(b->value_storage());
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
    // Values compare by content and need a value_equal to do so: without one, two separate boxes
    // of the same value are unequal. A value never equals a box of another kind.
    if (a->kind == BoxKind::Value || b->kind == BoxKind::Value) {
      eq = a->cls == b->cls && a->kind == b->kind && a->cls->value_equal && a->cls->value_equal(a->value_storage(), b->value_storage());
    } else if (a->kind == BoxKind::Engine && b->kind == BoxKind::Engine) {
      eq = KeepOf(a) == KeepOf(b);  // same liveness slot: the same engine object
    } else {
      eq = a->ptr == b->ptr;
    }
  }
  lua_pushboolean(L, eq);
  return 1;
}

// Writes the text to `out`, or returns false with the pending error set. Standard exceptions are
// caught here so that they do not travel through Lua's own frames.
bool GuardedToString(lua_State* L, const Box* b, std::string& out) {
  try {
    const std::string& cls = b->cls->full_name;
    if (b->kind == BoxKind::Engine) {
      // Tested before anything reads the object: a dead slot has no object to ask, so the text
      // comes from the class name alone.
      if (SlotDead(KeepOf(b))) {
        out = "destroyed (" + cls + ")";
        return true;
      }
      if (!b->cls->to_string) {
        auto* slot = static_cast<hestrel::detail::ObjectSlot*>(KeepOf(b).get());
        // An object named "Door" of class Engine.GameObject reads "Door (Engine.GameObject)".
        out = slot->object->name() + " (" + cls + ")";
        return true;
      }
    }
    out = b->cls->to_string ? b->cls->to_string(b->object()) : cls;
    return true;
  } catch (const std::exception& e) {
    SetPendingError(L, b->cls->full_name + ".ToString: " + e.what());
  }
  return false;
}

int ToStringEntry(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b || !b->cls) {
    lua_pushliteral(L, "native object");
    return 1;
  }
  // The state's error string doubles as the buffer. With no std::string local to this function, a
  // Lua error raised below skips no destructor.
  std::string& scratch = ScriptState::From(L)->pending_error();
  if (!GuardedToString(L, b, scratch)) return RaisePendingError(L);
  lua_pushlstring(L, scratch.data(), scratch.size());
  return 1;
}

// `first` is the function's stack index: 1 for Class.New(fn, self), 2 for Class(fn, self), where
// __call puts the class table in front. The messages count as the script does, so they say #1 and
// #2 in both cases.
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
  // The box is pushed empty and filled afterwards, so an error Lua raises while allocating it
  // finds no shared_ptr alive in this function.
  ScriptState::From(L)->PushBox(L, *const_cast<ScriptState::BoundClass*>(bc), BoxKind::Shared, nullptr, nullptr,
                                nullptr);
  Box* box = static_cast<Box*>(lua_touserdata(L, -1));
  auto data = std::make_shared<DelegateData>();
  data->fn = ScriptFunction(L, first);
  if (t == LUA_TTABLE) data->self = ScriptTable(L, first + 1);
  // Read before the move below empties `data`; the box's keep then owns the object that ptr refers
  // to.
  box->ptr = data.get();
  KeepOf(box) = std::move(data);
  return 1;
}

int DelegateNewEntry(lua_State* L) { return MakeDelegate(L, 1); }
int DelegateCallEntry(lua_State* L) { return MakeDelegate(L, 2); }

int NewRefTable(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// table[ref].metatable = {__index = table[base_ref]}: members inherit.
void ChainTo(lua_State* L, int ref, int base_ref) {
  // The link is looked up at each read, so a member added to the base later also shows in classes
  // already bound.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, base_ref);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

// Compiles the chunk once and keeps it uncalled; NewBound calls it for each class with that
// class's own tables.
void ScriptState::LoadIndexFactory() {
  if (luaL_loadbuffer(L_, kIndexFactory, std::strlen(kIndexFactory), detail::kBridgeChunk) != 0)
    throw ScriptError(lua_tostring(L_, -1));
  index_factory_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

void ScriptState::Bind(const TypeRegistry& registry) {
  for (const ClassInfo* cls : registry.classes()) BindClass(*cls);
}

// Makes a class's tables without its members, which FillClass adds. It must not run twice for one
// class, so BindClass asks Bound first.
ScriptState::BoundClass& ScriptState::NewBound(const ClassInfo& cls) {
  auto bc = std::make_unique<BoundClass>();
  bc->cls = &cls;
  if (cls.base) {
    // The base comes first whatever the registry's order, since ChainTo below needs its table
    // references.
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
  // Hands the factory methods, getters and the miss function, and gets back the one function that
  // becomes __index.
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
    // Binding "A.B.C" before "A.B" leaves a plain table at A.B that holds C; keeping it keeps C
    // reachable. lua_getmetatable pushes nothing when there is none, so only the first branch
    // pops.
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
  // The entry and its upvalue have to match: DelegateCallEntry reads a BoundClass, CallCtorEntry
  // the constructors' MethodInfo, and a light userdata cannot tell them apart.
  lua_pushlightuserdata(L, cls.kind == ClassKind::Delegate ? static_cast<void*>(raw)
                                                           : static_cast<void*>(const_cast<MethodInfo*>(&cls.ctors)));
  lua_pushcclosure(L, cls.kind == ClassKind::Delegate ? DelegateCallEntry : CallCtorEntry, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  // luaL_ref consumes this copy and leaves the table for the parent. The name then goes below it,
  // as lua_rawset wants the key under the value.
  lua_pushvalue(L, -1);
  raw->class_table = luaL_ref(L, LUA_REGISTRYINDEX);
  raw->statics = raw->class_table;
  lua_pushlstring(L, cls.name.data(), cls.name.size());
  lua_insert(L, -2);
  // Raw, because the parent may be a class table itself, whose __newindex would refuse the new
  // name.
  lua_rawset(L, -3);
  lua_pop(L, 1);

  // Moving the unique_ptr does not move the BoundClass, so `raw` in the closures above stays
  // valid.
  bound_[&cls] = std::move(bc);
  if (cls.type) by_type_[cls.type] = raw;
  // SinkFor gives each sink this counter's address, so a sink can tell that another class was
  // bound.
  ++type_generation_;
  by_cpp_.insert_or_assign(cls.cpp_type, raw);
  return *raw;
}

// Binding again reuses the tables, so references scripts hold stay good. The refill writes
// registered members over AddFunction or AddVar entries of the same name.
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
    // "A.B.C" gives "C", and an alias without a dot is used whole, as a global.
    std::string_view last = dot == std::string::npos ? std::string_view(alias) : std::string_view(alias).substr(dot + 1);
    lua_pushlstring(L_, last.data(), last.size());
    lua_rawgeti(L_, LUA_REGISTRYINDEX, bc.class_table);
    lua_rawset(L_, -3);  // raw: a class table's own fields, no metamethods
    lua_pop(L_, 1);
  }
}

// Stores the function raw: `table_ref` may be a class table, whose __newindex would reject a new
// key. `up` is not owned and must outlive the closure.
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
    // A lone overload with a direct entry skips MethodEntry; with two or more, MethodEntry always
    // takes the call. Both get the same MethodInfo as upvalue.
    lua_CFunction entry = m->overloads.size() == 1 && m->overloads[0].direct ? m->overloads[0].direct : MethodEntry;
    SetClosure(m->is_static ? bc.statics : bc.methods, m->name, entry, m.get());
  }
  for (const auto& p : cls.properties) {
    int getters = p->is_static ? bc.static_getters : bc.getters;
    // lua_get_value wins when a property has both getters. With neither, a property that has a
    // setter reads as write-only.
    if (p->lua_get_value) SetClosure(getters, p->name, ValueGetterEntry, &SinkFor(*p));
    else if (p->lua_get) SetClosure(getters, p->name, GetterEntry, p.get());
    if (p->lua_set) SetClosure(p->is_static ? bc.static_setters : bc.setters, p->name, SetterEntry, p.get());
  }
  if (!cls.ctors.overloads.empty()) SetClosure(bc.statics, "New", MethodEntry, &cls.ctors);
  // Comes after the constructors' "New" and so replaces it for a delegate.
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

// One sink for each property, made on first use. The closure keeps its address, so it is held by
// unique_ptr and a rebind returns the same one.
ValueSink& ScriptState::SinkFor(const PropertyInfo& p) {
  std::unique_ptr<ValueSink>& sink = value_sinks_[&p];
  if (!sink) {
    sink = std::make_unique<ValueSink>();
    sink->state = this;
    sink->property = &p;
    sink->bind_generation = &type_generation_;
  }
  return *sink;
}

// Leaves the table for all parts but the last: "A.B.C" steps from the globals to A, then to A.B,
// and stops. Missing tables are created; a path without a dot leaves the globals.
void ScriptState::PushNamespace(std::string_view path) {
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) return;  // the last part names the class
    std::string_view part = path.substr(start, dot - start);
    lua_pushlstring(L_, part.data(), part.size());
    // Raw, since a class table may stand on the path and its __index would raise for a missing
    // name.
    lua_rawget(L_, -2);
    if (lua_isnil(L_, -1)) {
      lua_pop(L_, 1);
      lua_newtable(L_);
      lua_pushlstring(L_, part.data(), part.size());
      lua_pushvalue(L_, -2);
      lua_rawset(L_, -4);
    } else if (!lua_istable(L_, -1)) {
      // Drops the value and its parent, so the stack is as it was on entry when the exception
      // leaves.
      lua_pop(L_, 2);
      throw ScriptError("namespace '" + std::string(path.substr(0, dot)) + "' is taken by a non-table value");
    }
    lua_remove(L_, -2);
    start = dot + 1;
  }
}

// Binds the class if needed, then replaces any entry of that name. The function gets no upvalue.
void ScriptState::AddFunction(const ClassInfo& cls, std::string_view name, lua_CFunction fn, bool is_static) {
  BoundClass* bc = Bound(&cls);
  if (!bc) {
    BindClass(cls);
    bc = Bound(&cls);
  }
  SetClosure(is_static ? bc->statics : bc->methods, std::string(name), fn, nullptr);
}

// A null `get` or `set` adds no entry, so with neither inherited, a missing setter makes the
// variable read-only.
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

// Pushes exactly one value: nil stands for a class not bound in this state.
void ScriptState::PushClassTable(const ClassInfo& cls) {
  BoundClass* bc = Bound(&cls);
  if (!bc) {
    lua_pushnil(L_);
    return;
  }
  lua_rawgeti(L_, LUA_REGISTRYINDEX, bc->class_table);
}

}  // namespace hestrel::script
