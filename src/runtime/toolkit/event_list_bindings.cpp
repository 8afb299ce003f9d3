/*
 * Decides whether two script references name one function, comparing the values on the Lua stack
 * when their own comparison says no.
 */
#include "runtime/toolkit/event_list_bindings.h"

namespace hestrel {

bool SameScriptFunction(const script::ScriptFunction& a, const script::ScriptFunction& b) {
  if (a.SameAs(b)) return true;
  lua_State* L = a.state();
  if (!L || L != b.state() || !lua_checkstack(L, 2)) return false;
  a.Push(L);
  b.Push(L);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

}  // namespace hestrel
