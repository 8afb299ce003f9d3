#pragma once

namespace hestrel {

// The class-alias chunk, run once when the interpreter starts: it makes sure
// every module that holds the client's own classes exists as a table. Classes
// are registered under their script names directly, so no renaming is left.
struct LuaWrapCompatible {
  static const char* const LuaWrapStr;
};

}  // namespace hestrel
