#pragma once

// A script function as a native handler: it is called only while it is live,
// and a script error reaches the caller as script::ScriptError. A nil
// function gives an empty handler. The handler keeps its function where a
// binding can find it again (ScriptOf), so a field that scripts write can
// also be read back.

#include <functional>
#include <utility>

#include "runtime/script/script_ref.h"

namespace hestrel {

template <class... A>
struct LiveCall {
  script::ScriptFunction fn;
  void operator()(A... args) const {
    if (fn.IsAlive()) fn.Call(args...);
  }
};

template <class... A>
std::function<void(A...)> WhileLive(script::ScriptFunction fn) {
  if (!fn) return nullptr;
  return LiveCall<A...>{std::move(fn)};
}

// The script function behind a handler that WhileLive made, or an empty one
// (no handler, or one set by native code).
template <class... A>
script::ScriptFunction ScriptOf(const std::function<void(A...)>& handler) {
  if (const auto* call = handler.template target<LiveCall<A...>>()) return call->fn;
  return {};
}

}  // namespace hestrel
