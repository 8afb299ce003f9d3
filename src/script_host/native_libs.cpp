#include "script_host/native_libs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "base/util.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);  // LuaJIT's own, or lua-bitop's under PUC Lua
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);  // exported by lua-cjson but not in its header
#if defined(HESTREL_HAVE_LUA_PB)
int luaopen_pb(lua_State* L);
#endif
#if defined(HESTREL_HAVE_LUA_SPROTO_CORE)
int luaopen_sproto_core(lua_State* L);
#endif
#if defined(HESTREL_HAVE_LUA_PROTOBUF_C)
int luaopen_protobuf_c(lua_State* L);
#endif
}

namespace hestrel::native_libs {
namespace {

struct OptionalLib {
  const char* requireName;
  const char* file;    // relative to the library folder, as cpath would find it
  const char* symbol;
  lua_CFunction linked;
};

const std::array<OptionalLib, 3>& OptionalLibs() {
  static const std::array<OptionalLib, 3> libs = {{
#if defined(HESTREL_HAVE_LUA_PB)
      {"pb", "pb.so", "luaopen_pb", luaopen_pb},
#else
      {"pb", "pb.so", "luaopen_pb", nullptr},
#endif
#if defined(HESTREL_HAVE_LUA_SPROTO_CORE)
      {"sproto.core", "sproto/core.so", "luaopen_sproto_core", luaopen_sproto_core},
#else
      {"sproto.core", "sproto/core.so", "luaopen_sproto_core", nullptr},
#endif
#if defined(HESTREL_HAVE_LUA_PROTOBUF_C)
      {"protobuf.c", "protobuf/c.so", "luaopen_protobuf_c", luaopen_protobuf_c},
#else
      {"protobuf.c", "protobuf/c.so", "luaopen_protobuf_c", nullptr},
#endif
  }};
  return libs;
}

// Finds a protocol library: linked in, or a C module in the library folder.
// The module stays loaded for the life of the process, as Lua keeps its own.
lua_CFunction FindOptional(const OptionalLib& lib, const std::string& folder) {
  if (lib.linked) return lib.linked;
  if (folder.empty()) return nullptr;
  const std::string path = folder + "/" + lib.file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    Util::LogWarning(std::string("Native library ") + lib.requireName + " failed to load: " + dlerror());
    return nullptr;
  }
  auto* fn = reinterpret_cast<lua_CFunction>(dlsym(handle, lib.symbol));
  if (!fn) dlclose(handle);
  return fn;
}

struct OpenPlan {
  std::array<lua_CFunction, 3> optional{};
};

// Runs under lua_pcall and holds no C++ objects, so an opener's error
// unwinds nothing of ours.
int OpenAll(lua_State* L) {
  const auto* plan = static_cast<const OpenPlan*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  for (lua_CFunction open : plan->optional) {
    if (open) open(L);
  }
  luaopen_lpeg(L);
  luaopen_bit(L);
  luaopen_socket_core(L);

  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  luaopen_cjson(L);
  lua_setfield(L, -2, "cjson");
  luaopen_cjson_safe(L);
  lua_setfield(L, -2, "cjson.safe");

  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, luaopen_socket_core);
  lua_setfield(L, -2, "socket.core");
  lua_pop(L, 2);
  lua_settop(L, 0);
  return 0;
}

std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// True when `path` names a file inside `folder` (no way out through "..").
bool InsideFolder(const char* path, const char* folder) {
  if (!path || !folder || !*folder) return false;
  std::error_code ec;
  const auto file = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const auto root = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // trailing separator
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

// package.loadlib limited to the client's library folder. Upvalue 1 is the
// original function, upvalue 2 the folder.
int GuardedLoadLib(lua_State* L) {
  if (!InsideFolder(lua_tostring(L, 1), lua_tostring(L, lua_upvalueindex(2)))) {
    lua_pushnil(L);
    lua_pushstring(L, "C modules load only from the client's library folder");
    lua_pushstring(L, "open");
    return 3;
  }
  const int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

bool OpenLibs(lua_State* L, const std::string& libraryFolder, std::string& error) {
  OpenPlan plan;
  std::string missing;
  for (std::size_t i = 0; i < OptionalLibs().size(); ++i) {
    const OptionalLib& lib = OptionalLibs()[i];
    plan.optional[i] = FindOptional(lib, libraryFolder);
    if (!plan.optional[i]) missing += std::string(missing.empty() ? "" : ", ") + "require('" + lib.requireName + "')";
  }
  // One line for all of them: they are optional, and absent on most builds.
  if (!missing.empty()) Util::LogWarning("Native libraries not present, so these will fail: " + missing);
  lua_pushcfunction(L, OpenAll);
  lua_pushlightuserdata(L, &plan);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    const char* msg = lua_tostring(L, -1);
    error = msg ? msg : "error opening the native libraries";
    lua_settop(L, 0);
    return false;
  }
  return true;
}

namespace {

struct SafeForm {
  std::string path;
  std::string cpath;
  std::string folder;
};

int ApplySafeFormBody(lua_State* L) {
  const auto* form = static_cast<const SafeForm*>(lua_touserdata(L, 1));
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) return 0;
  lua_pushlstring(L, form->path.data(), form->path.size());
  lua_setfield(L, -2, "path");
  lua_pushlstring(L, form->cpath.data(), form->cpath.size());
  lua_setfield(L, -2, "cpath");

  lua_getfield(L, -1, "loadlib");
  lua_pushlstring(L, form->folder.data(), form->folder.size());
  lua_pushcclosure(L, GuardedLoadLib, 2);
  lua_setfield(L, -2, "loadlib");
  return 0;
}

}  // namespace

void ApplySafeForm(lua_State* L, const std::vector<std::string>& searchPaths,
                   const std::string& libraryFolder) {
  SafeForm form;
  for (const std::string& folder : searchPaths) {
    if (!form.path.empty()) form.path += ';';
    form.path += folder + "?.lua";
  }
  if (!libraryFolder.empty()) form.cpath = libraryFolder + "/?.so";
  form.folder = libraryFolder;
  lua_pushcfunction(L, ApplySafeFormBody);
  lua_pushlightuserdata(L, &form);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    Util::LogError(std::string("Safe package paths not applied: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
    lua_pop(L, 1);
  }
}

std::string DefaultLibraryFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "lib";
  return ParentFolder(exe.string()) + "/lib";
}

}  // namespace hestrel::native_libs
