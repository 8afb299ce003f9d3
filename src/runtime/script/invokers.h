/*
 * Generates, for each bound C++ callable, functions with fixed signatures that fetch the receiver,
 * convert the arguments, make the call and convert the result. Callable and its helpers take the
 * signature apart at compile time, and the invokers combine the resulting parameter list with
 * CallLua for arguments on the Lua stack or CallValues for a span of Value. The callable itself is
 * kept by Hold as a pointer to const void, which an invoker casts back to the type it was
 * instantiated with. Failures leave as exceptions; DirectEntry adds its own guard, while the other
 * invokers rely on their caller for one.
 */
#pragma once

// The invokers: the templates that turn a C++ callable (a function, a lambda,
// a member function or data member) into the type-erased entries of its
// record, LuaInvoker and ValueInvoker for methods and constructors, the
// getter and setter entries for properties, and the direct entry point of a
// member known at compile time. The builders (class_builder.h) pick them.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/script/call_forms.h"
#include "runtime/script/class_info.h"
#include "runtime/script/convert.h"
#include "runtime/script/guarded_entry.h"

namespace hestrel::script {

// A member used on a destroyed engine object; names the object's class.
class DestroyedError : public std::exception {
 public:
  // The guards build their text from cls() and not from what(). A null class is allowed and makes
  // them name the member's owner instead.
  explicit DestroyedError(const ClassInfo* cls = nullptr) : cls_(cls) {}
  const char* what() const noexcept override { return "destroyed object"; }
  const ClassInfo* cls() const { return cls_; }

 private:
  // Borrowed, so the ClassInfo must outlive the exception.
  const ClassInfo* cls_;
};

namespace detail {

// Carries a parameter pack as one type, so that a partial specialization can unpack it again.
template <class... A>
struct TypeList {};

// Splits a callable's type into result and parameters. The primary template has no body, so an
// unsupported kind, such as a ref-qualified member function, stops the build instead of being
// bound wrongly.
template <class F>
struct Callable;
template <class R, class... A>
struct Callable<R (*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = false;
};
// In C++17 and later noexcept is part of the function type, so these forms need specializations of
// their own; they inherit the plain form's answer.
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const> : Callable<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) noexcept> : Callable<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Callable<R (C::*)(A...) const noexcept> : Callable<R (C::*)(A...)> {};

// Reads the signature from a function object's operator(). The closure type L is dropped, so the
// lambda counts as a plain function and not as a member of some class.
template <class M>
struct LambdaCallable;
template <class R, class L, class... A>
struct LambdaCallable<R (L::*)(A...) const> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = false;
};
template <class R, class L, class... A>
struct LambdaCallable<R (L::*)(A...)> : LambdaCallable<R (L::*)(A...) const> {};
template <class R, class L, class... A>
struct LambdaCallable<R (L::*)(A...) const noexcept> : LambdaCallable<R (L::*)(A...) const> {};

// Holds only if operator() has a single address. A generic lambda or an overloaded operator() does
// not match and is left with the undefined primary template.
template <class F>
  requires requires { &F::operator(); }
struct Callable<F> : LambdaCallable<decltype(&F::operator())> {};

// Splits off the first parameter: TypeList<X, Y, Z> gives Head = X and Type = TypeList<Y, Z>. An
// empty list has no specialization and does not compile.
template <class L>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<TypeList<First, Rest...>> {
  using Type = TypeList<Rest...>;
  using Head = First;
};

// Gives the receiver at a stack index as a borrowed, non-null T*, or throws. The checks go from no
// box, to destroyed, to wrong class, so a destroyed object is reported as destroyed even where its
// class would not fit either. The code relies on ThrowExpected not returning.
template <class T>
T* SelfAt(lua_State* L, int idx) {
  Box* b = ToBox(L, idx);
  if (!b) ThrowExpected(L, idx, ClassNameOf(TypeIdOf<T>()));
  if (BoxDestroyed(b)) throw DestroyedError(b->cls);
  T* p = BoxAs<T>(b);
  if (!p) ThrowExpected(L, idx, ClassNameOf(TypeIdOf<T>()));
  return p;
}

// The counterpart of SelfAt for calls without a Lua stack. There is no stack index to blame, so
// its argument errors carry index 0, which stands for the call as a whole.
template <class T>
T* SelfIn(const ObjectRef* self) {
  if (!self) throw ArgError(0, "a receiver expected");
  if (self->destroyed()) throw DestroyedError(self->cls);
  T* p = RefAs<T>(*self);
  if (!p) throw ArgError(0, ClassNameOf(TypeIdOf<T>()) + " expected, got " + KindName(Value(*self)));
  return p;
}

