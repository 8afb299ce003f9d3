#include "runtime/script/lua_call.h"

#include <string>

#include "runtime/core/log.h"
#include "runtime/script/convert.h"

namespace hestrel::script {

void LuaCall::Refuse(const detail::StateLink& link, std::string_view what) {
  std::string text = link.L ? "script call refused off the main thread: " : "script call on a closed state: ";
  hestrel::Log::Error(text.append(what));
}

void LuaCall::ThrowNoRoom(int n) {
  throw ScriptError("stack overflow: no room for " + std::to_string(n) + " more values in a script call");
}

void LuaCall::ThrowError() {
  size_t n = 0;
  const char* s = lua_tolstring(L_, -1, &n);
  throw ScriptError(s ? std::string(s, n) : std::string("(error object is not a string)"));
}

std::optional<std::vector<Value>> LuaCall::Results() const {
  int top = lua_gettop(L_);
  int first = first_result();
  if (top < first) return std::nullopt;
  std::vector<Value> out;
  out.reserve(top - first + 1);
  for (int i = first; i <= top; ++i) out.push_back(ToValue(L_, i));
  return out;
}

}  // namespace hestrel::script
