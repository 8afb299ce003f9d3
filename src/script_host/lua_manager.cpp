/*
 * Builds the Lua interpreter, starts the main script and takes everything down again in a fixed
 * order. Awake creates the file source and the interpreter and binds the native classes; InitStart
 * then adds routines, search paths, the two start chunks and the frame driver, so it needs Awake
 * to have succeeded. The driver, the routines and ManualWrap all refer to the interpreter owned by
 * `lua`, which is why Close detaches them before releasing it. Script folders are handled only
 * when the file source is not in bundle mode.
 */
#include "script_host/lua_manager.h"

#include <filesystem>
#include <fmt/format.h>
#include <system_error>

#include "base/app_const.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "script_host/exported_classes.h"
#include "script_host/lua_file_utils.h"
#include "script_host/lua_wrap_compatible.h"
#include "script_host/manual_wrap.h"
#include "script_host/native_libs.h"
#include "script_host/require_loader.h"

namespace hestrel {
namespace {

constexpr const char* kStartChunk = "local Main = require('Main') Main.Init() Main.Start()";

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t start = 0;;) {
    const std::size_t pos = s.find(from, start);
    // The result is built in a separate string, so replaced text is never searched again.
    out.append(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return out;
    out.append(to);
    start = pos + from.size();
  }
}

// Raw reads and writes: this runs outside a protected call, so no script
// metamethod may get a chance to raise.
bool PushPackage(lua_State* L) {
  lua_pushliteral(L, "package");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // On true the table stays on the stack and the caller must pop it; on false the stack is as it
  // was.
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

std::string PackagePath(lua_State* L) {
  if (!PushPackage(L)) return {};
  lua_pushliteral(L, "path");
  lua_rawget(L, -2);
  // The text is copied before the pop, because Lua may free a string that is no longer on the
  // stack.
  std::string path = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 2);
  return path;
}

void SetPackagePath(lua_State* L, const std::string& path) {
  if (!PushPackage(L)) return;
  lua_pushliteral(L, "path");
  lua_pushlstring(L, path.data(), path.size());
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Writes one engine log line, never throwing into the interpreter.
void LogLine(const char* text, std::size_t size) noexcept {
  try {
    Log::Info(std::string_view(text, size));
  } catch (...) {
  }
}

// `print`: its arguments through `tostring`, tab-separated, as one line of
// the engine log (the console and outLog.txt, like Debug.Log). Plain C
// locals only, since tostring may raise.
int EnginePrint(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushliteral(L, "tostring");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // An absolute index, n + 1, because the buffer may leave pieces on the stack and relative
  // positions would then shift.
  const int tostring = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    // Numbers pass this test too, since lua_isstring accepts them.
    if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  std::size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  // `text` points into the string still on the stack, so it must be used before this function
  // returns.
  LogLine(text, size);
  return 0;
}

}  // namespace

LuaManager* LuaManager::inst = nullptr;
bool LuaManager::isStartOk = false;

std::function<GameObject*()> LuaManager::hostObject;

LuaManager::LuaManager(std::string libraryFolder) : libraryFolder(std::move(libraryFolder)) {}

std::string LuaManager::DefaultLibraryFolder() { return native_libs::DefaultLibraryFolder(); }

LuaManager::~LuaManager() {
  // The scene may be going down with us: leave the driver to it, unwired.
  if (script::ScriptDriver* driver = loop.get()) driver->Wire(nullptr);
  // With the handle emptied, Close finds no driver and does not call Destroy on it.
  loop = nullptr;
  Close();
  if (inst == this) inst = nullptr;
}

void LuaManager::Awake() {
  inst = this;
  // The loader must exist before the bundle-mode test below, which reads its mode and search paths
  // through LuaFileUtils::Instance.
  LuaLoader::Create();

  lua = std::make_unique<script::ScriptState>();
  lua_State* L = lua->lua();
  if (!InstallRequireLoader(L)) throw script::ScriptError("cannot install the script loader");

  std::string error;
  if (!native_libs::OpenLibs(L, libraryFolder, error)) throw script::ScriptError(error);
  // Drops whatever opening the libraries left on the stack.
  lua_settop(L, 0);

  if (LuaFileUtils::Instance && LuaFileUtils::Instance->beZip) {
    native_libs::ApplySafeForm(L, LuaFileUtils::Instance->searchPaths, libraryFolder);
  }

  // Set after the libraries are opened, so that this version replaces the standard `print`.
  lua_pushliteral(L, "print");
  lua_pushcfunction(L, EnginePrint);
  lua_rawset(L, LUA_GLOBALSINDEX);

  // Every exported class into its module; the delegate types among them are
  // the delegate bridges. Then the hand-written members.
  BindExportedClasses(*lua);
  // Must follow the class binding: when Register replays its members, it looks up each one's bound
  // class and throws if there is none.
  ManualWrap::Register(*lua);
}

GameObject* LuaManager::HostObject() {
  GameObject* host = hostObject ? hostObject() : nullptr;
  // The own object also serves when hostObject is set but returns null.
  return host ? host : gameObject();
}

void LuaManager::InitStart() {
  if (!lua) throw script::ScriptError("the interpreter is closed");
  GameObject* host = HostObject();
  // A repeated start keeps the existing routines and reuses a ScriptRoutineHost already on the
  // host; the two chunks below do run again.
  if (!routines_) {
    auto* routineHost = host->GetComponent<ScriptRoutineHost>();
    if (!routineHost) routineHost = host->AddComponent<ScriptRoutineHost>();
    routines_ = std::make_unique<script::ScriptRoutines>(*lua, routineHost);
  }
  // The paths must be in place before the start chunk, whose first act is to require 'Main'.
  InitLuaPath();
  lua->DoString(LuaWrapCompatible::LuaWrapStr, "LuaWrapCompatible");
  lua->DoString(kStartChunk, "LuaManager");
  // Created only after both chunks have run, so a first start that throws leaves no driver behind.
  if (!loop) loop = host->AddComponent<script::ScriptDriver>(lua.get());
  isStartOk = true;
}

void LuaManager::InitLuaPath() {
  // In bundle mode scripts are read from the maps, so no folders are registered.
  if (!LuaFileUtils::Instance || LuaFileUtils::Instance->beZip) return;
  AddSearchPath(AppConst::Get().ClientLuaRoot);
  AddSearchPath(AppConst::Get().FrameworkRoot);
}

// A folder is entered in two places, the file source's list and the interpreter's package.path.
// "/game/lua" adds ";/game/lua/?.lua" to the latter. A missing or relative folder throws before
// either is changed.
void LuaManager::AddSearchPath(std::string path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) throw script::ScriptError("Lua config path not exists: " + path);
  if (path.empty() || path.front() != '/') throw script::ScriptError(path + " is not a full path");
  path = ReplaceAll(std::move(path), "\\", "/");
  LuaFileUtils::Instance->AddSearchPath(path, false);
  SetPackagePath(state(), PackagePath(state()) + ";" + path + "/?.lua");
}