template <class R, class... A, class C, std::size_t... I>
int CallLua(lua_State* L, [[maybe_unused]] int first, C&& call, std::index_sequence<I...>) {
  // The braces matter: a braced list is evaluated left to right, so the leftmost bad argument is
  // the one reported. The tuple owns the converted values and keeps them alive for the call.
  std::tuple<typename Arg<A>::Stored...> st{Arg<A>::Get(L, first + static_cast<int>(I))...};
  if constexpr (std::is_void_v<R>) {
    call(Arg<A>::Pass(std::get<I>(st))...);
    return 0;
  } else {
    // The result is pushed in the same statement, while st still exists, so a returned reference
    // to one of the arguments is still valid when it is converted.
    return Results<R>::Push(L, call(Arg<A>::Pass(std::get<I>(st))...));
  }
}

// True when the last parameter takes the remaining arguments.
template <class... A>
constexpr bool EndsInVarArgs() {
  // The else is needed: without it the branch below would be compiled for an empty list too, where
  // sizeof...(A) - 1 wraps around.
  if constexpr (sizeof...(A) == 0) return false;
  else return VarArgsParam<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
}
// Compares the number of VarArgs parameters with the one allowed at the end: (int, VarArgs) gives
// 1 == 1, while (VarArgs, int) gives 1 == 0 and fails.
template <class... A>
constexpr bool VarArgsOnlyLast() {
  return (0 + ... + (VarArgsParam<A> ? 1 : 0)) == (EndsInVarArgs<A...>() ? 1 : 0);
}

// Parameter I of a call over converted values: a VarArgs takes the rest.
template <class A, std::size_t I>
typename Arg<A>::Stored ValueArg(std::span<const Value> args) {
  // Argument numbers are 1-based. For (int, VarArgs) and five values, I = 1 takes the last four,
  // starting at number 2; with one value the rest is empty, which subspan allows.
  if constexpr (VarArgsParam<A>) return VarArgs(args.subspan(I), static_cast<int>(I) + 1);
  else return Arg<A>::FromValue(args[I], static_cast<int>(I) + 1);
}

// Several results come back as one array value (Results<R>).
template <class R, class... A, class C, std::size_t... I>
Value CallValues([[maybe_unused]] std::span<const Value> args, C&& call, std::index_sequence<I...>) {
  constexpr bool kVariadic = EndsInVarArgs<A...>();
  constexpr std::size_t kFixed = sizeof...(A) - (kVariadic ? 1 : 0);
  // Must come before the conversions, since indexing a span is unchecked. For (int, VarArgs)
  // kFixed is 1, so no values gives "at least 1 arguments expected, got 0"; for (int, int) three
  // values fail as well, because the count must match exactly.
  if (kVariadic ? args.size() < kFixed : args.size() != kFixed)
    throw ArgError(0, std::string(kVariadic ? "at least " : "") + std::to_string(kFixed) + " arguments expected, got " +
                          std::to_string(args.size()));
  std::tuple<typename Arg<A>::Stored...> st{ValueArg<A, I>(args)...};
  if constexpr (std::is_void_v<R>) {
    call(Arg<A>::Pass(std::get<I>(st))...);
    return Value();
  } else {
    return Results<R>::ToValue(call(Arg<A>::Pass(std::get<I>(st))...));
  }
}

