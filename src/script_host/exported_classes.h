#pragma once

#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

// Adds a folder's classes to the registry the host binds into every new
// interpreter, in the order added. `entries` (optional) installs the folder's
// hand-written entry functions once the registry is bound to a state. Add
// yours at start-up, before the host's object is activated.
using ClassRegistration = void (*)(script::TypeRegistry& registry);
using EntryInstaller = void (*)(script::ScriptState& state, const script::TypeRegistry& registry);
void AddClassRegistration(ClassRegistration registration, EntryInstaller entries = nullptr);

// Every class exported to scripts: the host's built-in list (see
// exported_classes.cpp), then the registrations added at start-up.
const script::TypeRegistry& ExportedClasses();

// Binds every exported class into `state`, then runs the entry installers.
void BindExportedClasses(script::ScriptState& state);

}  // namespace hestrel
