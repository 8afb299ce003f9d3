#pragma once

#include <lua.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hestrel {

// A script failure reaching native code.
class LuaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The script host: owns the client's one interpreter, opens the native
// libraries, answers `require` from the script maps, starts the lobby's main
// script and drives the scripts each frame. Main thread only.
class LuaManager {
 public:
  static LuaManager* inst;
  static bool isStartOk;

  LuaManager();
  ~LuaManager();
  LuaManager(const LuaManager&) = delete;
  LuaManager& operator=(const LuaManager&) = delete;

  // The creation step: builds the interpreter. Throws LuaException when the
  // interpreter cannot be set up.
  void Awake();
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

 private:
  void InitLuaPath();
  void AddSearchPath(std::string path);
  void RemoveSearchPath(std::string path);
  void RunChunk(std::string_view bytes, const std::string& chunkName);

  lua_State* lua_ = nullptr;
};

}  // namespace hestrel
