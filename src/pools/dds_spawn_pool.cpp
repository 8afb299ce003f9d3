/*
 * Ties the tap pool to kTapVariant, which supplies its monster steps.
 */
#include "pools/dds_spawn_pool.h"

#include "pools/module_variants.h"

namespace hestrel::pools {

DDS_SpawnPool::DDS_SpawnPool() : ModuleSpawnPool(kTapVariant) {}

}  // namespace hestrel::pools
