#pragma once

// The type registry: classes, their base chain and members, registered by
// templates over member pointers and callables. It feeds the fast bindings of
// a ScriptState and the run-time lookups of binders (classes by full name,
// members by name, parameter kinds, invokers over converted values).

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/script/class_info.h"
#include "runtime/script/convert.h"
#include "runtime/script/guarded_entry.h"

namespace hestrel::script {

// A member used on a destroyed engine object; names the object's class.
class DestroyedError : public std::exception {
 public:
  explicit DestroyedError(const ClassInfo* cls = nullptr) : cls_(cls) {}
  const char* what() const noexcept override { return "destroyed object"; }
  const ClassInfo* cls() const { return cls_; }

 private:
  const ClassInfo* cls_;
};

namespace detail {

template <class... A>
struct TypeList {};

template <class F>
struct Callable;
template <class R, class... A>
struct Callable<R (*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = false;
};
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

template <class F>
  requires requires { &F::operator(); }
struct Callable<F> : LambdaCallable<decltype(&F::operator())> {};

template <class L>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<TypeList<First, Rest...>> {
  using Type = TypeList<Rest...>;
  using Head = First;
};

template <class T>
T* SelfAt(lua_State* L, int idx) {
  Box* b = ToBox(L, idx);
  if (!b) ThrowExpected(L, idx, ClassNameOf(TypeIdOf<T>()));
  if (BoxDestroyed(b)) throw DestroyedError(b->cls);
  T* p = BoxAs<T>(b);
  if (!p) ThrowExpected(L, idx, ClassNameOf(TypeIdOf<T>()));
  return p;
}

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
  std::tuple<typename Arg<A>::Stored...> st{Arg<A>::Get(L, first + static_cast<int>(I))...};
  if constexpr (std::is_void_v<R>) {
    call(Arg<A>::Pass(std::get<I>(st))...);
    return 0;
  } else {
    Ret<R>::Push(L, call(Arg<A>::Pass(std::get<I>(st))...));
    return 1;
  }
}

template <class R, class... A, class C, std::size_t... I>
Value CallValues([[maybe_unused]] std::span<const Value> args, C&& call, std::index_sequence<I...>) {
  if (args.size() != sizeof...(A))
    throw ArgError(0, std::to_string(sizeof...(A)) + " arguments expected, got " + std::to_string(args.size()));
  std::tuple<typename Arg<A>::Stored...> st{Arg<A>::FromValue(args[I], static_cast<int>(I) + 1)...};
  if constexpr (std::is_void_v<R>) {
    call(Arg<A>::Pass(std::get<I>(st))...);
    return Value();
  } else {
    return Ret<R>::ToValue(call(Arg<A>::Pass(std::get<I>(st))...));
  }
}

template <class T, class F, class R, class ArgList>
struct InstanceInvoker;
template <class T, class F, class R, class... A>
struct InstanceInvoker<T, F, R, TypeList<A...>> {
  static int Lua(lua_State* L, const OverloadInfo& o, int first) {
    const F& f = *static_cast<const F*>(o.callable.get());
    T* self = SelfAt<T>(L, 1);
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

template <class... A>
std::vector<ParamType> ParamTypes(TypeList<A...>) {
  return {Arg<A>::Type()...};
}

// Getters: member function, data member or callable taking the object;
// `T = void` for statics (a callable taking nothing).
template <class T, class G>
struct GetterInvoker {
  using R = decltype(std::invoke(std::declval<const G&>(), std::declval<T&>()));
  static int Lua(lua_State* L, const PropertyInfo& p, int self_idx) {
    const G& g = *static_cast<const G*>(p.getter.get());
    T* self = SelfAt<T>(L, self_idx);
    Ret<R>::Push(L, std::invoke(g, *self));
    return 1;
  }
  static int LuaValue(lua_State* L, const PropertyInfo& p, int self_idx, ValueSink& sink) {
    const G& g = *static_cast<const G*>(p.getter.get());
    T* self = SelfAt<T>(L, self_idx);
    const std::remove_cvref_t<R>& v = std::invoke(g, *self);
    PushValueObject(L, sink, TypeIdOf<std::remove_cvref_t<R>>(), &v);
    return 1;
  }
  static Value Values(const PropertyInfo& p, const ObjectRef* ref) {
    const G& g = *static_cast<const G*>(p.getter.get());
    return Ret<R>::ToValue(std::invoke(g, *SelfIn<T>(ref)));
  }
};
template <class G>
struct GetterInvoker<void, G> {
  using R = decltype(std::invoke(std::declval<const G&>()));
  static int Lua(lua_State* L, const PropertyInfo& p, int) {
    const G& g = *static_cast<const G*>(p.getter.get());
    Ret<R>::Push(L, std::invoke(g));
    return 1;
  }
  static int LuaValue(lua_State* L, const PropertyInfo& p, int, ValueSink& sink) {
    const G& g = *static_cast<const G*>(p.getter.get());
    const std::remove_cvref_t<R>& v = std::invoke(g);
    PushValueObject(L, sink, TypeIdOf<std::remove_cvref_t<R>>(), &v);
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
    if constexpr (std::is_member_object_pointer_v<S>) self.*s = v;
    else std::invoke(s, self, std::forward<V>(v));
  }
  static void Lua(lua_State* L, const PropertyInfo& p, int self_idx, int value_idx) {
    const S& s = *static_cast<const S*>(p.setter.get());
    T* self = SelfAt<T>(L, self_idx);
    typename Arg<V>::Stored v = Arg<V>::Get(L, value_idx);
    Apply(s, *self, Arg<V>::Pass(v));
  }
  static void Values(const PropertyInfo& p, const ObjectRef* ref, const Value& value) {
    const S& s = *static_cast<const S*>(p.setter.get());
    T* self = SelfIn<T>(ref);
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
  static int Entry(lua_State* L) {
    int n = Call(L);
    return n >= 0 ? n : RaisePendingError(L);
  }
};

template <class F>
std::shared_ptr<const void> Hold(F f) {
  return std::make_shared<const F>(std::move(f));
}

}  // namespace detail

class TypeRegistry;

// Marks a class of statics only (no C++ type behind it).
struct StaticOnly {};

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(TypeRegistry& reg, ClassInfo& info, bool reopened) : reg_(reg), info_(info), reopened_(reopened) {}

  ClassInfo& info() { return info_; }

  // The base class must be registered first.
  template <class B>
  ClassBuilder& Base();

  // Native classes: scripts own what they construct. Value classes: a copy.
  template <class... A>
  ClassBuilder& Ctor() {
    if constexpr (ValueClass<T>) {
      return Constructor([](A... a) { return T(std::forward<A>(a)...); });
    } else {
      static_assert(NativeClass<T>, "engine objects are made by a factory: use Constructor");
      return Constructor([](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
    }
  }

  // A factory: any callable returning the new object.
  template <class F>
  ClassBuilder& Constructor(F f) {
    using C = detail::Callable<F>;
    AddStatic(info_.ctors, std::move(f), typename C::Args{});
    return *this;
  }

  // A member function, or a callable whose first parameter is the object.
  template <class F>
  ClassBuilder& Method(std::string name, F f) {
    using C = detail::Callable<F>;
    MethodInfo& m = Slot(std::move(name), false);
    OverloadInfo o;
    if constexpr (C::kMember) {
      o.params = detail::ParamTypes(typename C::Args{});
      o.lua = &detail::InstanceInvoker<T, F, typename C::Ret, typename C::Args>::Lua;
      o.values = &detail::InstanceInvoker<T, F, typename C::Ret, typename C::Args>::Values;
    } else {
      using Rest = typename detail::DropFirst<typename C::Args>::Type;
      o.params = detail::ParamTypes(Rest{});
      o.lua = &detail::InstanceInvoker<T, F, typename C::Ret, Rest>::Lua;
      o.values = &detail::InstanceInvoker<T, F, typename C::Ret, Rest>::Values;
    }
    o.result = Ret<typename C::Ret>::Type();
    o.callable = detail::Hold(std::move(f));
    o.method = &m;
    m.overloads.push_back(std::move(o));
    return *this;
  }

  template <class F>
  ClassBuilder& StaticMethod(std::string name, F f) {
    using C = detail::Callable<F>;
    AddStatic(Slot(std::move(name), true), std::move(f), typename C::Args{});
    return *this;
  }

  // The same for a member function or function known at compile time:
  // `.Method<&T::Add>("Add")`. It gets a direct entry point, the fastest
  // call there is.
  template <auto F>
  ClassBuilder& Method(std::string name) {
    using C = detail::Callable<decltype(F)>;
    static_assert(C::kMember, "Method<F> takes a member function; use StaticMethod<F> for functions");
    Method(name, F);
    Slot(std::move(name), false).overloads.back().direct =
        &detail::DirectEntry<T, F, false, typename C::Ret, typename C::Args>::Entry;
    return *this;
  }
  template <auto F>
  ClassBuilder& StaticMethod(std::string name) {
    using C = detail::Callable<decltype(F)>;
    static_assert(!C::kMember, "StaticMethod<F> takes a function");
    StaticMethod(name, F);
    Slot(std::move(name), true).overloads.back().direct =
        &detail::DirectEntry<T, F, true, typename C::Ret, typename C::Args>::Entry;
    return *this;
  }

  // Read-only property: a getter member function or a callable taking the object.
  template <class G>
  ClassBuilder& Property(std::string name, G g) {
    PropertyInfo& p = Prop(std::move(name), false);
    SetGetter<T>(p, std::move(g));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(std::string name, G g, S s) {
    PropertyInfo& p = Prop(std::move(name), false);
    SetGetter<T>(p, std::move(g));
    SetSetter<T>(p, std::move(s));
    return *this;
  }
  template <class S>
  ClassBuilder& WriteOnly(std::string name, S s) {
    PropertyInfo& p = Prop(std::move(name), false);
    SetSetter<T>(p, std::move(s));
    return *this;
  }
  template <class M, class C>
  ClassBuilder& Field(std::string name, M C::*m) {
    PropertyInfo& p = Prop(std::move(name), false);
    p.is_field = true;
    SetGetter<T>(p, m);
    SetSetter<T>(p, m);
    return *this;
  }
  template <class M, class C>
  ClassBuilder& ReadOnlyField(std::string name, M C::*m) {
    PropertyInfo& p = Prop(std::move(name), false);
    p.is_field = true;
    SetGetter<T>(p, m);
    return *this;
  }

  template <class V>
  ClassBuilder& StaticField(std::string name, V* var) {
    PropertyInfo& p = Prop(std::move(name), true);
    p.is_field = true;
    SetGetter<void>(p, [var]() -> const V& { return *var; });
    if constexpr (!std::is_const_v<V>) SetSetter<void>(p, [var](const V& v) { *var = v; });
    return *this;
  }
  template <class G>
  ClassBuilder& StaticProperty(std::string name, G g) {
    PropertyInfo& p = Prop(std::move(name), true);
    SetGetter<void>(p, std::move(g));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string name, G g, S s) {
    PropertyInfo& p = Prop(std::move(name), true);
    SetGetter<void>(p, std::move(g));
    SetSetter<void>(p, std::move(s));
    return *this;
  }
  template <class S>
  ClassBuilder& StaticWriteOnly(std::string name, S s) {
    PropertyInfo& p = Prop(std::move(name), true);
    SetSetter<void>(p, std::move(s));
    return *this;
  }

  template <class F>
  ClassBuilder& ToString(F f) {
    info_.to_string = [f = std::move(f)](const void* p) -> std::string { return f(*static_cast<const T*>(p)); };
    return *this;
  }

 private:
  template <class F, class... A>
  void AddStatic(MethodInfo& m, F f, detail::TypeList<A...> args) {
    using C = detail::Callable<F>;
    OverloadInfo o;
    o.params = detail::ParamTypes(args);
    o.result = Ret<typename C::Ret>::Type();
    o.lua = &detail::StaticInvoker<F, typename C::Ret, detail::TypeList<A...>>::Lua;
    o.values = &detail::StaticInvoker<F, typename C::Ret, detail::TypeList<A...>>::Values;
    o.callable = detail::Hold(std::move(f));
    o.method = &m;
    m.overloads.push_back(std::move(o));
  }

  template <class Self, class G>
  void SetGetter(PropertyInfo& p, G g) {
    using Inv = detail::GetterInvoker<Self, G>;
    p.type = Ret<typename Inv::R>::Type();
    p.lua_get = &Inv::Lua;
    if constexpr (ValueClass<std::remove_cvref_t<typename Inv::R>>) p.lua_get_value = &Inv::LuaValue;
    else p.lua_get_value = nullptr;
    p.value_get = &Inv::Values;
    p.getter = detail::Hold(std::move(g));
  }

  template <class Self, class S>
  void SetSetter(PropertyInfo& p, S s) {
    using V = typename detail::SetterValueOf<Self, S>::Type;
    using Inv = detail::SetterInvoker<Self, S, V>;
    if (!p.lua_get) p.type = Arg<V>::Type();
    p.lua_set = &Inv::Lua;
    p.value_set = &Inv::Values;
    p.setter = detail::Hold(std::move(s));
  }

  // The method of that name; re-opening a class replaces a member the first
  // time it is named again, later calls add overloads.
  MethodInfo& Slot(std::string name, bool is_static);
  PropertyInfo& Prop(std::string name, bool is_static);

  TypeRegistry& reg_;
  ClassInfo& info_;
  bool reopened_;
  std::set<std::string> touched_;
};

template <class E>
class EnumBuilder {
 public:
  explicit EnumBuilder(ClassInfo& info) : info_(info) {}
  EnumBuilder& Value(std::string name, E v) {
    info_.enum_values.emplace_back(std::move(name), static_cast<double>(static_cast<std::underlying_type_t<E>>(v)));
    return *this;
  }

 private:
  ClassInfo& info_;
};

class TypeRegistry {
 public:
  TypeRegistry() = default;
  ~TypeRegistry();
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  // Opens a class (native, engine or value, by the C++ type's nature) or
  // re-opens one registered earlier under the same type.
  template <class T>
  ClassBuilder<T> Class(std::string full_name) {
    if (ClassInfo* existing = Mutable(TypeIdOf<T>())) return ClassBuilder<T>(*this, *existing, true);
    ClassInfo& info = NewClass(std::move(full_name), TypeIdOf<T>(), typeid(T), KindOf<T>());
    if constexpr (EngineClass<T>) info.from_object = [](hestrel::Object* o) -> void* { return static_cast<T*>(o); };
    if constexpr (ValueClass<T>) {
      static_assert(alignof(T) <= 8, "value types are stored inline in userdata");
      info.value_size = sizeof(T);
      info.copy_value = [](void* dst, const void* src) { new (dst) T(*static_cast<const T*>(src)); };
      // A trivially destructible value needs no finaliser: its boxes are
      // plain userdata the collector frees without a __gc pass.
      if constexpr (!std::is_trivially_destructible_v<T>) info.destroy_value = [](void* p) { static_cast<T*>(p)->~T(); };
      info.clone_value = [](const void* src) -> std::shared_ptr<void> {
        return std::make_shared<T>(*static_cast<const T*>(src));
      };
      if constexpr (std::equality_comparable<T>)
        info.value_equal = [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); };
    }
    Index(info);
    return ClassBuilder<T>(*this, info, false);
  }

  // A class of statics only.
  ClassBuilder<StaticOnly> Static(std::string full_name);

  template <class E>
  EnumBuilder<E> Enum(std::string full_name) {
    ClassInfo* info = Mutable(TypeIdOf<E>());
    if (!info) {
      info = &NewClass(std::move(full_name), TypeIdOf<E>(), typeid(E), ClassKind::Enum);
      Index(*info);
    }
    return EnumBuilder<E>(*info);
  }

  // A delegate type: scripts make one with `Name(fn [, self])`, and native
  // parameters of type std::function<Sig> take it (or a plain function).
  template <class Sig>
  void Delegate(std::string full_name) {
    using F = std::function<Sig>;
    if (Mutable(TypeIdOf<F>())) return;
    ClassInfo& info = NewClass(std::move(full_name), TypeIdOf<F>(), typeid(F), ClassKind::Delegate);
    info.signature = TypeIdOf<F>();
    Index(info);
  }

  const ClassInfo* Find(std::string_view full_name) const;
  const ClassInfo* FindType(TypeId type) const;
  // Registration order, so a base always comes before its derived classes.
  const std::vector<ClassInfo*>& classes() const { return order_; }

 private:
  template <class T>
  static ClassKind KindOf() {
    if constexpr (EngineClass<T>) return ClassKind::Engine;
    else if constexpr (ValueClass<T>) return ClassKind::Value;
    else return ClassKind::Native;
  }
  ClassInfo& NewClass(std::string full_name, TypeId type, std::type_index cpp, ClassKind kind);
  ClassInfo* Mutable(TypeId type);
  void Index(ClassInfo& info);

  std::vector<std::unique_ptr<ClassInfo>> owned_;
  std::vector<ClassInfo*> order_;
  std::unordered_map<std::string, ClassInfo*> by_name_;
  std::unordered_map<TypeId, ClassInfo*> by_type_;
};

template <class T>
template <class B>
ClassBuilder<T>& ClassBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  info_.base = reg_.FindType(TypeIdOf<B>());
  if (!info_.base) throw std::logic_error(info_.full_name + ": base class not registered");
  info_.upcast = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
  return *this;
}

namespace detail {
MethodInfo& MethodSlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched);
PropertyInfo& PropertySlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched);
}  // namespace detail

template <class T>
MethodInfo& ClassBuilder<T>::Slot(std::string name, bool is_static) {
  return detail::MethodSlot(info_, std::move(name), is_static, reopened_, touched_);
}
template <class T>
PropertyInfo& ClassBuilder<T>::Prop(std::string name, bool is_static) {
  return detail::PropertySlot(info_, std::move(name), is_static, reopened_, touched_);
}

// The first overload whose parameters fit the values (the strict rule of
// the run-time paths), or null.
const OverloadInfo* PickOverload(const MethodInfo& m, std::span<const Value> args);
bool ValueFits(const Value& v, const ParamType& p);

}  // namespace hestrel::script
