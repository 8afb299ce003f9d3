/*
 * Forwards the monster calls to the inherited variant calls, so showing and hiding a monster is
 * decided by the variant given to the constructor, not here.
 */
#pragma once

// The tap module's copy of the spawn pool, its registry DDS_Pondrel.Pools
// and its variant spawn and despawn (Monster).

#include <memory>
#include <string>

#include "pools/module_spawn_pool.h"
#include "pools/pondrel_utils.h"
#include "pools/spawn_pools_dict.h"

namespace hestrel::pools {

class DDS_SpawnPool;
// Declared ahead because the pool's base names it as its registry, while the registry's map in
// turn needs the pool's type.
struct DDS_Pondrel;
using DDS_SpawnPoolsDict = SpawnPoolsDict<DDS_SpawnPool>;
using DDS_PondrelUtils = PondrelUtils;

class DDS_SpawnPool : public ModuleSpawnPool<DDS_SpawnPool, DDS_Pondrel> {
 public:
  using PrefabPool = pools::PrefabPool;
  DDS_SpawnPool();
  std::string TypeName() const override { return "DDS_SpawnPool"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // The position and rotation are ignored; only the prefab is passed on.
  Transform* SpawnMonster(Transform* prefab, const Vector3&, const Quaternion&) { return SpawnVariant(prefab); }
  Transform* SpawnMonster(Transform* prefab, Transform* parent) { return SpawnVariant(prefab, parent); }
  void DespawnMonster(Transform* inst) { DespawnVariant(inst); }
  void DespawnMonster(Transform* inst, Transform* parent) { DespawnVariant(inst, parent); }
};

struct DDS_Pondrel {
  // Inline, so every source file that includes this header shares one registry.
  static inline DDS_SpawnPoolsDict Pools;
};

}  // namespace hestrel::pools
