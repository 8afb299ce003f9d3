#pragma once

// Pieces of the interface's markup and table files: fields split at a
// separator, and decimal numbers in the invariant culture ("1.5", "+2",
// "1e-3"), never the user's locale.

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace hestrel {

// False for an empty text, trailing characters or a value that is not finite.
inline bool ParseInvariantFloat(std::string_view s, float& out) {
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  if (*begin == '+') ++begin;
  auto [stop, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && stop == end && std::isfinite(out);
}

// The pieces between separators; an empty text gives one empty piece.
template <class Char>
std::vector<std::basic_string_view<Char>> Split(std::basic_string_view<Char> s, Char sep) {
  std::vector<std::basic_string_view<Char>> out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = s.find(sep, at)) != std::basic_string_view<Char>::npos; at = hit + 1)
    out.push_back(s.substr(at, hit - at));
  out.push_back(s.substr(at));
  return out;
}

}  // namespace hestrel
