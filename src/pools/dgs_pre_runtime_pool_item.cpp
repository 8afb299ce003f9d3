/*
 * Looks up poolName once at start and hands this object to the pool it finds, so that pool must be
 * registered by then; otherwise an error is logged and the object stays as it was placed.
 */
#include "pools/dgs_pre_runtime_pool_item.h"

#include <fmt/format.h>

#include "pools/dgs_spawn_pool.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

namespace hestrel::pools {

void DGS_PreRuntimePoolItem::Start() {
  DGS_SpawnPool* pool = nullptr;
  // A name may be missing or map to a null pool; both end in the same error.
  if (!DGS_Pondrel::Pools.TryGetValue(poolName, pool) || !pool) {
    Log::Error(fmt::format(
        "PreRuntimePoolItem Error ('{0}'): No pool with the name '{1}' exists! Create one using the Pondrel Inspector "
        "interface or Pondrel.CreatePool().See the online docs for more information in hestrel's docs/architecture.md "
        "(Pools).",
        gameObject()->name(), poolName));
    return;
  }
  pool->Add(transform(), prefabName, despawnOnStart, !doNotReparent);
}

}  // namespace hestrel::pools