// Calls F on a receiver of type T. Self is resolved before the arguments are converted, so a bad
// or destroyed receiver is reported ahead of a bad argument.
template <class T, class F, class R, class ArgList>
struct InstanceInvoker;
template <class T, class F, class R, class... A>
struct InstanceInvoker<T, F, R, TypeList<A...>> {
  static int Lua(lua_State* L, const OverloadInfo& o, int first) {
    // The cast is unchecked: F must be exactly the type that was put into o.callable.
    const F& f = *static_cast<const F*>(o.callable.get());
    T* self = SelfAt<T>(L, 1);
    // decltype(auto) keeps a returned reference a reference; plain auto would copy the object
    // before the result conversion sees it.
    return CallLua<R, A...>(
        L, first, [&](auto&&... a) -> decltype(auto) { return std::invoke(f, *self, std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>{});
  }
  static Value Values(const OverloadInfo& o, const ObjectRef* ref, std::span<const Value> args) {
    const F& f = *static_cast<const F*>(o.callable.get());
    T* self = SelfIn<T>(ref);
    return CallValues<R, A...>(
        args, [&](auto&&... a) -> decltype(auto) { return std::invoke(f, *self, std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>{});
  }
};

// The same two paths without a receiver; the ObjectRef parameter is there only so that the
// signature matches InstanceInvoker's.
template <class F, class R, class ArgList>
struct StaticInvoker;
template <class F, class R, class... A>
struct StaticInvoker<F, R, TypeList<A...>> {
  static int Lua(lua_State* L, const OverloadInfo& o, int first) {
    const F& f = *static_cast<const F*>(o.callable.get());
    return CallLua<R, A...>(
        L, first, [&](auto&&... a) -> decltype(auto) { return std::invoke(f, std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>{});
  }
  static Value Values(const OverloadInfo& o, const ObjectRef*, std::span<const Value> args) {
    const F& f = *static_cast<const F*>(o.callable.get());
    return CallValues<R, A...>(
        args, [&](auto&&... a) -> decltype(auto) { return std::invoke(f, std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>{});
  }
};

// The parameters' kinds; a trailing VarArgs is no parameter of its own
// (OverloadInfo::variadic says it is there).
template <class... A>
std::vector<ParamType> ParamTypes(TypeList<A...>) {
  static_assert(VarArgsOnlyLast<A...>(), "VarArgs is the last parameter");
  std::vector<ParamType> out{Arg<A>::Type()...};
  // The list was built with an entry for the VarArgs as well, so (int, VarArgs) ends up with one
  // type. The assertion above ensures that the dropped entry is the right one.
  if constexpr (EndsInVarArgs<A...>()) out.pop_back();
  return out;
}
template <class... A>
constexpr bool IsVariadic(TypeList<A...>) {
  return EndsInVarArgs<A...>();
}

// Getters: member function, data member or callable taking the object;
// `T = void` for statics (a callable taking nothing).
template <class T, class G>
struct GetterInvoker {
  using R = decltype(std::invoke(std::declval<const G&>(), std::declval<T&>()));
  static_assert(!IsTupleResult<std::remove_cvref_t<R>>::value, "a property gives one value");
  static int Lua(lua_State* L, const PropertyInfo& p, int self_idx) {
    const G& g = *static_cast<const G*>(p.getter.get());
    T* self = SelfAt<T>(L, self_idx);
    Ret<R>::Push(L, std::invoke(g, *self));
    return 1;
  }
  static int LuaValue(lua_State* L, const PropertyInfo& p, int self_idx, ValueSink& sink) {
    const G& g = *static_cast<const G*>(p.getter.get());
    T* self = SelfAt<T>(L, self_idx);
    // Binding to a const reference serves both kinds of getter: a value returned by copy lives
    // until the end of this function, and a returned reference is used in place without another
    // copy.
    const std::remove_cvref_t<R>& v = std::invoke(g, *self);
    PushValueBox(L, sink, v);
    return 1;
  }
  static Value Values(const PropertyInfo& p, const ObjectRef* ref) {
    const G& g = *static_cast<const G*>(p.getter.get());
    return Ret<R>::ToValue(std::invoke(g, *SelfIn<T>(ref)));
  }
};
// Statics go through the same signatures with the self index or ObjectRef ignored, so callers need
// not tell the two apart.
template <class G>
struct GetterInvoker<void, G> {
  using R = decltype(std::invoke(std::declval<const G&>()));
  static_assert(!IsTupleResult<std::remove_cvref_t<R>>::value, "a property gives one value");
  static int Lua(lua_State* L, const PropertyInfo& p, int) {
    const G& g = *static_cast<const G*>(p.getter.get());
    Ret<R>::Push(L, std::invoke(g));
    return 1;
  }
  static int LuaValue(lua_State* L, const PropertyInfo& p, int, ValueSink& sink) {
    const G& g = *static_cast<const G*>(p.getter.get());
    const std::remove_cvref_t<R>& v = std::invoke(g);
    PushValueBox(L, sink, v);
    return 1;
  }
  static Value Values(const PropertyInfo& p, const ObjectRef*) {
    const G& g = *static_cast<const G*>(p.getter.get());
    return Ret<R>::ToValue(std::invoke(g));
  }
};

template <class M>
struct MemberObject;
template <class M, class C>
struct MemberObject<M C::*> {
  using Type = M;
};

// The value type a setter takes: (V) of a member function, the member of a
// data member pointer, the parameter after the object of a callable (or the
// only one for statics).
template <class Self, class S>
struct SetterValueOf {
  // Pick is only inspected through decltype. Each instantiation keeps one branch and so one return
  // type, and type_identity carries reference types through unchanged. A setter void (T::*)(float)
  // gives float, a member float T::* gives const float&, and a callable (T&, float) skips the
  // object and gives float.
  static auto Pick() {
    if constexpr (std::is_member_function_pointer_v<S>) {
      return std::type_identity<typename DropFirst<typename Callable<S>::Args>::Head>{};
    } else if constexpr (std::is_member_object_pointer_v<S>) {
      return std::type_identity<const typename MemberObject<S>::Type&>{};
    } else if constexpr (std::is_void_v<Self>) {
      return std::type_identity<typename DropFirst<typename Callable<S>::Args>::Head>{};
    } else {
      using Rest = typename DropFirst<typename Callable<S>::Args>::Type;
      return std::type_identity<typename DropFirst<Rest>::Head>{};
    }
  }
  using Type = typename decltype(Pick())::type;
};

template <class T, class S, class V>
struct SetterInvoker {
  static void Apply(const S& s, T& self, V v) {
    // std::invoke on a data member pointer would only yield a reference to the member, so the
    // assignment has to be written out.
    if constexpr (std::is_member_object_pointer_v<S>) self.*s = v;
    else std::invoke(s, self, std::forward<V>(v));
  }
  static void Lua(lua_State* L, const PropertyInfo& p, int self_idx, int value_idx) {
    const S& s = *static_cast<const S*>(p.setter.get());
    // Self is checked and the value converted before Apply runs, so a failure in either leaves the
    // object unchanged.
    T* self = SelfAt<T>(L, self_idx);
    // An error here carries value_idx, which PropertyFailed recognizes and words as a bad value
    // and not as a bad argument.
    typename Arg<V>::Stored v = Arg<V>::Get(L, value_idx);
    Apply(s, *self, Arg<V>::Pass(v));
  }
  static void Values(const PropertyInfo& p, const ObjectRef* ref, const Value& value) {
    const S& s = *static_cast<const S*>(p.setter.get());
    T* self = SelfIn<T>(ref);
    // The value is the only argument on this path, hence number 1.
    typename Arg<V>::Stored v = Arg<V>::FromValue(value, 1);
    Apply(s, *self, Arg<V>::Pass(v));
  }
};
template <class S, class V>
struct SetterInvoker<void, S, V> {
  static void Lua(lua_State* L, const PropertyInfo& p, int, int value_idx) {
    const S& s = *static_cast<const S*>(p.setter.get());
    typename Arg<V>::Stored v = Arg<V>::Get(L, value_idx);
    std::invoke(s, Arg<V>::Pass(v));
  }
  static void Values(const PropertyInfo& p, const ObjectRef*, const Value& value) {
    const S& s = *static_cast<const S*>(p.setter.get());
    typename Arg<V>::Stored v = Arg<V>::FromValue(value, 1);
    std::invoke(s, Arg<V>::Pass(v));
  }
};

// The entry points of members known at compile time (`Method<&T::F>`): no
// look-up of the member and no indirect call on the way in. The member's
// record (upvalue 1) is read only to name it in an error.
int RaiseFailedCall(lua_State* L, int first, std::exception_ptr failure);  // returns -1
int RaisePendingError(lua_State* L);

// F is a template argument, so the call target is fixed at compile time and neither overload
// choice nor the record's callable is involved. Argument and receiver handling are the same as in
// the other invokers.
template <class T, auto F, bool Static, class R, class ArgList>
struct DirectEntry;
template <class T, auto F, bool Static, class R, class... A>
struct DirectEntry<T, F, Static, R, TypeList<A...>> {
  static constexpr int kFirst = Static ? 1 : 2;
  static int Call(lua_State* L) {
    return GuardedEntry(
        [L]() -> int {
          if constexpr (Static) {
            return CallLua<R, A...>(
                L, kFirst,
                [&](auto&&... a) -> decltype(auto) { return std::invoke(F, std::forward<decltype(a)>(a)...); },
                std::index_sequence_for<A...>{});
          } else {
            T* self = SelfAt<T>(L, 1);
            return CallLua<R, A...>(
                L, kFirst,
                [&](auto&&... a) -> decltype(auto) { return std::invoke(F, *self, std::forward<decltype(a)>(a)...); },
                std::index_sequence_for<A...>{});
          }
        },
        [L](std::exception_ptr failure) { return RaiseFailedCall(L, kFirst, std::move(failure)); });
  }
  // Kept apart from Call so that the lambdas, converted arguments and exception are gone before a
  // Lua error is raised, since a longjmp would skip their destructors.
  static int Entry(lua_State* L) {
    int n = Call(L);
    return n >= 0 ? n : RaisePendingError(L);
  }
};

// The shared_ptr remembers how to destroy the real F although its type is erased. The object is
// const, so invokers can call it only through const access.
template <class F>
std::shared_ptr<const void> Hold(F f) {
  return std::make_shared<const F>(std::move(f));
}

}  // namespace detail

}  // namespace hestrel::script
