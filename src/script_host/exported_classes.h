#pragma once

#include "runtime/script/type_registry.h"

namespace hestrel {

// Adds a folder's classes to the registry the host binds into every new
// interpreter. Registrations run once, in the order added, before the host's
// first interpreter; add yours at start-up before the host is created.
using ClassRegistration = void (*)(script::TypeRegistry& registry);
void AddClassRegistration(ClassRegistration registration);

// Every class exported to scripts: the host's built-in list (see
// exported_classes.cpp), then the registrations added at start-up.
const script::TypeRegistry& ExportedClasses();

}  // namespace hestrel
