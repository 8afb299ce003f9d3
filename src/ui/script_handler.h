#pragma once

// A script function as a native handler: it is called only while it is live,
// and a script error reaches the caller as script::ScriptError. A nil
// function gives an empty handler.

#include <functional>
#include <utility>

#include "runtime/script/script_ref.h"

namespace hestrel {

template <class... A>
std::function<void(A...)> WhileLive(script::ScriptFunction fn) {
  if (!fn) return nullptr;
  return [fn = std::move(fn)](A... args) {
    if (fn.IsAlive()) fn.Call(args...);
  };
}

}  // namespace hestrel
