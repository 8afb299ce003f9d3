#pragma once

#include <type_traits>

namespace hestrel::script {

// A process-wide identity for a C++ type that costs one pointer compare;
// std::type_index would need a string compare across shared objects.
using TypeId = const void*;

namespace detail {
template <class T>
struct TypeTag {
  static inline const char tag = 0;
};
}  // namespace detail

template <class T>
TypeId TypeIdOf() {
  return &detail::TypeTag<std::remove_cvref_t<T>>::tag;
}

}  // namespace hestrel::script
