#pragma once

#include "runtime/script/engine_types.h"
#include "runtime/script/type_registry.h"

namespace hestrel::script {

// The `Engine` namespace: the runtime core classes scripts use (objects,
// scene objects, components, transforms, time, the application, the engine
// log) and the math value types.
void RegisterEngineBindings(TypeRegistry& registry);

}  // namespace hestrel::script
