/*
 * Ties the fishing pool to kFishingVariant, which supplies its fish steps.
 */
#include "pools/by_spawn_pool.h"

#include "pools/module_variants.h"

namespace hestrel::pools {

BY_SpawnPool::BY_SpawnPool() : ModuleSpawnPool(kFishingVariant) {}

}  // namespace hestrel::pools
