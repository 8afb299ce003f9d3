#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.RecyclingList (on Engine.ScrollRect) and Hestrel.InitOnStart.
void RegisterRecyclingListBindings(script::TypeRegistry& registry);

}  // namespace hestrel
