#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// NotificationToLua (global) with its 21 slots, and its delegate types under
// NotificationToLua (`NotificationToLua.DelegateOnPause(fn [, self])`); the
// names of one signature are aliases of one class.
void RegisterNotificationToLuaBindings(script::TypeRegistry& registry);

}  // namespace hestrel
