#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.ActionManager: a constructor, the static `inst` and the helpers.
void RegisterActionManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
