#pragma once

// Conversions between script values and native types: Convert<T> for every
// decayed native type scripts see, callbacks (std::function) aside, which
// delegates.h converts. Reads never raise a Lua error: a value of the wrong
// kind throws ArgError, which the entry point turns into a script error once
// it has left every C++ scope.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/script/class_info.h"
#include "runtime/script/errors.h"
#include "runtime/script/lua.h"
#include "runtime/script/overload_choice.h"
#include "runtime/script/script_ref_types.h"
#include "runtime/script/type_id.h"
#include "runtime/script/value.h"

namespace hestrel::script {

// Opt in for types copied in and out of scripts (vectors, colours, rects).
// Mark a type before any conversion of it is compiled: a file that converts
// it unmarked would treat it as a native class.
template <class T>
struct IsScriptValueType : std::false_type {};

// The engine's math types are values to scripts: copied in and out, read
// from a table of their fields as well. Marked here, so every file that
// converts sees them so.
template <>
struct IsScriptValueType<Vector2> : std::true_type {};
template <>
struct IsScriptValueType<Vector3> : std::true_type {};
template <>
struct IsScriptValueType<Quaternion> : std::true_type {};
template <>
struct IsScriptValueType<Color> : std::true_type {};
template <>
struct IsScriptValueType<Rect> : std::true_type {};

// Library types with conversions of their own, never registered classes.
template <class T>
struct IsBridgeBuiltin : std::false_type {};
template <> struct IsBridgeBuiltin<std::string> : std::true_type {};
template <> struct IsBridgeBuiltin<std::string_view> : std::true_type {};
template <> struct IsBridgeBuiltin<ScriptBytes> : std::true_type {};
template <> struct IsBridgeBuiltin<ScriptFunction> : std::true_type {};
template <> struct IsBridgeBuiltin<ScriptTable> : std::true_type {};
template <> struct IsBridgeBuiltin<Value> : std::true_type {};
template <class T, class A> struct IsBridgeBuiltin<std::vector<T, A>> : std::true_type {};
template <class T> struct IsBridgeBuiltin<std::shared_ptr<T>> : std::true_type {};
template <class T> struct IsBridgeBuiltin<Handle<T>> : std::true_type {};
template <class S> struct IsBridgeBuiltin<std::function<S>> : std::true_type {};

template <class T>
concept EngineClass = std::is_base_of_v<hestrel::Object, T>;
template <class T>
concept ValueClass = IsScriptValueType<T>::value;
template <class T>
concept NativeClass = std::is_class_v<T> && !EngineClass<T> && !ValueClass<T> && !IsBridgeBuiltin<T>::value;

// ---- helpers implemented in convert.cpp and the state's files -----------

// "number", "nil", "Engine.Transform", "destroyed Engine.Transform" ...
std::string TypeNameAt(lua_State* L, int idx);
[[noreturn]] void ThrowExpected(lua_State* L, int idx, std::string_view expected);
[[noreturn]] void ThrowIntegerRange(int idx, double d, std::string_view type);
[[noreturn]] void ThrowValueExpected(int idx, const Value& v, std::string_view expected);

void PushEngineObject(lua_State* L, hestrel::Object* o, TypeId static_type);
void PushNativeObject(lua_State* L, void* p, TypeId type, std::shared_ptr<void> keep, BoxKind kind);
void PushValueObject(lua_State* L, TypeId type, const void* src);
// A value class from a table of its fields (missing fields keep their
// defaults); writes into `dst`, which holds a default-constructed value.
void ValueFromTable(lua_State* L, int idx, TypeId type, void* dst);
void PushObjectRef(lua_State* L, const ObjectRef& ref);
ObjectRef RefFromBox(const Box* b);
Value ToValue(lua_State* L, int idx);
void PushValue(lua_State* L, const Value& v);
// The registered class of a C++ type, process-wide; null when unregistered.
const ClassInfo* ClassOf(TypeId t);
const ClassInfo* ClassOfCpp(std::type_index t);
std::string ClassNameOf(TypeId t);
Value ObjectValue(void* p, TypeId type, std::shared_ptr<void> keep, BoxKind kind);
Value EngineObjectValue(hestrel::Object* o, TypeId static_type);
Value ValueTypeValue(TypeId type, const void* src);
// Byte arrays (byte_array.h): the bytes of the one at `idx` (or in `v`), or
// null for any other value; a new one pushed, or as a value.
const std::vector<std::uint8_t>* ByteArrayAt(lua_State* L, int idx);
const std::vector<std::uint8_t>* ByteArrayIn(const Value& v);
void PushByteArray(lua_State* L, std::vector<std::uint8_t> bytes);
Value ByteArrayValue(std::vector<std::uint8_t> bytes);
// A table of numbers 0..255 (the form byte arrays once had) as bytes.
std::vector<std::uint8_t> BytesFromTable(lua_State* L, int idx);
// The box's object as `t`, or null.
void* CastBox(const Box* b, TypeId t);
void* CastRef(const ObjectRef& r, TypeId t);

template <class T>
T* BoxAs(const Box* b) {
  if (void* p = CastBox(b, TypeIdOf<T>())) return static_cast<T*>(p);
  if constexpr (EngineClass<T>) {
    // An engine class the registry does not list (an intermediate base).
    if (b->kind == BoxKind::Engine && !SlotDead(KeepOf(b)))
      return dynamic_cast<T*>(static_cast<hestrel::detail::ObjectSlot*>(KeepOf(b).get())->object);
  }
  return nullptr;
}

// Null for a destroyed engine object too.
template <class T>
T* RefAs(const ObjectRef& r) {
  if (r.destroyed()) return nullptr;
  if (void* p = CastRef(r, TypeIdOf<T>())) return static_cast<T*>(p);
  if constexpr (EngineClass<T>) {
    if (r.kind == BoxKind::Engine && !r.destroyed())
      return dynamic_cast<T*>(static_cast<hestrel::detail::ObjectSlot*>(r.keep.get())->object);
  }
  return nullptr;
}

// ---- Convert<T>: one decayed native type -----------------------------------
// Type()  the parameter kind, for overload choice and reflection
// Get(L, idx)  -> T      (throws ArgError)
// Push(L, v)
// FromValue(v, idx) -> T (throws ArgError; the strict fit rule)
// ToValue(v) -> Value

template <class T, class Enable = void>
struct Convert;

template <>
struct Convert<bool> {
  static ParamType Type() { return {ParamKind::Bool}; }
  static bool Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) ThrowExpected(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool FromValue(const Value& v, int idx) {
    if (auto* b = v.get_if<bool>()) return *b;
    ThrowValueExpected(idx, v, "boolean");
  }
  static Value ToValue(bool v) { return Value(v); }
};

template <class I>
constexpr ParamKind IntegerKind() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? ParamKind::Int8 : ParamKind::UInt8;
    case 2: return s ? ParamKind::Int16 : ParamKind::UInt16;
    case 4: return s ? ParamKind::Int32 : ParamKind::UInt32;
    default: return s ? ParamKind::Int64 : ParamKind::UInt64;
  }
}

