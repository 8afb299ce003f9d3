#pragma once

// Parameter and result forms of bound functions beyond one converted value
// each: a trailing `VarArgs` takes whatever arguments are left, `StringOnly`
// takes a script string and nothing coerced to one, and a `std::tuple` or
// `std::pair` result gives the script several results.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/script/convert.h"

namespace hestrel::script {

// The arguments after a bound function's fixed parameters, as its last
// parameter: `[](const std::string& name, VarArgs rest)`. A view valid for
// the call only. Each read converts one argument by the usual rules, and an
// error names that argument's position as the script counts it; reads past
// the end see no value.
class VarArgs {
 public:
  VarArgs() = default;
  // The stack slots first..first+count-1 of a Lua call.
  VarArgs(lua_State* L, int first, int count) : L_(L), first_(first), count_(count) {}
  // Converted values; `first` is the position of values[0].
  VarArgs(std::span<const Value> values, int first)
      : values_(values), first_(first), count_(static_cast<int>(values.size())) {}

  std::size_t size() const { return static_cast<std::size_t>(count_); }
  bool empty() const { return count_ == 0; }

  // Argument `i` as `T` (any type a parameter may have, by value).
  template <class T>
  T Get(std::size_t i) const {
    if (L_) return Convert<T>::Get(L_, Slot(i));
    return Convert<T>::FromValue(i < values_.size() ? values_[i] : Value(), Slot(i));
  }
  // Argument `i` converted the general way (numbers become doubles).
  Value operator[](std::size_t i) const;
  std::vector<Value> Values() const;
  // Every argument as `T`.
  template <class T>
  std::vector<T> As() const {
    std::vector<T> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(Get<T>(i));
    return out;
  }
  // Exactly `n` of them, or "n arguments expected, got m" at the first
  // missing or the first extra one.
  void ExpectCount(std::size_t n) const;

 private:
  int Slot(std::size_t i) const { return first_ + static_cast<int>(i); }

  lua_State* L_ = nullptr;
  std::span<const Value> values_;
  int first_ = 1;
  int count_ = 0;
};

template <>
struct IsBridgeBuiltin<VarArgs> : std::true_type {};

template <class P>
concept VarArgsParam = std::is_same_v<std::remove_cvref_t<P>, VarArgs>;

template <VarArgsParam P>
struct Arg<P> {
  using Stored = VarArgs;
  static ParamType Type() { return {ParamKind::Any, nullptr, ParamKind::Void, nullptr, true}; }
  static Stored Get(lua_State* L, int idx) {
    const int count = lua_gettop(L) - idx + 1;
    return VarArgs(L, idx, count > 0 ? count : 0);
  }
  static decltype(auto) Pass(Stored& s) { return (s); }
};

// A script string only: where `std::string` takes a number as its text (as
// luaL_checkstring does), this refuses it. The text is valid for the call.
struct StringOnly {
  std::string_view text;
};

template <>
struct IsBridgeBuiltin<StringOnly> : std::true_type {};

template <>
struct Convert<StringOnly> {
  static ParamType Type() { return {ParamKind::String}; }
  static StringOnly Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) ThrowExpected(L, idx, "string");
    return {StringArg(L, idx)};
  }
  static StringOnly FromValue(const Value& v, int idx) {
    if (auto* s = v.get_if<std::string>()) return {*s};
    ThrowValueExpected(idx, v, "string");
  }
};

// ---- results ----------------------------------------------------------------

template <class T>
struct IsTupleResult : std::false_type {};
template <class... E>
struct IsTupleResult<std::tuple<E...>> : std::true_type {};
template <class A, class B>
struct IsTupleResult<std::pair<A, B>> : std::true_type {};

// How a bound function's result reaches the script: Push leaves it on the
// stack and gives the number of script results, ToValue gives it to the
// run-time paths. One value goes as Ret<R> has it.
template <class R>
struct Results {
  static constexpr int kCount = std::is_void_v<R> ? 0 : 1;
  static ParamType Type() { return Ret<R>::Type(); }
  template <class V>
  static int Push(lua_State* L, V&& v) {
    Ret<R>::Push(L, std::forward<V>(v));
    return 1;
  }
  template <class V>
  static Value ToValue(V&& v) {
    return Ret<R>::ToValue(std::forward<V>(v));
  }
};

// Several results: the elements in order, each by Ret's rule. The run-time
// paths get them as one array value of the elements.
void EnsureResultSlots(lua_State* L, int count);  // throws ScriptError when the stack cannot grow

template <class R>
  requires IsTupleResult<std::remove_cvref_t<R>>::value
struct Results<R> {
  using D = std::remove_cvref_t<R>;
  static constexpr int kCount = static_cast<int>(std::tuple_size_v<D>);
  static ParamType Type() { return {ParamKind::Array, nullptr, ParamKind::Any}; }
  template <class V>
  static int Push(lua_State* L, V&& v) {
    EnsureResultSlots(L, kCount);
    PushEach(L, std::forward<V>(v), std::make_index_sequence<kCount>{});
    return kCount;
  }
  template <class V>
  static Value ToValue(V&& v) {
    TypedArray a;
    a.items.reserve(kCount);
    AddEach(a, std::forward<V>(v), std::make_index_sequence<kCount>{});
    return Value(std::move(a));
  }

 private:
  template <class V, std::size_t... I>
  static void PushEach([[maybe_unused]] lua_State* L, [[maybe_unused]] V&& v, std::index_sequence<I...>) {
    (Ret<std::tuple_element_t<I, D>>::Push(L, std::get<I>(std::forward<V>(v))), ...);
  }
  template <class V, std::size_t... I>
  static void AddEach([[maybe_unused]] TypedArray& a, [[maybe_unused]] V&& v, std::index_sequence<I...>) {
    (a.items.push_back(Ret<std::tuple_element_t<I, D>>::ToValue(std::get<I>(std::forward<V>(v)))), ...);
  }
};

}  // namespace hestrel::script
