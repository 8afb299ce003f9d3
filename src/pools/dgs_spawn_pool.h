/*
 * Forwards the monster calls to the inherited variant calls, so showing and hiding a monster is
 * decided by the variant given to the constructor, not here.
 */
#pragma once

// The shooting module's copy of the spawn pool, its registry DGS_Pondrel.Pools
// and its variant spawn and despawn (Monster).

#include <memory>
#include <string>

#include "pools/module_spawn_pool.h"
#include "pools/pondrel_utils.h"
#include "pools/spawn_pools_dict.h"

namespace hestrel::pools {

class DGS_SpawnPool;
// Declared ahead because the pool's base names it as its registry, while the registry's map in
// turn needs the pool's type.
struct DGS_Pondrel;
using DGS_SpawnPoolsDict = SpawnPoolsDict<DGS_SpawnPool>;
using DGS_PondrelUtils = PondrelUtils;

class DGS_SpawnPool : public ModuleSpawnPool<DGS_SpawnPool, DGS_Pondrel> {
 public:
  using PrefabPool = pools::PrefabPool;
  DGS_SpawnPool();
  std::string TypeName() const override { return "DGS_SpawnPool"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // The position and rotation are ignored; only the prefab is passed on.
  Transform* SpawnMonster(Transform* prefab, const Vector3&, const Quaternion&) { return SpawnVariant(prefab); }
  Transform* SpawnMonster(Transform* prefab, Transform* parent) { return SpawnVariant(prefab, parent); }
  void DespawnMonster(Transform* inst) { DespawnVariant(inst); }
  void DespawnMonster(Transform* inst, Transform* parent) { DespawnVariant(inst, parent); }
};

struct DGS_Pondrel {
  // Inline, so every source file that includes this header shares one registry.
  static inline DGS_SpawnPoolsDict Pools;
};

}  // namespace hestrel::pools
