#pragma once

// A chunk run as a script author would run it: from the main chunk, from a
// plain coroutine and from a routine (StartRoutine, so the state needs the
// routine globals). Header-only, for suites that link the script bridge.

#include <string>

#include "runtime/script/script_state.h"
#include "support/lua_cases.h"

namespace hestrel::test {

enum class Caller { MainChunk, Coroutine, Routine };
inline const char* Name(Caller c) {
  return c == Caller::MainChunk ? "main chunk" : c == Caller::Coroutine ? "coroutine" : "routine";
}
inline constexpr Caller kCallers[] = {Caller::MainChunk, Caller::Coroutine, Caller::Routine};

// "" or the chunk's error.
inline std::string RunAs(script::ScriptState& state, Caller caller, const std::string& chunk) {
  switch (caller) {
    case Caller::MainChunk: return RunLua(state, chunk);
    case Caller::Coroutine:
      return RunLua(state, "local ok, err = coroutine.resume(coroutine.create(function() " + chunk +
                               "\n end)) if not ok then error(err, 0) end");
    case Caller::Routine:
      return RunLua(state, "routine_error = nil StartRoutine(function() local ok, err = pcall(function() " + chunk +
                               "\n end) if not ok then routine_error = err end end) "
                               "if routine_error then error(routine_error, 0) end");
  }
  return "?";
}

}  // namespace hestrel::test
