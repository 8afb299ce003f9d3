#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kesh {

namespace detail {
template <class T>
std::string ToText(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
    return std::to_string(static_cast<int>(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

std::string ComposeTexts(std::string_view format, const std::vector<std::string>& args);
}  // namespace detail

// Composite formatting: "{0}", "{1}", ... replaced by the arguments' text;
// "{{" and "}}" stand for single braces; a placeholder without an argument
// stays as written.
template <class... Args>
std::string Compose(std::string_view format, const Args&... args) {
  std::vector<std::string> texts{detail::ToText(args)...};
  return detail::ComposeTexts(format, texts);
}

}  // namespace kesh
