/*
 * Applies the five-reel despawn rules on top of the shared pool: whether an instance is moved, and
 * whether it is hidden, both hang on its new parent being active in the hierarchy.
 */
#include "pools/bpl_spawn_pool.h"

#include "pools/module_variants.h"

namespace hestrel::pools {

namespace {
const Vector3 kParked(10000, 0, 0);
}

BPL_SpawnPool::BPL_SpawnPool() : ModuleSpawnPool(kFiveReelVariant) {}

void BPL_SpawnPool::Despawn(Transform* inst, bool keepActive) {
  DespawnWith(inst, [keepActive](PrefabPool& pool, Transform* t) { pool.DespawnInstance(t, keepActive); });
}

void BPL_SpawnPool::Despawn(Transform* inst, Transform* parent) {
  const bool under = inst && parent && PondrelUtils::activeInHierarchy(parent->gameObject());
  if (under) inst->SetParent(parent, true);
  Despawn(inst, !under);
  // Parked after the reparenting, because the offset is local: set earlier, it would be measured
  // from the old parent.
  if (inst) inst->set_localPosition(kParked);
}

void BPL_SpawnPool::DespawnAnimatorObject(Transform* inst, Transform* parent) {
  if (inst && parent && PondrelUtils::activeInHierarchy(parent->gameObject())) {
    inst->SetParent(parent, true);
    inst->set_localPosition(kParked);
  }
  DespawnVariant(inst);
}

void BPL_SpawnPool::PlaceUnder(Transform* inst, Transform* parent) {
  if (parent && inst->parent() != parent) inst->SetParent(parent, true);
}

}  // namespace hestrel::pools
