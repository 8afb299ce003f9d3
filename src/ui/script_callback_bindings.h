#pragma once

// Script functions handed to this folder's classes, for the bindings.

#include <exception>
#include <string>

#include "runtime/core/log.h"
#include "runtime/script/script_ref.h"
#include "ui/script_callback.h"

namespace hestrel {

// A call made inside the script's own call: its error is that call's.
template <class... A>
ScriptCallback<A...> CallbackOf(script::ScriptFunction fn) {
  if (!fn) return {};
  return {[fn](A... args) { fn.Call(args...); }, [fn] { return fn.IsAlive(); }};
}

// A call made later, in a frame step: an error is logged after `what` and
// the caller goes on.
template <class... A>
ScriptCallback<A...> LoggedCallbackOf(script::ScriptFunction fn, std::string what) {
  if (!fn) return {};
  return {[fn, what](A... args) {
            try {
              fn.Call(args...);
            } catch (const std::exception& e) {
              Log::Error(what + ": " + e.what());
            }
          },
          [fn] { return fn.IsAlive(); }};
}

}  // namespace hestrel
