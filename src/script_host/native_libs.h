#pragma once

#include <string>
#include <vector>

#include "runtime/script/lua.h"

namespace hestrel::native_libs {

// Opens the native script libraries on a fresh interpreter, in this order:
// pb, sproto.core, protobuf.c, lpeg, bit, socket.core, each opener called
// directly; then cjson and cjson.safe stored as loaded modules, and
// socket.core as a preload; the stack is emptied. A protocol library that is
// neither linked in nor found as a C module in `libraryFolder` is skipped with
// one warning naming it. False (and `error`) when an opener failed.
bool OpenLibs(lua_State* L, const std::string& libraryFolder, std::string& error);

// Bundle mode: scripts load only from the host's maps and search paths, and C
// modules only from the client's own library folder (package.cpath and
// package.loadlib). The bridge's state already keeps LuaJIT's ffi away.
void ApplySafeForm(lua_State* L, const std::vector<std::string>& searchPaths,
                   const std::string& libraryFolder);

// The folder the client's own C modules live in: "lib" beside the executable.
std::string DefaultLibraryFolder();

}  // namespace hestrel::native_libs