void LuaManager::RemoveSearchPath(std::string path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) throw script::ScriptError("Lua config path not exists: " + path);
  if (path.empty() || path.front() != '/') throw script::ScriptError(path + " is not a full path");
  path = ReplaceAll(std::move(path), "\\", "/");
  LuaFileUtils::Instance->RemoveSearchPath(path);
  // The pattern must be spelled exactly as AddSearchPath appended it, or the replacement finds
  // nothing.
  SetPackagePath(state(), ReplaceAll(PackagePath(state()), path + "/?.lua", ""));
}

void LuaManager::InitGameLuaPath() {
  if (!LuaFileUtils::Instance || LuaFileUtils::Instance->beZip) return;
  if (lastGameLuaPath) {
    // The member is reset before the removal, which throws if the old folder no longer exists; the
    // next call then does not try to remove it again.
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
    throw script::ScriptError(error);
  }
  if (!lua) throw script::ScriptError("the interpreter is closed");
  // The leading "@" tells Lua that the chunk name is a file name, which is how error messages then
  // show it.
  lua->DoString(*bytes, fmt::format("@{}", name));
}

script::ScriptFunction LuaManager::GetFunction(std::string_view name) {
  if (!inst || !inst->lua) return {};
  return inst->lua->GetFunction(name);
}

script::ScriptTable LuaManager::GetTable(std::string_view name) {
  if (!inst || !inst->lua) return {};
  return inst->lua->GetTable(name);
}

std::optional<std::vector<script::Value>> LuaManager::CallFunction(std::string_view name,
                                                                   std::span<const script::Value> args) {
  // A closed interpreter gives the same nullopt as a missing function.
  if (!lua) return std::nullopt;
  return lua->CallFunction(name, args);
}

void LuaManager::LuaGC() {
  // Runs a full collection cycle, not a single step.
  if (lua) lua_gc(lua->lua(), LUA_GCCOLLECT, 0);
}

void LuaManager::Close() {
  // The driver is unwired before it is handed to Destroy, so it no longer refers to the
  // interpreter released below.
  if (script::ScriptDriver* driver = loop.get()) {
    driver->Wire(nullptr);
    Destroy(driver);
  }
  loop = nullptr;
  // The routines were built on *lua, so they must go before it does.
  routines_.reset();
  // A second Close stops here, so the file source is disposed only along with an interpreter.
  if (!lua) return;
  // ManualWrap keeps a plain pointer; it is cleared only if it has not moved on to another
  // interpreter.
  if (ManualWrap::lua == lua.get()) ManualWrap::lua = nullptr;
  lua.reset();
  // Empties the search paths and script maps, but the loader object itself stays.
  if (LuaFileUtils::Instance) LuaFileUtils::Instance->Dispose();
}

}  // namespace hestrel
