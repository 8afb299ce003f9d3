#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.UIEvent: the static control helpers.
void RegisterUIEventBindings(script::TypeRegistry& registry);

}  // namespace hestrel
