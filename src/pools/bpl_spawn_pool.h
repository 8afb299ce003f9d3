#pragma once

// The five-reel module's copy of the spawn pool and its registry
// BPL_Pondrel.Pools. Its own rules: no "OnDespawned"; a despawn keeps the
// instance active on request and parks it at local (10000, 0, 0); the variant
// spawn and despawn handle animator objects.

#include <memory>
#include <string>

#include "pools/module_spawn_pool.h"
#include "pools/pondrel_utils.h"
#include "pools/spawn_pools_dict.h"

namespace hestrel::pools {

class BPL_SpawnPool;
struct BPL_Pondrel;
using BPL_SpawnPoolsDict = SpawnPoolsDict<BPL_SpawnPool>;
using BPL_PondrelUtils = PondrelUtils;

class BPL_SpawnPool : public ModuleSpawnPool<BPL_SpawnPool, BPL_Pondrel> {
 public:
  BPL_SpawnPool();
  std::string TypeName() const override { return "BPL_SpawnPool"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Transform* SpawnAnimatorObject(Transform* prefab, const Vector3&, const Quaternion&) { return SpawnVariant(prefab); }
  Transform* SpawnAnimatorObject(Transform* prefab, Transform* parent) { return SpawnVariant(prefab, parent); }

  // The core despawn: hidden unless `keepActive`.
  void Despawn(Transform* inst, bool keepActive = false);
  // Under `parent` and hidden when `parent` is active in the hierarchy, else
  // left active where it is; parked at local (10000, 0, 0) either way.
  void Despawn(Transform* inst, Transform* parent);
  void Despawn(Transform* inst, float seconds) { SpawnPool::Despawn(inst, seconds); }
  void Despawn(Transform* inst, float seconds, Transform* parent) { SpawnPool::Despawn(inst, seconds, parent); }
  // Under `parent` at local (10000, 0, 0) when `parent` is active in the
  // hierarchy; then the animator despawn.
  void DespawnAnimatorObject(Transform* inst, Transform* parent);

 protected:
  void PlaceUnder(Transform* inst, Transform* parent) override;
  void DespawnPlain(Transform* inst) override { Despawn(inst, false); }
  void DespawnPlain(Transform* inst, Transform* parent) override { Despawn(inst, parent); }
};

struct BPL_Pondrel {
  static inline BPL_SpawnPoolsDict Pools;
};

}  // namespace hestrel::pools
