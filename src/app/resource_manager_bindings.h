#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.ResourceManager and Hestrel.SoundManager for scripts.
void RegisterResourceManagerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
