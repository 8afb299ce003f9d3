#pragma once

// Component classes as script values: `go:AddComponent(IO.UiLoop)` makes a
// registered component class on a scene object, and `go:GetComponent(...)`
// takes the same class table (or a type name, as before).

#include <functional>

#include "runtime/core/game_object.h"
#include "runtime/script/script_fwd.h"
#include "runtime/script/type_registry.h"

namespace hestrel::script {

using ComponentFactory = std::function<Component*(GameObject&)>;

// Lets scripts add the class `cls` with AddComponent.
void AddableComponent(const ClassInfo& cls, ComponentFactory make);

template <class T>
void AddableComponent(const ClassBuilder<T>& builder) {
  AddableComponent(const_cast<ClassBuilder<T>&>(builder).info(),
                   [](GameObject& go) -> Component* { return go.AddComponent<T>(); });
}

// Installs GameObject.AddComponent and GetComponent (and the component's
// GetComponent) taking a class table on a state bound to `registry`.
void InstallComponentEntries(ScriptState& state, const TypeRegistry& registry);

}  // namespace hestrel::script
