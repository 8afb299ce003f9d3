#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.PointerEventListener, Hestrel.TouchTriggerUtility and
// Hestrel.CollisionTriggerUtility with their delegate types, and the pointer
// event record the listeners pass.
void RegisterEventTriggerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
