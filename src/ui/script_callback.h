#pragma once

// A script function as this folder's classes hold it, without knowing the
// interpreter: the call, and whether the function is still live (released
// functions and closed script states are not). The bindings fill both in.

#include <functional>

namespace hestrel {

template <class... A>
struct ScriptCallback {
  std::function<void(A...)> call;
  std::function<bool()> live;  // empty: always live

  // Set: given, and still live.
  bool IsSet() const { return call && (!live || live()); }
  void operator()(A... args) const {
    if (IsSet()) call(args...);
  }
};

}  // namespace hestrel
