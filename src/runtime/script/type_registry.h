#pragma once

// The type registry: classes, their base chain and members, registered by
// templates over member pointers and callables. It feeds the fast bindings of
// a ScriptState and the run-time lookups of binders (classes by full name,
// members by name, parameter kinds, invokers over converted values).
// The builders are in class_builder.h, the invokers they pick in invokers.h;
// this header brings both.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "runtime/script/class_builder.h"  // IWYU pragma: export
#include "runtime/script/class_info.h"
#include "runtime/script/convert.h"
#include "runtime/script/invokers.h"  // IWYU pragma: export
#include "runtime/script/overload_choice.h"  // PickOverload, for binders

namespace hestrel::script {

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
  // The first name of a signature names its class; every later name of the
  // same signature is an alias of that class.
  template <class Sig>
  void Delegate(std::string full_name) {
    using F = std::function<Sig>;
    if (ClassInfo* existing = Mutable(TypeIdOf<F>())) {
      detail::AddAlias(*this, *existing, std::move(full_name));
      return;
    }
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
  friend void detail::AddAlias(TypeRegistry& reg, ClassInfo& info, std::string full_name);

  std::vector<std::unique_ptr<ClassInfo>> owned_;
  std::vector<ClassInfo*> order_;
  std::unordered_map<std::string, ClassInfo*> by_name_;
  std::unordered_map<TypeId, ClassInfo*> by_type_;
};


}  // namespace hestrel::script
