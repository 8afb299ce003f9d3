#include "script_host/lua_manager.h"

#include <filesystem>
#include <system_error>

#include "base/app_const.h"
#include "script_host/lua_file_utils.h"
#include "script_host/lua_wrap_compatible.h"
#include "script_host/native_libs.h"
#include "script_host/require_loader.h"

namespace hestrel {
namespace {

constexpr const char* kStartChunk = "local Main = require('Main') Main.Init() Main.Start()";

int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) return 1;
  lua_getglobal(L, "debug");
  if (!lua_istable(L, -1)) return 1;
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) return 1;
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

std::string PackagePath(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string path = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 2);
  return path;
}

void SetPackagePath(lua_State* L, const std::string& path) {
  lua_getglobal(L, "package");
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

}  // namespace

LuaManager* LuaManager::inst = nullptr;
bool LuaManager::isStartOk = false;

std::function<GameObject*()> LuaManager::hostObject;

LuaManager::LuaManager(std::string libraryFolder) : libraryFolder(std::move(libraryFolder)) {}

std::string LuaManager::DefaultLibraryFolder() { return native_libs::DefaultLibraryFolder(); }

LuaManager::~LuaManager() {
  Close();
  if (inst == this) inst = nullptr;
}

void LuaManager::Awake() {
  inst = this;
  LuaLoader::Create();

  lua_ = luaL_newstate();
  if (!lua_) throw LuaException("cannot create the interpreter");
  luaL_openlibs(lua_);
  if (!InstallRequireLoader(lua_)) throw LuaException("cannot install the script loader");

  std::string error;
  if (!native_libs::OpenLibs(lua_, libraryFolder, error)) throw LuaException(error);
  lua_settop(lua_, 0);

  if (LuaFileUtils::Instance && LuaFileUtils::Instance->beZip) {
    native_libs::ApplySafeForm(lua_, LuaFileUtils::Instance->searchPaths, libraryFolder);
  }
}

void LuaManager::InitStart() {
  InitLuaPath();
  RunChunk(LuaWrapCompatible::LuaWrapStr, "LuaWrapCompatible");
  RunChunk(kStartChunk, "LuaManager");
  isStartOk = true;
}

void LuaManager::InitLuaPath() {
  if (!LuaFileUtils::Instance || LuaFileUtils::Instance->beZip) return;
  AddSearchPath(AppConst::Get().ClientLuaRoot);
  AddSearchPath(AppConst::Get().FrameworkRoot);
}

void LuaManager::AddSearchPath(std::string path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) throw LuaException("Lua config path not exists: " + path);
  if (path.empty() || path.front() != '/') throw LuaException(path + " is not a full path");
  path = ReplaceAll(std::move(path), "\\", "/");
  LuaFileUtils::Instance->AddSearchPath(path, false);
  SetPackagePath(lua_, PackagePath(lua_) + ";" + path + "/?.lua");
}

void LuaManager::RemoveSearchPath(std::string path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) throw LuaException("Lua config path not exists: " + path);
  if (path.empty() || path.front() != '/') throw LuaException(path + " is not a full path");
  path = ReplaceAll(std::move(path), "\\", "/");
  LuaFileUtils::Instance->RemoveSearchPath(path);
  SetPackagePath(lua_, ReplaceAll(PackagePath(lua_), path + "/?.lua", ""));
}

void LuaManager::InitGameLuaPath() {
  if (!LuaFileUtils::Instance || LuaFileUtils::Instance->beZip) return;
  if (lastGameLuaPath) {
    const std::string previous = *lastGameLuaPath;
    lastGameLuaPath.reset();
    RemoveSearchPath(previous);
  }
  std::error_code ec;
  const std::string game = AppConst::Get().GamePath;
  if (std::filesystem::is_directory(game, ec)) {
    lastGameLuaPath = game + "/Script";
    AddSearchPath(*lastGameLuaPath);
  }
}

void LuaManager::DoFile(std::string_view name) {
  bool isModulePath = false;
  std::optional<std::string> bytes;
  if (LuaFileUtils::Instance) bytes = LuaFileUtils::Instance->ReadFile(name, isModulePath);
  if (!bytes) {
    std::string error = "cannot open " + std::string(name) + ": No such file or directory";
    if (LuaFileUtils::Instance) error += LuaFileUtils::Instance->FindFileError(name);
    throw LuaException(error);
  }
  RunChunk(*bytes, "@" + std::string(name));
}

void LuaManager::RunChunk(std::string_view bytes, const std::string& chunkName) {
  if (!lua_) throw LuaException("the interpreter is closed");
  const int base = lua_gettop(lua_);
  lua_pushcfunction(lua_, Traceback);
  int status = luaL_loadbuffer(lua_, bytes.data(), bytes.size(), chunkName.c_str());
  if (status == 0) status = lua_pcall(lua_, 0, 0, base + 1);
  if (status != 0) {
    const char* msg = lua_tostring(lua_, -1);
    std::string error = msg ? msg : "script error";
    lua_settop(lua_, base);
    throw LuaException(error);
  }
  lua_settop(lua_, base);
}

void LuaManager::LuaGC() {
  if (lua_) lua_gc(lua_, LUA_GCCOLLECT, 0);
}

void LuaManager::Close() {
  if (!lua_) return;
  if (LuaFileUtils::Instance) LuaFileUtils::Instance->Dispose();
  lua_close(lua_);
  lua_ = nullptr;
}

}  // namespace hestrel
