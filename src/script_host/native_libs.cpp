#include "script_host/native_libs.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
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

// The library folders a guarded loader may load from. A loader finds its
// folder through a light userdata upvalue that must point into this list: a
// script can replace a C function's upvalues (debug.setupvalue) but cannot
// make a pointer into it. Entries live for the process, one per folder.
std::mutex sealed_mutex;
std::deque<std::string> sealed_folders;

const void* SealFolder(const std::string& folder) {
  std::lock_guard lock(sealed_mutex);
  for (const std::string& f : sealed_folders) {
    if (f == folder) return &f;
  }
  return &sealed_folders.emplace_back(folder);
}

// The folder of the running loader, or null when its upvalue is not ours.
const char* LoaderFolder(lua_State* L) {
  const void* seal = lua_touserdata(L, lua_upvalueindex(1));
  std::lock_guard lock(sealed_mutex);
  for (const std::string& f : sealed_folders) {
    if (&f == seal) return f.c_str();
  }
  return nullptr;
}

// Opens `path` and finds `symbol` in it, as Lua's own loadlib would; the
// library stays loaded for the life of the process. On failure pushes the
// message and gives null.
lua_CFunction LoadCFunction(lua_State* L, const char* path, const char* symbol) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    lua_pushstring(L, dlerror());
    return nullptr;
  }
  auto* fn = reinterpret_cast<lua_CFunction>(dlsym(handle, symbol));
  if (!fn) {
    lua_pushfstring(L, "undefined symbol: %s", symbol);
    dlclose(handle);
  }
  return fn;
}

constexpr const char* kOutsideFolder = "C modules load only from the client's library folder";

// package.loadlib limited to the client's library folder (upvalue 1, see
// SealFolder). It keeps no unrestricted loader anywhere a script could reach.
int GuardedLoadLib(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  const char* symbol = luaL_checkstring(L, 2);
  if (!InsideFolder(path, LoaderFolder(L))) {
    lua_pushnil(L);
    lua_pushstring(L, kOutsideFolder);
    lua_pushliteral(L, "open");
    return 3;
  }
  if (lua_CFunction fn = LoadCFunction(L, path, symbol)) {
    lua_pushcfunction(L, fn);
    return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  lua_pushliteral(L, "open");
  return 3;
}

bool Readable(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), R_OK) == 0;
}

// "luaopen_" and the module name after any "-" prefix, dots as underscores.
std::string OpenSymbol(std::string_view name) {
  if (auto mark = name.find('-'); mark != std::string_view::npos) name.remove_prefix(mark + 1);
  std::string symbol = "luaopen_";
  for (char c : name) symbol += c == '.' ? '_' : c;
  return symbol;
}

// The C searchers of `require` in bundle mode: the module "a.b" is
// "<folder>/a/b.so" (or its root "<folder>/a.so" holding luaopen_a_b),
// whatever package.cpath says. Upvalue 1 is the folder's seal. Leaves its result,
// or for kFailed the error message, on top; the caller raises once this
// frame's strings are gone.
constexpr int kFailed = -1;

int SearchFolder(lua_State* L, const char* name, size_t len, bool root) noexcept {
  try {
    const char* folder = LoaderFolder(L);
    std::string_view module(name, len);
    if (root) {
      auto dot = module.find('.');
      if (dot == std::string_view::npos) return 0;  // the plain searcher's case
      module = module.substr(0, dot);
    }
    std::string file = std::string(folder ? folder : "") + "/";
    for (char c : module) file += c == '.' ? '/' : c;
    file += ".so";
    if (!folder || !*folder || !InsideFolder(file.c_str(), folder) || !Readable(file)) {
      lua_pushfstring(L, "\n\tno file '%s'", file.c_str());
      return 1;
    }
    const std::string symbol = OpenSymbol(std::string_view(name, len));
    if (lua_CFunction fn = LoadCFunction(L, file.c_str(), symbol.c_str())) {
      lua_pushcfunction(L, fn);
      return 1;
    }
    if (root) {
      lua_pushfstring(L, "\n\tno module '%s' in file '%s'", name, file.c_str());
      return 1;
    }
    lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s", name, file.c_str(), lua_tostring(L, -1));
    return kFailed;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return kFailed;
  }
}

int FolderSearcher(lua_State* L, bool root) {
  size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  const int results = SearchFolder(L, name, len, root);
  return results == kFailed ? lua_error(L) : results;
}

int FolderModuleSearcher(lua_State* L) { return FolderSearcher(L, false); }
int FolderRootSearcher(lua_State* L) { return FolderSearcher(L, true); }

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
  const void* seal = nullptr;  // the library folder, see SealFolder
};

int ApplySafeFormBody(lua_State* L) {
  const auto* form = static_cast<const SafeForm*>(lua_touserdata(L, 1));
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) return 0;
  lua_pushlstring(L, form->path.data(), form->path.size());
  lua_setfield(L, -2, "path");
  lua_pushlstring(L, form->cpath.data(), form->cpath.size());
  lua_setfield(L, -2, "cpath");

  // The original loadlib is dropped, not kept as an upvalue.
  lua_pushlightuserdata(L, const_cast<void*>(form->seal));
  lua_pushcclosure(L, GuardedLoadLib, 1);
  lua_setfield(L, -2, "loadlib");

  // The standard C searchers read package.cpath again at every require;
  // they are the last two of Lua's list (preload, Lua files, C modules, C
  // roots). Ours look in the library folder only.
  lua_getfield(L, -1, "loaders");
  if (!lua_istable(L, -1)) return 0;
  const int n = static_cast<int>(lua_objlen(L, -1));
  if (n < 4) return 0;
  lua_pushlightuserdata(L, const_cast<void*>(form->seal));
  lua_pushcclosure(L, FolderModuleSearcher, 1);
  lua_rawseti(L, -2, n - 1);
  lua_pushlightuserdata(L, const_cast<void*>(form->seal));
  lua_pushcclosure(L, FolderRootSearcher, 1);
  lua_rawseti(L, -2, n);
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
  form.seal = SealFolder(libraryFolder);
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
