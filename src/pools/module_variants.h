#pragma once

// The variant steps of the four module copies (fish, monster, animator
// object) and their PoolVariant records.

#include "pools/spawn_pool.h"

namespace hestrel::pools {

extern const PoolVariant kFishingVariant;   // BY_
extern const PoolVariant kTapVariant;       // DDS_
extern const PoolVariant kShootingVariant;  // DGS_
extern const PoolVariant kFiveReelVariant;  // BPL_

}  // namespace hestrel::pools
