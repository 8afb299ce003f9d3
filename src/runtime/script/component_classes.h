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

// The registered class whose class table is at `idx`, or null; the classes
// of the registry last given to InstallComponentEntries.
const ClassInfo* ClassOfTable(ScriptState& state, lua_State* L, int idx);
// Adds a component of the class `cls` that AddableComponent made addable;
// null for any other class.
Component* AddComponentOf(GameObject& go, const ClassInfo& cls);

// Installs GameObject.AddComponent and GetComponent (and the component's
// GetComponent) taking a class table on a state bound to `registry`.
void InstallComponentEntries(ScriptState& state, const TypeRegistry& registry);

}  // namespace hestrel::script
