#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// NotificationToLua (global) with its 21 slots, and its delegate types under
// NotificationToLua (`NotificationToLua.DelegateOnPause(fn [, self])`).
void RegisterNotificationToLuaBindings(script::TypeRegistry& registry);
// Delegate types that share a signature share one class; this gives each of
// them its own name under NotificationToLua. Call once the registry is bound.
void InstallNotificationToLuaEntries(script::ScriptState& state, const script::TypeRegistry& registry);

}  // namespace hestrel