template <class I>
constexpr const char* IntegerName() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "int8" : "uint8";
    case 2: return s ? "int16" : "uint16";
    case 4: return s ? "int32" : "uint32";
    default: return s ? "int64" : "uint64";
  }
}

// Truncates toward zero; a value outside the type's range (or NaN) is an
// error rather than a silent wrap. The test is on the double itself, so the
// conversion is one hardware truncation.
constexpr double Pow2(int n) {
  double r = 1;
  while (n-- > 0) r *= 2;
  return r;
}

template <class I>
I NumberToInteger(double d, int idx) {
  constexpr double hi = Pow2(std::numeric_limits<I>::digits);  // exclusive
  constexpr double lo = std::is_signed_v<I> ? -hi : 0.0;
  if (!((d > lo - 1.0 || d == lo) && d < hi)) ThrowIntegerRange(idx, d, IntegerName<I>());
  return static_cast<I>(d);
}

// A number argument as the Lua C library reads one (luaL_checknumber):
// numbers and numeric strings.
inline double NumberArg(lua_State* L, int idx) {
  lua_Number d = lua_tonumber(L, idx);
  if (d == 0 && !lua_isnumber(L, idx)) ThrowExpected(L, idx, "number");
  return d;
}

// A string argument as luaL_checklstring reads one: strings and numbers.
inline std::string_view StringArg(lua_State* L, int idx) {
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  if (!s) ThrowExpected(L, idx, "string");
  return {s, n};
}

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Convert<T> {
  static ParamType Type() { return {IntegerKind<T>()}; }
  static T Get(lua_State* L, int idx) { return NumberToInteger<T>(NumberArg(L, idx), idx); }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T FromValue(const Value& v, int idx) {
    if (!v.is_number() || !ValueWidensTo(v.kind(), IntegerKind<T>()))
      ThrowValueExpected(idx, v, IntegerName<T>());
    return std::visit(
        [](auto x) -> T {
          if constexpr (std::is_arithmetic_v<decltype(x)>) return static_cast<T>(x);
          else return T{};
        },
        v.storage());
  }
  static Value ToValue(T v) { return Value(v); }
};

