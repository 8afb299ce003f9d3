#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "runtime/core/object.h"
#include "runtime/script/lua.h"
#include "runtime/script/type_id.h"
#include "runtime/script/value.h"

namespace hestrel::script {

// What a parameter (or result, or property) takes; the fit rule works on it.
enum class ParamKind : std::uint8_t {
  Void, Bool, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double,
  String, Bytes, Object, Function, Delegate, Table, Array, Any,
};

struct ParamType {
  ParamKind kind = ParamKind::Void;
  TypeId type = nullptr;                 // the class of an object, the signature of a delegate
  ParamKind element = ParamKind::Void;   // arrays: the element's kind
  TypeId element_type = nullptr;         // arrays of objects: the element's class
  bool nullable = false;                 // pointers, handles, functions, tables: nil fits
};

bool IsNumeric(ParamKind k);
const char* ParamKindName(ParamKind k);

struct OverloadInfo;
struct MethodInfo;
struct PropertyInfo;

// Reads arguments from the Lua stack (self at 1 for instance members, the
// first argument at `first`), calls, pushes the results; returns their count.
// Throws ArgError / ScriptError / whatever the member throws.
using LuaInvoker = int (*)(lua_State* L, const OverloadInfo& o, int first);
// The same over converted values; `self` is null for static members.
using ValueInvoker = Value (*)(const OverloadInfo& o, const ObjectRef* self, std::span<const Value> args);

struct OverloadInfo {
  std::vector<ParamType> params;
  // A trailing VarArgs takes the arguments after `params`, any number of them.
  bool variadic = false;
  ParamType result;
  // Script results: 0, 1, or a tuple result's elements (the value invoker
  // then gives them as one array value).
  int result_count = 0;
  // A member known at compile time gets an entry point of its own that
  // calls it directly; used when it is the only overload of its name.
  lua_CFunction direct = nullptr;
  LuaInvoker lua = nullptr;
  ValueInvoker values = nullptr;
  std::shared_ptr<const void> callable;  // the function, lambda or member pointer
  const MethodInfo* method = nullptr;
};

struct MethodInfo {
  std::string name;
  std::string full_name;  // "Engine.Transform.SetParent"
  const ClassInfo* owner = nullptr;
  bool is_static = false;
  bool is_ctor = false;
  std::vector<OverloadInfo> overloads;  // declaration order; the first fit wins
};

using LuaGetter = int (*)(lua_State* L, const PropertyInfo& p, int self);               // pushes 1
// A getter of a value class that pushes its result through `sink`, the
// state's cache of where that class's boxes come from (below).
struct ValueSink;
using LuaValueGetter = int (*)(lua_State* L, const PropertyInfo& p, int self, ValueSink& sink);  // pushes 1
using LuaSetter = void (*)(lua_State* L, const PropertyInfo& p, int self, int value);
using ValueGetter = Value (*)(const PropertyInfo& p, const ObjectRef* self);
using ValueSetter = void (*)(const PropertyInfo& p, const ObjectRef* self, const Value& v);

struct PropertyInfo {
  std::string name;
  std::string full_name;
  const ClassInfo* owner = nullptr;
  bool is_static = false;
  bool is_field = false;
  ParamType type;
  LuaGetter lua_get = nullptr;  // null: write-only
  LuaValueGetter lua_get_value = nullptr;  // value classes: lua_get's fast form
  LuaSetter lua_set = nullptr;  // null: read-only
  ValueGetter value_get = nullptr;
  ValueSetter value_set = nullptr;
  std::shared_ptr<const void> getter, setter;
  bool readable() const { return lua_get != nullptr; }
  bool writable() const { return lua_set != nullptr; }
};

enum class ClassKind : std::uint8_t {
  Native,    // a plain native class: scripts own what they construct
  Engine,    // derives from hestrel::Object: reached through a liveness handle
  Value,     // copied in and out (vectors, colours, rects)
  Delegate,  // a typed callback made from a script function and a self table
  Static,    // statics only (Time, Application)
  Enum,      // named numbers
};

// What stands in for run-time reflection: one registered class with its base
// chain and its members, enough for the fast bindings and for binders that
// look classes up by name and call members over converted values.
struct ClassInfo {
  std::string full_name;  // "Engine.Transform"
  std::string name;       // "Transform"
  // Other full names the class answers to in scripts: the same class table.
  std::vector<std::string> aliases;
  ClassKind kind = ClassKind::Native;
  TypeId type = nullptr;
  std::type_index cpp_type = typeid(void);
  const ClassInfo* base = nullptr;
  void* (*upcast)(void* self) = nullptr;  // this class's pointer -> base's pointer

  // Engine classes: the most-derived pointer from the object base.
  void* (*from_object)(hestrel::Object*) = nullptr;
  // Value classes: inline storage.
  std::size_t value_size = 0;
  void (*copy_value)(void* dst, const void* src) = nullptr;  // placement copy
  void (*destroy_value)(void* p) = nullptr;
  bool (*value_equal)(const void* a, const void* b) = nullptr;
  std::shared_ptr<void> (*clone_value)(const void* src) = nullptr;  // heap copy for Value
  // Delegates: the signature, and the native wrapper for a box.
  TypeId signature = nullptr;

  std::function<std::string(const void*)> to_string;

