#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script_host/script_bundle.h"

namespace hestrel {

// The source every script load goes through: the hall and module maps filled
// from script bundles (bundle mode), or folders searched in order
// (development mode). Main thread only.
class LuaFileUtils {
 public:
  // The file source in use; set by LuaLoader.
  static LuaFileUtils* Instance;

  explicit LuaFileUtils(bool beZip = true) : beZip(beZip) {}
  virtual ~LuaFileUtils();
  LuaFileUtils(const LuaFileUtils&) = delete;
  LuaFileUtils& operator=(const LuaFileUtils&) = delete;

  // Folders end in "/". False when already present.
  bool AddSearchPath(std::string path, bool front);
  void RemoveSearchPath(std::string path);

  // Reads every script of `bundle` into the module map (isGameModule, which
  // first empties it) or the hall map, then unloads the bundle.
  void AddSearchBundle(std::string_view name, ScriptBundle& bundle, bool isGameModule);

  // The bytes of a script, or none; `isModulePath` tells where it came from.
  std::optional<std::string> ReadFile(std::string_view fileName, bool& isModulePath) const;

  std::string GetFullPathFileName(std::string_view fileName) const;
  // The detail lines of a missing file's error.
  std::string FindFileError(std::string_view fileName) const;
  std::optional<std::string> FindFile(std::string_view fileName) const;

  void Dispose();

  bool beZip;
  std::vector<std::string> searchPaths;
  std::unordered_map<std::string, std::string> zipMap;        // hall map
  std::unordered_map<std::string, std::string> moduleZipMap;  // module map
};

// The one file source of the client.
class LuaLoader final : public LuaFileUtils {
 public:
  static LuaLoader* inst;

  // Creates the singleton when it does not exist yet.
  static LuaLoader& Create();
  // Ends the singleton (shutdown and tests).
  static void Destroy();

  ~LuaLoader() override;

 private:
  LuaLoader();
};

}  // namespace hestrel