template <class T>
  requires std::is_floating_point_v<T>
struct Convert<T> {
  static constexpr ParamKind kKind = sizeof(T) == sizeof(float) ? ParamKind::Float : ParamKind::Double;
  static ParamType Type() { return {kKind}; }
  static T Get(lua_State* L, int idx) { return Narrow(NumberArg(L, idx)); }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T FromValue(const Value& v, int idx) {
    if (!v.is_number() || !ValueWidensTo(v.kind(), kKind))
      ThrowValueExpected(idx, v, kKind == ParamKind::Float ? "float" : "double");
    return Narrow(v.number());
  }
  static Value ToValue(T v) { return Value(v); }

 private:
  // Out-of-range doubles go to infinity, as the hardware would, without
  // leaving it to an undefined conversion.
  static T Narrow(double d) {
    if constexpr (sizeof(T) < sizeof(double)) {
      if (d > std::numeric_limits<T>::max()) return std::numeric_limits<T>::infinity();
      if (d < std::numeric_limits<T>::lowest()) return -std::numeric_limits<T>::infinity();
    }
    return static_cast<T>(d);
  }
};

template <class E>
  requires std::is_enum_v<E>
struct Convert<E> {
  using U = std::underlying_type_t<E>;
  static ParamType Type() { return Convert<U>::Type(); }
  static E Get(lua_State* L, int idx) { return static_cast<E>(Convert<U>::Get(L, idx)); }
  static void Push(lua_State* L, E v) { Convert<U>::Push(L, static_cast<U>(v)); }
  static E FromValue(const Value& v, int idx) { return static_cast<E>(Convert<U>::FromValue(v, idx)); }
  static Value ToValue(E v) { return Value(static_cast<U>(v)); }
};

template <>
struct Convert<std::string> {
  static ParamType Type() { return {ParamKind::String}; }
  static std::string Get(lua_State* L, int idx) { return std::string(StringArg(L, idx)); }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string FromValue(const Value& v, int idx) {
    if (auto* s = v.get_if<std::string>()) return *s;
    ThrowValueExpected(idx, v, "string");
  }
  static Value ToValue(const std::string& v) { return Value(v); }
};

// Valid while the argument stays on the stack, i.e. for the call.
template <>
struct Convert<std::string_view> {
  static ParamType Type() { return {ParamKind::String}; }
  static std::string_view Get(lua_State* L, int idx) { return StringArg(L, idx); }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string_view FromValue(const Value& v, int idx) {
    if (auto* s = v.get_if<std::string>()) return *s;
    ThrowValueExpected(idx, v, "string");
  }
  static Value ToValue(std::string_view v) { return Value(std::string(v)); }
};

