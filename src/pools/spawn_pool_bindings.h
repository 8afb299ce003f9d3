#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel::pools {

// The four module copies of the pools to scripts, as global classes:
// BY_SpawnPool, BY_Pondrel (its static Pools), BY_SpawnPoolsDict, and the
// same for DDS_, DGS_ and BPL_; PrefabPool (the template pool of all four);
// DGS_PreRuntimePoolItem. Engine.Behaviour must be registered first.
void RegisterPoolBindings(script::TypeRegistry& registry);

}  // namespace hestrel::pools
