#pragma once

#include <lua.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/core/component.h"

namespace hestrel {

class GameObject;

// A script failure reaching native code.
class LuaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  // The start step: search paths (development mode), the class-alias chunk,
  // the start chunk. Throws LuaException when a chunk fails.
  void InitStart();
  // Development mode: switches the module script folder.
  void InitGameLuaPath();

  // Runs a script file read through the file source.
  void DoFile(std::string_view name);
  void LuaGC();
  void Close();

  lua_State* state() const { return lua_; }

  // The client's own C module folder (package.cpath in bundle mode).
  std::string libraryFolder;
  std::optional<std::string> lastGameLuaPath;

 protected:
  // Builds the interpreter; throws LuaException when it cannot be set up.
  void Awake() override;

 private:
  void InitLuaPath();
  void AddSearchPath(std::string path);
  void RemoveSearchPath(std::string path);
  void RunChunk(std::string_view bytes, const std::string& chunkName);

  lua_State* lua_ = nullptr;
};

}  // namespace hestrel