template <>
struct Convert<ScriptBytes> {
  static ParamType Type() { return {ParamKind::Bytes}; }
  static ScriptBytes Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TUSERDATA)
      if (const std::vector<std::uint8_t>* b = ByteArrayAt(L, idx)) return ScriptBytes(*b);
    return ScriptBytes(StringArg(L, idx));
  }
  static void Push(lua_State* L, const ScriptBytes& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data.data()), v.data.size());
  }
  static ScriptBytes FromValue(const Value& v, int idx) {
    if (auto* b = v.get_if<ScriptBytes>()) return *b;
    if (auto* s = v.get_if<std::string>()) return ScriptBytes(*s);
    if (const std::vector<std::uint8_t>* b = ByteArrayIn(v)) return ScriptBytes(*b);
    ThrowValueExpected(idx, v, "bytes");
  }
  static Value ToValue(const ScriptBytes& v) { return Value(v); }
};

template <>
struct Convert<ScriptFunction> {
  static ParamType Type() { return {ParamKind::Function, nullptr, ParamKind::Void, nullptr, true}; }
  static ScriptFunction Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL) return {};
    if (t != LUA_TFUNCTION) ThrowExpected(L, idx, "function");
    return ScriptFunction(L, idx);
  }
  static void Push(lua_State* L, const ScriptFunction& f) { f.Push(L); }
  static ScriptFunction FromValue(const Value& v, int idx) {
    if (v.is_nil()) return {};
    if (auto* f = v.get_if<ScriptFunction>()) return *f;
    ThrowValueExpected(idx, v, "function");
  }
  static Value ToValue(const ScriptFunction& f) { return f ? Value(f) : Value(); }
};

template <>
struct Convert<ScriptTable> {
  static ParamType Type() { return {ParamKind::Table, nullptr, ParamKind::Void, nullptr, true}; }
  static ScriptTable Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL) return {};
    if (t != LUA_TTABLE) ThrowExpected(L, idx, "table");
    return ScriptTable(L, idx);
  }
  static void Push(lua_State* L, const ScriptTable& t) { t.Push(L); }
  static ScriptTable FromValue(const Value& v, int idx) {
    if (v.is_nil()) return {};
    if (auto* t = v.get_if<ScriptTable>()) return *t;
    ThrowValueExpected(idx, v, "table");
  }
  static Value ToValue(const ScriptTable& t) { return t ? Value(t) : Value(); }
};

// Any script value, converted the general way (numbers become doubles).
template <>
struct Convert<Value> {
  static ParamType Type() { return {ParamKind::Any, nullptr, ParamKind::Void, nullptr, true}; }
  static Value Get(lua_State* L, int idx) { return ::hestrel::script::ToValue(L, idx); }
  static void Push(lua_State* L, const Value& v) { ::hestrel::script::PushValue(L, v); }
  static Value FromValue(const Value& v, int) { return v; }
  static Value ToValue(const Value& v) { return v; }
};

// Value classes: a box of the class, or a table of its fields.
template <ValueClass T>
struct Convert<T> {
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<T>()}; }
  static T Get(lua_State* L, int idx) {
    if (Box* b = ToBox(L, idx)) {
      if (T* p = BoxAs<T>(b)) return *p;
    } else if (lua_type(L, idx) == LUA_TTABLE) {
      T v{};
      ValueFromTable(L, idx, TypeIdOf<T>(), &v);
      return v;
    }
    ThrowExpected(L, idx, ExpectedName());
  }
  static void Push(lua_State* L, const T& v) { PushValueObject(L, TypeIdOf<T>(), &v); }
  static T FromValue(const Value& v, int idx) {
    if (auto* r = v.get_if<ObjectRef>())
      if (T* p = RefAs<T>(*r)) return *p;
    ThrowValueExpected(idx, v, ExpectedName());
  }
  static Value ToValue(const T& v) { return ValueTypeValue(TypeIdOf<T>(), &v); }
  static std::string ExpectedName() { return ClassNameOf(TypeIdOf<T>()); }
};