  MethodInfo ctors;  // overloads of the constructor
  std::vector<std::unique_ptr<MethodInfo>> methods;
  std::vector<std::unique_ptr<PropertyInfo>> properties;
  std::vector<std::pair<std::string, double>> enum_values;
  // Members replaced by a re-opened class stay alive: a bound state may still
  // hold closures over them until it re-binds.
  std::vector<std::unique_ptr<MethodInfo>> retired_methods;
  std::vector<std::unique_ptr<PropertyInfo>> retired_properties;

  const MethodInfo* FindMethod(std::string_view n) const;
  const PropertyInfo* FindProperty(std::string_view n) const;
  // Looks along the base chain as well.
  const MethodInfo* FindMethodInChain(std::string_view n) const;
  const PropertyInfo* FindPropertyInChain(std::string_view n) const;
  bool IsA(TypeId t) const;
  // `p` as this class, cast to the ancestor `t`; null when `t` is no ancestor.
  void* CastTo(void* p, TypeId t) const;
};

// The userdata behind every native object in a script. The magic word lets
// the bridge tell its own boxes from other libraries' userdata cheaply.
// A value box (kind Value) is the class and the tag with the value right
// after them, nothing more: a value-typed read makes one per access, so it
// stays as small as its value allows (24 bytes for a Vector3).
struct Box {
  static constexpr std::uint32_t kMagic = 0x485342u;  // "HSB"
  const ClassInfo* cls = nullptr;
  std::uint32_t magic : 24 = kMagic;
  BoxKind kind : 8 = BoxKind::Borrowed;
  // Not in a value box: its value starts where this would.
  void* ptr = nullptr;

  // What every box has: the class and the tag.
  static constexpr std::size_t kHeaderSize = sizeof(void*) + sizeof(std::uint32_t);
  // A value of a size that is no multiple of 8 needs no more than 4-byte
  // alignment and starts right after the tag; any other at the pointer's slot.
  static constexpr std::size_t ValueOffset(std::size_t value_size) {
    return value_size % 8 != 0 ? kHeaderSize : sizeof(void*) * 2;
  }
  static constexpr std::size_t ValueBoxSize(std::size_t value_size) { return ValueOffset(value_size) + value_size; }
  void* value_storage() const {
    return const_cast<char*>(reinterpret_cast<const char*>(this)) + ValueOffset(cls->value_size);
  }
  // The object the box stands for: its own value, or the one `ptr` points to.
  void* object() const { return kind == BoxKind::Value ? value_storage() : ptr; }
};
static_assert(sizeof(Box) == sizeof(void*) * 3 && Box::ValueBoxSize(12) == 24 && Box::ValueOffset(8) % 8 == 0);

// Every other kind also holds what keeps its object alive: the object
// (Shared) or its liveness slot (Engine); null for a borrowed one.
struct KeptBox : Box {
  std::shared_ptr<void> keep;
};

inline std::shared_ptr<void>& KeepOf(Box* b) { return static_cast<KeptBox*>(b)->keep; }
inline const std::shared_ptr<void>& KeepOf(const Box* b) { return static_cast<const KeptBox*>(b)->keep; }

// Light userdata has length 0, so the magic word is read only from a full
// userdata at least as large as the box header (a value box) or the box its
// kind says.
inline Box* ToBox(lua_State* L, int idx) {
  auto* b = static_cast<Box*>(lua_touserdata(L, idx));
  if (!b) return nullptr;
  std::size_t n = lua_objlen(L, idx);
  if (n < Box::kHeaderSize || b->magic != Box::kMagic) return nullptr;
  if (b->kind != BoxKind::Value && n < sizeof(KeptBox)) return nullptr;
  return b;
}

inline bool SlotDead(const std::shared_ptr<void>& keep) {
  return static_cast<hestrel::detail::ObjectSlot*>(keep.get())->object == nullptr;
}

inline bool BoxDestroyed(const Box* b) { return b->kind == BoxKind::Engine && SlotDead(KeepOf(b)); }

class ScriptState;

// The upvalue of a value-typed getter's entry point, one per property and
// state: the read pushes through it, without looking the state or the class
// up. `cls` and `metatable` are what the state binds the value's type as,
// valid while `generation` is the state's bind generation.
struct ValueSink {
  ScriptState* state = nullptr;
  const PropertyInfo* property = nullptr;
  const std::uint64_t* bind_generation = nullptr;  // the state's, moved on by every bind
  std::uint64_t generation = 0;
  const ClassInfo* cls = nullptr;
  int metatable = LUA_NOREF;
};

// Renews `sink` after a bind; throws ScriptError when `type` is not bound.
void RenewValueSink(ValueSink& sink, TypeId type);

// A value-typed getter's result as a new value box: the size, the layout and
// the copy are known here, the class and its metatable come from the sink.
template <class T>
void PushValueBox(lua_State* L, ValueSink& sink, const T& v) {
  if (sink.generation != *sink.bind_generation) RenewValueSink(sink, TypeIdOf<T>());
  auto* b = static_cast<Box*>(lua_newuserdata(L, Box::ValueBoxSize(sizeof(T))));
  b->cls = sink.cls;
  b->magic = Box::kMagic;
  b->kind = BoxKind::Value;
  new (reinterpret_cast<char*>(b) + Box::ValueOffset(sizeof(T))) T(v);  // no metatable yet if it throws
  lua_rawgeti(L, LUA_REGISTRYINDEX, sink.metatable);
  lua_setmetatable(L, -2);
}

}  // namespace hestrel::script
