#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.HallCoinEffect, Hestrel.GaussBlur and Hestrel.MeshReduceMgr.
void RegisterLobbyEffectsBindings(script::TypeRegistry& registry);

}  // namespace hestrel
