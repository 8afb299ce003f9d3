#pragma once

#include <array>

#include "base/util.h"
#include "runtime/script/convert.h"
#include "runtime/script/errors.h"

namespace hestrel {

// Calls a script's completion function once with `args` and lets it go
// (script::CallOnce). The loads that call back run outside any script call,
// so its error is logged here; a released function is skipped.
template <class... A>
void CompleteOnce(script::ScriptFunction& fn, const A&... args) {
  if (!fn.IsAlive()) return;
  const std::array<script::Value, sizeof...(A)> values{script::Convert<A>::ToValue(args)...};
  try {
    script::CallOnce(fn, values);
  } catch (const script::ScriptError& e) {
    Util::LogError(e.what());
  }
}

}  // namespace hestrel
