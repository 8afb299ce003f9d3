/*
 * Forwards the fish calls to the inherited variant calls, so what happens to a fish is decided by
 * the variant given to the constructor, not here.
 */
#pragma once

// The fishing module's copy of the spawn pool, its registry BY_Pondrel.Pools
// and its variant spawn and despawn (Fish).

#include <memory>
#include <string>

#include "pools/module_spawn_pool.h"
#include "pools/pondrel_utils.h"
#include "pools/spawn_pools_dict.h"

namespace hestrel::pools {

class BY_SpawnPool;
// Declared ahead because the pool's base takes it as a template argument, while its own map needs
// the pool's type.
struct BY_Pondrel;
using BY_SpawnPoolsDict = SpawnPoolsDict<BY_SpawnPool>;
using BY_PondrelUtils = PondrelUtils;

class BY_SpawnPool : public ModuleSpawnPool<BY_SpawnPool, BY_Pondrel> {
 public:
  using PrefabPool = pools::PrefabPool;
  BY_SpawnPool();
  std::string TypeName() const override { return "BY_SpawnPool"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // The position and rotation are ignored; only the prefab is passed on.
  Transform* SpawnFish(Transform* prefab, const Vector3&, const Quaternion&) { return SpawnVariant(prefab); }
  Transform* SpawnFish(Transform* prefab, Transform* parent) { return SpawnVariant(prefab, parent); }
  void DespawnFish(Transform* inst) { DespawnVariant(inst); }
  void DespawnFish(Transform* inst, Transform* parent) { DespawnVariant(inst, parent); }
};

struct BY_Pondrel {
  // Inline, so every source file that includes this header shares one registry.
  static inline BY_SpawnPoolsDict Pools;
};

}  // namespace hestrel::pools
