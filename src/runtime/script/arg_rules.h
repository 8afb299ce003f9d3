#pragma once

// The argument and result rules: how a parameter as declared (by value, by
// reference, by pointer) and a result reach native code and the script,
// over the conversions of its decayed type.

#include <type_traits>
#include <utility>

#include "runtime/script/conversions.h"
#include "runtime/script/delegates.h"

namespace hestrel::script {

// ---- Arg<P>: a parameter as declared (references, pointers, by value) -------

template <class P>
struct Arg {
  using D = std::remove_cvref_t<P>;
  using Stored = D;
  static ParamType Type() { return Convert<D>::Type(); }
  static Stored Get(lua_State* L, int idx) { return Convert<D>::Get(L, idx); }
  static Stored FromValue(const Value& v, int idx) { return Convert<D>::FromValue(v, idx); }
  static decltype(auto) Pass(Stored& s) {
    if constexpr (std::is_lvalue_reference_v<P>) return (s);
    else return std::move(s);
  }
};

// A reference or a by-value copy of a native or engine class: the object
// must be there.
template <class P>
  requires(EngineClass<std::remove_cvref_t<P>> || NativeClass<std::remove_cvref_t<P>>)
struct Arg<P> {
  using D = std::remove_cvref_t<P>;
  using Stored = D*;
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<D>()}; }
  static Stored Get(lua_State* L, int idx) {
    D* p = Convert<D*>::Get(L, idx);
    if (!p) ThrowExpected(L, idx, Convert<D*>::ExpectedName());
    return p;
  }
  static Stored FromValue(const Value& v, int idx) {
    D* p = Convert<D*>::FromValue(v, idx);
    if (!p) ThrowValueExpected(idx, v, Convert<D*>::ExpectedName());
    return p;
  }
  static P Pass(Stored& s) { return *s; }
};

// Results: how a returned value reaches the script.
template <class R>
struct Ret {
  using D = std::remove_cvref_t<R>;
  static ParamType Type() {
    if constexpr (std::is_void_v<R>) return {};
    else return Convert<D>::Type();
  }
  template <class V>
  static void Push(lua_State* L, V&& v) {
    Convert<D>::Push(L, std::forward<V>(v));
  }
  template <class V>
  static Value ToValue(V&& v) {
    return Convert<D>::ToValue(std::forward<V>(v));
  }
};

// An engine or native object returned by reference: the same object.
template <class R>
  requires(std::is_lvalue_reference_v<R> &&
           (EngineClass<std::remove_cvref_t<R>> || NativeClass<std::remove_cvref_t<R>>))
struct Ret<R> {
  using D = std::remove_cvref_t<R>;
  static ParamType Type() { return {ParamKind::Object, TypeIdOf<D>()}; }
  static void Push(lua_State* L, R v) { Convert<D*>::Push(L, const_cast<D*>(&v)); }
  static Value ToValue(R v) { return Convert<D*>::ToValue(const_cast<D*>(&v)); }
};

}  // namespace hestrel::script
