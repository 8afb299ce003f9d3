/*
 * Creates and closes a Lua interpreter, wraps native objects in userdata boxes, and runs or finds
 * script code for native callers. The constructor stores the state's own address in the Lua
 * registry, and From reads it back on whichever thread or coroutine is calling. Objects with an
 * identity go through a weak table keyed by address, so a second push gives scripts the same
 * userdata while it is alive; values are copied into a new box on each push. Native references
 * share link_ with the state, and the destructor marks it dead before it closes Lua.
 */
#include "runtime/script/script_state.h"

#include <cstdio>
#include <memory>
#include <type_traits>

#include "runtime/script/byte_array.h"
#include "runtime/script/convert.h"
#include "runtime/script/lua_alloc.h"

namespace hestrel::script {

namespace {

// The registry key is the address of this variable, so it cannot collide with a string or integer
// key.
const char kStateKey = 0;

// Turns an error value into text with a traceback. An error raised with a table has no text of its
// own and first becomes "(error object is a table value)"; numbers pass, since lua_isstring
// accepts them.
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
  // Level 1 would be this handler; 2 starts the trace at the function that raised the error.
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
#endif
  return 1;
}

// (path): walks "A.B.c" from the globals and gives what is there, or nil;
// run protected, since a class table raises on an unknown static member.
int LookupEntry(lua_State* L) {
  // For "A.B.c" (n = 5) the pieces start at 0, 2 and 4, and the walk ends when start reaches 6.
  // Because start may equal n, an empty path or a trailing dot looks up the empty name once.
  size_t n = 0;
  const char* path = lua_tolstring(L, 1, &n);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= n) {
    size_t end = start;
    while (end < n && path[end] != '.') ++end;
    int t = lua_type(L, -1);
    // Strings can be indexed through their metatable and numbers would raise, so the walk gives
    // nil at anything but a table or userdata.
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

// ---- the state ---------------------------------------------------------------

namespace {
// What the standard state prints before the interpreter aborts on an error
// outside every protected call.
int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg ? msg : "?");
  return 0;
}
}  // namespace

ScriptState::ScriptState() {
  // The unique_ptr frees the pool if lua_newstate fails; after that the destructor is what deletes
  // it.
  auto pool = std::make_unique<LuaBlockPool>();
  L_ = lua_newstate(LuaBlockPool::Alloc, pool.get());
  if (!L_) throw ScriptError("cannot create a Lua state");
  pool.release();  // lua_close's caller frees it
  lua_atpanic(L_, Panic);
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
    // The link can outlive this object through its shared owners. It goes dead under the mutex
    // before lua_close, so a reference dropped on another thread does not reach a closed state.
    std::lock_guard lock(link_->mutex);
    link_->L = nullptr;  // references still held by native code go dead
    link_->pending.clear();
  }
  void* pool = nullptr;
  // The pool has to be read while L_ is still open and deleted after lua_close, which returns its
  // blocks through it.
  lua_getallocf(L_, &pool);
  lua_close(L_);
  delete static_cast<LuaBlockPool*>(pool);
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
  // The closure keeps the traceback function found now, so a script that later replaces
  // debug.traceback does not change it.
  lua_pushcclosure(L_, TracebackHandler, 1);
  link_->traceback_ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_pop(L_, 1);

  cache_ref_ = NewWeakTableRef(L_, "v");

  LoadIndexFactory();
}

// All coroutines of a state share one registry, so any of its threads finds the same owner. The
// stack is left as it was.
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

// ---- pushing native objects --------------------------------------------------

namespace {
// A value box holds no pointer: only the header is written, then the value.
Box* NewValueBox(lua_State* L, const ClassInfo* cls, const void* src) {
  auto* b = static_cast<Box*>(lua_newuserdata(L, Box::ValueBoxSize(cls->value_size)));
  b->cls = cls;
  b->magic = Box::kMagic;
  b->kind = BoxKind::Value;
  // The box has no metatable yet, so if the copy throws, no finaliser runs on a value that was not
  // built.
  cls->copy_value(b->value_storage(), src);
  return b;
}
}  // namespace

