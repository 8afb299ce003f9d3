#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pools/instance_list.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"
#include "runtime/core/routine.h"
#include "runtime/core/transform.h"

namespace hestrel::pools {

class SpawnPool;

// The instances of one template inside a spawn pool: those out and those
// waiting for reuse, with the template's preload, limit and culling settings.
// Owned by its spawn pool once registered there (SpawnPool::CreatePrefabPool).
class PrefabPool {
 public:
  // An option made in the scene editor: completed when its pool is created.
  PrefabPool() = default;
  explicit PrefabPool(Transform* prefab);
  PrefabPool(const PrefabPool&) = delete;
  PrefabPool& operator=(const PrefabPool&) = delete;

  // A new option with this one's template and settings (for a pool's copy).
  std::shared_ptr<PrefabPool> CopySettings() const;

  // ---- settings (in declaration order) ---------------------------------
  Handle<Transform> prefab;
  Handle<GameObject> prefabGO;
  int preloadAmount = 1;
  bool hasAnimator = false;  // five-reel copy: preloaded instances take the animator despawn
  bool keepActive = false;   // five-reel copy: preloaded instances stay active when despawned
  bool preloadTime = false;
  int preloadFrames = 2;
  float preloadDelay = 0;
  bool limitInstances = false;
  int limitAmount = 100;
  bool limitFIFO = false;
  bool cullDespawned = false;
  int cullAbove = 50;
  int cullDelay = 60;
  int cullMaxPerPass = 5;
  bool _logMessages = false;  // this template's own logging flag
  bool forceLoggingSilent = false;
  Handle<SpawnPool> spawnPool;
  bool cullingActive = false;

  // False while silent; else the owner's flag or the own one.
  bool logMessages() const;
  int totalCount() const { return spawned_.size() + despawned_.size(); }
  // Copies, oldest first.
  std::vector<Handle<Transform>> spawned() const { return spawned_.items(); }
  std::vector<Handle<Transform>> despawned() const { return despawned_.items(); }
  const InstanceList& spawnedList() const { return spawned_; }
  const InstanceList& despawnedList() const { return despawned_; }
  // The template's name, kept from registration on (also once it is gone).
  const std::string& prefabName() const { return prefab_name_; }

  // ---- instances ------------------------------------------------------
  // The oldest waiting instance, or a new one; null at the limit. Position
  // and rotation are not applied.
  Transform* SpawnInstance(const Vector3& pos = {}, const Quaternion& rot = Quaternion::identity());
  // The same with the module's variant respawn (fish, monster, animator object).
  Transform* SpawnVariantInstance();
  Transform* SpawnNew(const Vector3& pos = {}, const Quaternion& rot = Quaternion::identity());

  // Plain despawn. `flag` sends "OnDespawned" in the fishing, tap and
  // shooting copies; in the five-reel copy it keeps the instance active.
  // The one-argument form: the message, or (five-reel) a hidden instance.
  bool DespawnInstance(Transform* inst);
  bool DespawnInstance(Transform* inst, bool flag);
  // The module's variant despawn; the five-reel copy sends no message.
  bool DespawnVariantInstance(Transform* inst, bool sendEventMessage = true);

  void PreloadInstances();
  // Takes a hand-placed instance: renamed to its name + (count + 1) with at
  // least three digits; waiting (deactivated) when `despawn`, else out.
  void AddUnpooled(Transform* inst, bool despawn);
  bool Contains(const Transform* inst) const;
  // Forgets template and owner, destroys every instance.
  void SelfDestruct();
  static void SetRecursively(Transform* t, int layer);

 private:
  friend class SpawnPool;
  enum class Step { Plain, Variant };

  // Fills in what an editor option lacks once its pool is created.
  void CompleteOption();
  SpawnPool& Owner() const;
  Transform* Spawn(Step step);
  bool Despawn(Transform* inst, Step step, bool flag);
  void LogStep(const std::string& text) const;
  std::string Prefix() const;
  // Frame-stepped work on the owner.
  Routine CullDespawned();
  Routine PreloadOverTime();

  InstanceList spawned_;
  InstanceList despawned_;
  std::string prefab_name_;
};

}  // namespace hestrel::pools
