#pragma once

// The builders: ClassBuilder (.Method, .Property, .Field, .Alias ...) and
// EnumBuilder, which fill a class's record with members and pick their
// invokers (invokers.h). TypeRegistry (type_registry.h) opens them.

#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/script/class_info.h"
#include "runtime/script/convert.h"
#include "runtime/script/invokers.h"

namespace hestrel::script {

class TypeRegistry;

namespace detail {
MethodInfo& MethodSlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched);
PropertyInfo& PropertySlot(ClassInfo& info, std::string name, bool is_static, bool reopened, std::set<std::string>& touched);
// Adds `o` to `m`; a method whose overload takes a VarArgs has no other.
void AddOverload(MethodInfo& m, OverloadInfo o);
const ClassInfo* FindRegistered(const TypeRegistry& reg, TypeId type);
void AddAlias(TypeRegistry& reg, ClassInfo& info, std::string full_name);
}  // namespace detail

// Marks a class of statics only (no C++ type behind it).
struct StaticOnly {};

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(TypeRegistry& reg, ClassInfo& info, bool reopened) : reg_(reg), info_(info), reopened_(reopened) {}

  ClassInfo& info() { return info_; }

  // A second script name of the class ("Other.Name"): the same class table,
  // the same objects. A name a class already has is left to that class.
  ClassBuilder& Alias(std::string full_name) {
    detail::AddAlias(reg_, info_, std::move(full_name));
    return *this;
  }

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
      o.variadic = detail::IsVariadic(typename C::Args{});
      o.lua = &detail::InstanceInvoker<T, F, typename C::Ret, typename C::Args>::Lua;
      o.values = &detail::InstanceInvoker<T, F, typename C::Ret, typename C::Args>::Values;
    } else {
      using Rest = typename detail::DropFirst<typename C::Args>::Type;
      o.params = detail::ParamTypes(Rest{});
      o.variadic = detail::IsVariadic(Rest{});
      o.lua = &detail::InstanceInvoker<T, F, typename C::Ret, Rest>::Lua;
      o.values = &detail::InstanceInvoker<T, F, typename C::Ret, Rest>::Values;
    }
    o.result = Results<typename C::Ret>::Type();
    o.result_count = Results<typename C::Ret>::kCount;
    o.callable = detail::Hold(std::move(f));
    o.method = &m;
    detail::AddOverload(m, std::move(o));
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
    o.variadic = detail::IsVariadic(args);
    o.result = Results<typename C::Ret>::Type();
    o.result_count = Results<typename C::Ret>::kCount;
    o.lua = &detail::StaticInvoker<F, typename C::Ret, detail::TypeList<A...>>::Lua;
    o.values = &detail::StaticInvoker<F, typename C::Ret, detail::TypeList<A...>>::Values;
    o.callable = detail::Hold(std::move(f));
    o.method = &m;
    detail::AddOverload(m, std::move(o));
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

template <class T>
template <class B>
ClassBuilder<T>& ClassBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  info_.base = detail::FindRegistered(reg_, TypeIdOf<B>());
  if (!info_.base) throw std::logic_error(info_.full_name + ": base class not registered");
  info_.upcast = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
  return *this;
}

template <class T>
MethodInfo& ClassBuilder<T>::Slot(std::string name, bool is_static) {
  return detail::MethodSlot(info_, std::move(name), is_static, reopened_, touched_);
}
template <class T>
PropertyInfo& ClassBuilder<T>::Prop(std::string name, bool is_static) {
  return detail::PropertySlot(info_, std::move(name), is_static, reopened_, touched_);
}

}  // namespace hestrel::script
