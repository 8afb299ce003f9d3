#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// MessageCenter, MessageFunc and CSFunction for scripts (global classes).
void RegisterMessageCenterBindings(script::TypeRegistry& registry);

}  // namespace hestrel
