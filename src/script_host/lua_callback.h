#pragma once

#include <string>

#include "runtime/core/component.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

// A script function parked on a scene object, called with the object's
// transform and a state text (animation events and the like).
class LuaCallback : public Behaviour {
 public:
  script::ScriptFunction func;

  // Calls `func` with (this component's transform, state) when it is live.
  void Call(const std::string& state);

  std::string TypeName() const override { return "LuaCallback"; }
};

// A script table kept by a scene object for as long as the object lives.
class LuaCachedTable : public Behaviour {
 public:
  script::ScriptTable table;

  std::string TypeName() const override { return "LuaCachedTable"; }

 protected:
  // The table's reference goes with the component.
  void OnDestroy() override;
};

// Script classes: LuaCallback (Call, func) and LuaCachedTable (table).
void RegisterLuaCallbackClasses(script::TypeRegistry& registry);

}  // namespace hestrel
