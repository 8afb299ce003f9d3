#pragma once

#include <cstdint>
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
//   StartRoutineOn(panel, fn, ...)  -- also ends with `panel`
//
// The first step runs inside StartRoutine; it gives a handle of the routine
// (never its coroutine). A routine ends when its function returns, when it
// is stopped, when the host is destroyed or its object deactivated, when its
// owner is, and when a script resumed or finished its thread by hand. Waits
// inside pcall and xpcall work on both interpreters. An error inside a
// routine is logged with its traceback and ends that routine only. The waits
// outside a routine are errors.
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
  // The coroutine `co` (function and arguments on its stack), the registry
  // slot `ref` of the thread the routine holds, its owner if any.
  struct StartInfo {
    lua_State* co;
    int ref;
    int nargs;
    hestrel::Object* owner;
    hestrel::GameObject* (*owner_object)(hestrel::Object*);
    std::uint64_t id;
  };
  hestrel::RoutineHandle Start(const StartInfo& info);
  void Stop(std::uint64_t id);
  std::uint64_t NextId() { return ++last_id_; }

 private:
  ScriptState& state_;
  hestrel::Handle<hestrel::Behaviour> host_;
  int threads_ref_ = LUA_NOREF;  // weak-keyed: our routine threads
  void* owner_ = nullptr;        // the globals' link back here
  int owner_ref_ = LUA_NOREF;
  int handle_meta_ref_ = LUA_NOREF;
  int original_pcall_ref_ = LUA_NOREF;
  int original_xpcall_ref_ = LUA_NOREF;
  int original_running_ref_ = LUA_NOREF;
  std::uint64_t last_id_ = 0;
  std::unordered_map<std::uint64_t, hestrel::RoutineHandle> running_;

  void InstallYieldingPcall();
  void RemoveYieldingPcall();
};

}  // namespace hestrel::script
