#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"
#include "runtime/script/errors.h"
#include "runtime/script/script_driver.h"
#include "runtime/script/script_routines.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/script_state.h"
#include "runtime/script/value.h"

namespace hestrel {

class GameObject;

// Carries the scripts' routines on the host object.
class ScriptRoutineHost final : public Behaviour {
 public:
  std::string TypeName() const override { return "ScriptRoutineHost"; }
};

// The script host: owns the client's one interpreter, opens the native
// libraries, answers `require` from the script maps, starts the lobby's main
// script and drives the scripts each frame. A component: the start scene
// puts it on the object that carries the client's managers; its creation
// step (Awake) builds the interpreter. Main thread only.
class LuaManager : public Behaviour {
 public:
  static LuaManager* inst;
  static bool isStartOk;

  // The object the per-frame script driver and the script routines live on.
  // The client points it at its main object at start-up; unset, the host's
  // own object serves.
  static std::function<GameObject*()> hostObject;

  // `libraryFolder`: the client's own C module folder.
  explicit LuaManager(std::string libraryFolder = DefaultLibraryFolder());
  ~LuaManager() override;

  static std::string DefaultLibraryFolder();

  // The start step: the routine globals, search paths (development mode),
  // the class-alias chunk, the start chunk, then the per-frame driver on the
  // host object. A failing chunk throws script::ScriptError and leaves
  // isStartOk false.
  void InitStart();
  // Development mode: switches the module script folder.
  void InitGameLuaPath();

  // A global function by dotted name ("Main.Start"); empty without a host,
  // without an interpreter or for a missing function.
  static script::ScriptFunction GetFunction(std::string_view name);
  // A global table by dotted name, through the host; empty when missing.
  script::ScriptTable GetTable(std::string_view name);
  // Calls a global function by dotted name: nullopt when it is missing, else
  // its results. A script error throws script::ScriptError.
  std::optional<std::vector<script::Value>> CallFunction(std::string_view name,
                                                         std::span<const script::Value> args);

  // Runs a script file read through the file source (chunk "@" + name).
  void DoFile(std::string_view name);
  void LuaGC();
  void Close();

  std::unique_ptr<script::ScriptState> lua;
  // The per-frame driver, once the start step has run.
  Handle<script::ScriptDriver> loop;
  std::string libraryFolder;
  std::optional<std::string> lastGameLuaPath;

  lua_State* state() const { return lua ? lua->lua() : nullptr; }
  std::string TypeName() const override { return "LuaManager"; }

 protected:
  // Builds the interpreter; throws script::ScriptError when it cannot.
  void Awake() override;

 private:
  GameObject* HostObject();
  void InitLuaPath();
  void AddSearchPath(std::string path);
  void RemoveSearchPath(std::string path);

  std::unique_ptr<script::ScriptRoutines> routines_;
};

}  // namespace hestrel
