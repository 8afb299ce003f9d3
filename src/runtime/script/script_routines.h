#pragma once

#include <unordered_map>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/script/script_state.h"

namespace hestrel::script {

// The routine globals: script functions run as routines of a host behaviour,
// on Lua coroutines driven by the runtime's routine scheduler.
//
//   local r = StartRoutine(function(a, b)
//     WaitForSeconds(0.5)     -- scaled game time
//     YieldFrame()            -- the next frame
//     WaitForFixedUpdate()    -- after the next fixed step
//     WaitForEndOfFrame()     -- the end of this frame
//   end, 1, 2)
//   StopRoutine(r)
//
// The first step runs inside StartRoutine. A routine ends when its function
// returns, when it is stopped, and when the host is destroyed or its object
// deactivated. An error inside a routine is logged with its traceback and
// ends that routine only. The waits outside a routine are errors.
class ScriptRoutines {
 public:
  // Installs the globals in `state`; `host` runs the routines.
  ScriptRoutines(ScriptState& state, hestrel::Behaviour* host);
  // Removes the globals (their entry points point here).
  ~ScriptRoutines();
  ScriptRoutines(const ScriptRoutines&) = delete;
  ScriptRoutines& operator=(const ScriptRoutines&) = delete;

  void SetHost(hestrel::Behaviour* host) { host_ = host; }
  hestrel::Behaviour* host() const { return host_.get(); }

  // A native routine that runs the script function as a script routine, for
  // native code to start on a behaviour of its own.
  hestrel::Routine Wrap(const ScriptFunction& fn);

  // ---- used by the entry points -------------------------------------------
  // Starts the coroutine `co` (function and arguments on its stack); the
  // routine holds the registry slot `ref` of the thread.
  hestrel::RoutineHandle Start(lua_State* co, int ref, int nargs);
  void Stop(lua_State* co);

 private:
  ScriptState& state_;
  hestrel::Handle<hestrel::Behaviour> host_;
  int threads_ref_ = LUA_NOREF;  // weak-keyed: our routine threads
  void* owner_ = nullptr;        // the globals' link back here
  int owner_ref_ = LUA_NOREF;
  std::unordered_map<lua_State*, hestrel::RoutineHandle> running_;
};

}  // namespace hestrel::script
