#include "script_host/lua_callback.h"

#include "runtime/core/transform.h"
#include "runtime/script/convert.h"

namespace hestrel {

void LuaCallback::Call(const std::string& state) {
  if (func.IsAlive()) func.Call(transform(), state);
}

void LuaCachedTable::OnDestroy() { table.Dispose(); }

void RegisterLuaCallbackClasses(script::TypeRegistry& registry) {
  registry.Class<LuaCallback>("LuaCallback")
      .Base<Behaviour>()
      .Method("Call", &LuaCallback::Call)
      .Field("func", &LuaCallback::func);
  registry.Class<LuaCachedTable>("LuaCachedTable").Base<Behaviour>().Field("table", &LuaCachedTable::table);
}

}  // namespace hestrel
