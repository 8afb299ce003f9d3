#include "script_host/require_loader.h"

#include <cctype>
#include <exception>
#include <optional>
#include <string>

#include "script_host/lua_file_utils.h"

namespace hestrel {
namespace {

constexpr int kRaise = -1;

// Looks a dotted global name up from the globals and calls it with the
// string at index 2 when it is a function; skips it otherwise. Runs under
// lua_pcall, so an error of the global surfaces as its status.
int CallFinishGlobal(lua_State* L) {
  size_t len = 0;
  const char* path = lua_tolstring(L, 1, &len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const char* part = path;
  const char* end = path + len;
  while (part <= end) {
    const char* dot = part;
    while (dot < end && *dot != '.') ++dot;
    if (!lua_istable(L, -1)) return 0;
    lua_pushlstring(L, part, static_cast<size_t>(dot - part));
    lua_gettable(L, -2);
    lua_remove(L, -2);
    part = dot + 1;
  }
  if (!lua_isfunction(L, -1)) return 0;
  lua_pushvalue(L, 2);
  lua_call(L, 1, 0);
  return 0;
}

// The loader's work, with every C++ object in this frame. Leaves its results
// (or the error message, for kRaise) on top of the stack.
int LoaderBody(lua_State* L) noexcept {
  try {
    size_t len = 0;
    const char* name = lua_tolstring(L, 1, &len);
    LuaFileUtils* files = LuaFileUtils::Instance;
    if (!name || !files) return 0;
    const std::string raw(name, len);
    std::string key;
    key.reserve(raw.size() + 4);
    for (char c : raw) key += c == '.' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key += ".lua";

    bool isModulePath = false;
    // Folders are searched by the name as written first, so "Main" finds
    // Main.lua on a case-sensitive file system; then in lower case, as the
    // bundles' maps hold every name.
    std::optional<std::string> bytes;
    if (!files->beZip) {
      std::string written = raw;
      for (char& c : written) {
        if (c == '.') c = '/';
      }
      bytes = files->ReadFile(written + ".lua", isModulePath);
    }
    if (!bytes) bytes = files->ReadFile(key, isModulePath);
    if (!bytes) return 0;
    // A chunk that does not compile fails the require with its own message;
    // the finish global is only told of scripts that compiled.
    if (luaL_loadbuffer(L, bytes->data(), bytes->size(), raw.c_str()) != 0) return kRaise;

    std::string dotted = raw;
    for (char& c : dotted) {
      if (c == '/') c = '.';
    }
    const std::string global = isModulePath ? "_G._vModuleLualoadedFinish" : "_G._vLualoadedFinish";
    lua_pushcfunction(L, CallFinishGlobal);
    lua_pushlstring(L, global.data(), global.size());
    lua_pushlstring(L, dotted.data(), dotted.size());
    if (lua_pcall(L, 2, 0, 0) != 0) return kRaise;
    return 1;
  } catch (const std::exception& e) {
    lua_pushstring(L, e.what());
    return kRaise;
  } catch (...) {
    lua_pushstring(L, "script loader failed");
    return kRaise;
  }
}

int InstallBody(lua_State* L) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) return 0;
  lua_getfield(L, -1, "loaders");
  if (!lua_istable(L, -1)) return 0;
  const int loaders = lua_gettop(L);
  for (int i = static_cast<int>(lua_objlen(L, loaders)); i >= 2; --i) {
    lua_rawgeti(L, loaders, i);
    lua_rawseti(L, loaders, i + 1);
  }
  lua_pushcfunction(L, RequireLoader);
  lua_rawseti(L, loaders, 2);
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

int RequireLoader(lua_State* L) {
  const int results = LoaderBody(L);
  if (results == kRaise) return lua_error(L);
  return results;
}

bool InstallRequireLoader(lua_State* L) {
  lua_pushcfunction(L, InstallBody);
  if (lua_pcall(L, 0, 1, 0) != 0) {
    lua_pop(L, 1);
    return false;
  }
  const bool ok = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return ok;
}

}  // namespace hestrel