// Registered native and engine classes, by pointer: nil (and a destroyed
// engine object) gives null.
template <class T>
  requires(EngineClass<T> || NativeClass<T>)
struct Convert<T*> {
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<T>(), ParamKind::Void, nullptr, true}; }
  static T* Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNIL) return nullptr;
    if (Box* b = ToBox(L, idx)) {
      if (BoxDestroyed(b)) {
        if (b->cls && b->cls->IsA(TypeIdOf<T>())) return nullptr;
      } else if (T* p = BoxAs<T>(b)) {
        return p;
      }
    }
    ThrowExpected(L, idx, ExpectedName());
  }
  static void Push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
    } else if constexpr (EngineClass<T>) {
      PushEngineObject(L, p, TypeIdOf<T>());
    } else if (std::shared_ptr<void> owner = OwnerOf(p)) {
      PushNativeObject(L, p, TypeIdOf<T>(), std::move(owner), BoxKind::Shared);
    } else {
      PushNativeObject(L, p, TypeIdOf<T>(), nullptr, BoxKind::Borrowed);
    }
  }
  static T* FromValue(const Value& v, int idx) {
    if (v.is_nil()) return nullptr;
    if (auto* r = v.get_if<ObjectRef>()) {
      if (r->destroyed()) return nullptr;
      if (T* p = RefAs<T>(*r)) return p;
    }
    ThrowValueExpected(idx, v, ExpectedName());
  }
  static Value ToValue(T* p) {
    if (!p) return {};
    if constexpr (EngineClass<T>) return EngineObjectValue(p, TypeIdOf<T>());
    else if (std::shared_ptr<void> owner = OwnerOf(p)) return ObjectValue(p, TypeIdOf<T>(), std::move(owner), BoxKind::Shared);
    else return ObjectValue(p, TypeIdOf<T>(), nullptr, BoxKind::Borrowed);
  }
  // The shared owner of an object that knows it (enable_shared_from_this):
  // scripts then co-own it instead of borrowing it.
  static std::shared_ptr<void> OwnerOf(T* p) {
    if constexpr (requires { p->weak_from_this(); }) {
      if (auto owner = p->weak_from_this().lock()) return std::shared_ptr<void>(owner, p);
    }
    return nullptr;
  }
  static std::string ExpectedName() { return ClassNameOf(TypeIdOf<T>()); }
};

template <EngineClass T>
struct Convert<Handle<T>> {
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<T>(), ParamKind::Void, nullptr, true}; }
  static Handle<T> Get(lua_State* L, int idx) { return Handle<T>(Convert<T*>::Get(L, idx)); }
  static void Push(lua_State* L, const Handle<T>& h) { Convert<T*>::Push(L, h.get()); }
  static Handle<T> FromValue(const Value& v, int idx) { return Handle<T>(Convert<T*>::FromValue(v, idx)); }
  static Value ToValue(const Handle<T>& h) { return Convert<T*>::ToValue(h.get()); }
};

template <NativeClass T>
struct Convert<std::shared_ptr<T>> {
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<T>(), ParamKind::Void, nullptr, true}; }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNIL) return nullptr;
    if (Box* b = ToBox(L, idx)) {
      if (T* p = BoxAs<T>(b)) {
        if (b->kind == BoxKind::Shared) return std::shared_ptr<T>(KeepOf(b), p);
        return std::shared_ptr<T>(std::shared_ptr<T>{}, p);  // borrowed: no ownership
      }
    }
    ThrowExpected(L, idx, Convert<T*>::ExpectedName());
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) lua_pushnil(L);
    else PushNativeObject(L, p.get(), TypeIdOf<T>(), std::shared_ptr<void>(p, p.get()), BoxKind::Shared);
  }
  static std::shared_ptr<T> FromValue(const Value& v, int idx) {
    if (v.is_nil()) return nullptr;
    if (auto* r = v.get_if<ObjectRef>())
      if (T* p = RefAs<T>(*r)) return std::shared_ptr<T>(r->keep, p);
    ThrowValueExpected(idx, v, Convert<T*>::ExpectedName());
  }
  static Value ToValue(const std::shared_ptr<T>& p) {
    if (!p) return {};
    return ObjectValue(p.get(), TypeIdOf<T>(), std::shared_ptr<void>(p, p.get()), BoxKind::Shared);
  }
};

