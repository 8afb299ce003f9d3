#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.GameManager for scripts.
void RegisterGameManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