void ScriptState::PushBox(lua_State* L, BoundClass& bc, BoxKind kind, void* ptr, std::shared_ptr<void> keep,
                          const void* cache_key) {
  Box* b;
  if (kind == BoxKind::Value) {
    b = NewValueBox(L, bc.cls, ptr);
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
  // An address alone does not prove identity, as a new object may sit where a destroyed one was.
  // The old box still holds the old slot, so the new object's slot differs from it, the test
  // fails, and a new box takes over the cache entry.
  if (Box* b = ToBox(L, -1); b && b->kind == BoxKind::Engine && KeepOf(b).get() == o->slot().get()) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 2);
  // The object's exact dynamic class is preferred. If that is not bound as an engine class, the
  // box gets the class of static_type; base classes in between are not tried.
  BoundClass* bc = BoundForCpp(typeid(*o));
  if (!bc || bc->cls->kind != ClassKind::Engine) bc = BoundFor(static_type);
  if (!bc || !bc->cls->from_object) throw ScriptError("class " + ClassNameOf(static_type) + " is not bound");
  PushBox(L, *bc, BoxKind::Engine, bc->cls->from_object(o), o->slot(), o);
}

void ScriptState::PushNative(lua_State* L, void* p, BoundClass& bc, std::shared_ptr<void> keep, BoxKind kind) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cache_ref_);
  lua_pushlightuserdata(L, p);
  lua_rawget(L, -2);
  // The class has to match too: a struct and its first member share one address but need boxes of
  // different classes.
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
  // Without a cache key each copy is a userdata of its own, and src is only read.
  PushBox(L, bc, BoxKind::Value, const_cast<void*>(src), nullptr, nullptr);
}

void RenewValueSink(ValueSink& sink, TypeId type) {
  ScriptState::BoundClass* bc = sink.state->BoundFor(type);
  if (!bc) {
    // type_generation_ starts at 1, so 0 does not pass for a current generation and the sink is
    // not taken as renewed.
    sink.generation = 0;
    throw ScriptError("class " + ClassNameOf(type) + " is not bound");
  }
  sink.cls = bc->cls;
  sink.metatable = bc->metatable;
  sink.generation = *sink.bind_generation;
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
      // The slot tells whether the object still lives. A destroyed one gets a box outside the
      // cache, since its address may already belong to another object.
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

template <class Ref>
Ref ScriptState::FindGlobal(std::string_view dotted) {
  static_assert(std::is_same_v<Ref, ScriptFunction> || std::is_same_v<Ref, ScriptTable>);
  constexpr int kWanted = std::is_same_v<Ref, ScriptTable> ? LUA_TTABLE : LUA_TFUNCTION;
  LuaCall call(*link_, dotted);
  if (!call) return {};
  lua_pushcfunction(L_, LookupEntry);
  lua_pushlstring(L_, dotted.data(), dotted.size());
  try {
    call.Run(1);
  } catch (const ScriptError&) {
    return {};  // a class table raised on a missing member: not found
  }
  // The type has to match exactly: a table with a __call metamethod does not count as a function.
  return lua_type(L_, -1) == kWanted ? Ref(L_, -1) : Ref();
}

ScriptFunction ScriptState::GetFunction(std::string_view dotted) { return FindGlobal<ScriptFunction>(dotted); }

ScriptTable ScriptState::GetTable(std::string_view dotted) { return FindGlobal<ScriptTable>(dotted); }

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
  // Missing results become an empty vector, so a caller does not mistake a function that ran for
  // one that was not found.
  return out ? std::move(out) : std::vector<Value>{};
}

void ScriptState::ReleasePending() {
  if (link_->has_pending.load(std::memory_order_acquire)) link_->DrainPending();
}

int ScriptState::RegistryRefCount() const {
  lua_State* L = L_;
  // With slots 1 and 2 in use and 3 freed, the count is 2. The bridge's own references, such as
  // the traceback handler and the object table, count too, so compare against an earlier count.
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
  // The references are collected first because fn may push objects, and adding keys to a table
  // during lua_next breaks the traversal. Each copy also shares the box's owner until the loop
  // ends.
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