// A native object returned by value: scripts own the copy.
template <NativeClass D>
struct Convert<D> {
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<D>()}; }
  static void Push(lua_State* L, const D& v) { Convert<std::shared_ptr<D>>::Push(L, std::make_shared<D>(v)); }
  static void Push(lua_State* L, D&& v) { Convert<std::shared_ptr<D>>::Push(L, std::make_shared<D>(std::move(v))); }
  static Value ToValue(const D& v) { return Convert<std::shared_ptr<D>>::ToValue(std::make_shared<D>(v)); }
  static Value ToValue(D&& v) { return Convert<std::shared_ptr<D>>::ToValue(std::make_shared<D>(std::move(v))); }
};

// Arrays from tables (elements 1..n); pushed back as new tables.
template <class T>
struct Convert<std::vector<T>> {
  static ParamType Type() {
    ParamType e = Convert<T>::Type();
    return {ParamKind::Array, nullptr, e.kind, e.type, true};
  }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, "table");
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    std::vector<T> out;
    int n = static_cast<int>(lua_objlen(L, idx));
    out.reserve(n);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      try {
        out.push_back(Convert<T>::Get(L, -1));
      } catch (const ArgError& e) {
        lua_pop(L, 1);
        throw ArgError(idx, "element " + std::to_string(i) + ": " + e.what());
      }
      lua_pop(L, 1);
    }
    return out;
  }
  // Leaves nothing behind when an element fails to push.
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    try {
      for (size_t i = 0; i < v.size(); ++i) {
        Convert<T>::Push(L, v[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
    } catch (...) {
      lua_pop(L, 1);
      throw;
    }
  }
  static std::vector<T> FromValue(const Value& v, int idx) {
    const TypedArray* a = v.array();
    if (v.is_nil()) return {};
    if (!a) ThrowValueExpected(idx, v, "array");
    std::vector<T> out;
    out.reserve(a->items.size());
    for (const Value& item : a->items) out.push_back(Convert<T>::FromValue(item, idx));
    return out;
  }
  static Value ToValue(const std::vector<T>& v) {
    TypedArray a;
    for (const T& x : v) a.items.push_back(Convert<T>::ToValue(x));
    return Value(std::move(a));
  }
};

// Bytes: a binary string or a byte array (a table of numbers 0..255 too)
// in; a byte array (Engine.ByteArray) out.

template <>
struct Convert<std::vector<std::uint8_t>> {
  using Bytes = std::vector<std::uint8_t>;
  static ParamType Type() { return {ParamKind::Bytes, nullptr, ParamKind::Void, nullptr, true}; }
  static Bytes Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) {
      std::string_view s = StringArg(L, idx);
      return Bytes(s.begin(), s.end());
    }
    if (const Bytes* b = ByteArrayAt(L, idx)) return *b;
    if (lua_type(L, idx) == LUA_TTABLE) return BytesFromTable(L, idx);
    ThrowExpected(L, idx, "byte array or string");
  }
  static void Push(lua_State* L, Bytes v) { PushByteArray(L, std::move(v)); }
  static Bytes FromValue(const Value& v, int idx) {
    if (v.is_nil()) return {};
    if (auto* b = v.get_if<ScriptBytes>()) return b->data;
    if (auto* s = v.get_if<std::string>()) return Bytes(s->begin(), s->end());
    if (const Bytes* b = ByteArrayIn(v)) return *b;
    ThrowValueExpected(idx, v, "byte array");
  }
  static Value ToValue(Bytes v) { return ByteArrayValue(std::move(v)); }
};

}  // namespace hestrel::script
