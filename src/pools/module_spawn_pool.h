#pragma once

// What the four module copies share beyond SpawnPool: registration in the
// module's own registry.

#include "pools/spawn_pool.h"

namespace hestrel::pools {

template <class Self, class Registry>
class ModuleSpawnPool : public SpawnPool {
 protected:
  using SpawnPool::SpawnPool;
  void Register() override { Registry::Pools.Add(static_cast<Self*>(this)); }
  void Unregister() override { Registry::Pools.Remove(static_cast<Self*>(this)); }
};

}  // namespace hestrel::pools
