/*
 * Ties the shooting pool to kShootingVariant, which supplies its monster steps.
 */
#include "pools/dgs_spawn_pool.h"

#include "pools/module_variants.h"

namespace hestrel::pools {

DGS_SpawnPool::DGS_SpawnPool() : ModuleSpawnPool(kShootingVariant) {}

}  // namespace hestrel::pools
