#pragma once

// The spawn pool: a scene component that keeps reusable instances of scene
// object templates, one PrefabPool per template, and registers itself by name
// in its module's registry. The four game modules each have their copy
// (by_spawn_pool.h, dds_..., dgs_..., bpl_...): one design, with the module's
// differences in a PoolVariant.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pools/instance_list.h"
#include "pools/prefab_pool.h"
#include "pools/prefabs_dict.h"
#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/math.h"

namespace hestrel {
class AudioSource;
class ParticleSystem;
}  // namespace hestrel

namespace hestrel::pools {

// What sets a module's copy apart.
struct PoolVariant {
  const char* module;  // class prefix: "BY_", "DDS_", "DGS_", "BPL_"
  Vector3 park;        // where a new instance waits to be placed
  // The five-reel rules: no "OnDespawned", a despawn's flag keeps the
  // instance active, new instances always go under `group`, the variant
  // path's FIFO recycles with the variant despawn, and preloading honours
  // the template pool's `hasAnimator` and `keepActive`.
  bool fiveReel;
  void (*respawn)(GameObject*);  // last step of the variant respawn
  void (*despawn)(GameObject*);  // last step of the variant despawn
};

class SpawnPool : public Behaviour {
 public:
  ~SpawnPool() override;

  // ---- editor settings (read, never written, by the pool) -------------
  std::string poolName;  // registry key; from the object's name when empty
  bool matchPoolScale = false;
  bool matchPoolLayer = false;
  bool dontReparent = false;
  bool dontDestroyOnLoad = false;
  bool logMessages = false;
  std::vector<std::shared_ptr<PrefabPool>> perPrefabPoolOptions;
  float maxParticleDespawnTime = 300;

  Transform* group() const { return group_.get(); }
  const PrefabsDict& prefabs() const { return prefabs_; }
  const PoolVariant& variant() const { return *variant_; }
  // Registered template pools, in registration order.
  const std::vector<std::shared_ptr<PrefabPool>>& prefabPoolList() const { return prefab_pools_; }
  // A new map template name -> template pool on each call.
  std::vector<std::pair<std::string, PrefabPool*>> prefabPools() const;
  const InstanceList& spawnedList() const { return spawned_; }

  // ---- template pools ---------------------------------------------------
  // Registers and preloads `pool` unless its template already has one.
  void CreatePrefabPool(const std::shared_ptr<PrefabPool>& pool);

  // ---- spawning ---------------------------------------------------------
  // All give the instance, or null when the template's limit refuses one;
  // position and rotation are accepted and not applied.
  Transform* Spawn(Transform* prefab, const Vector3& pos, const Quaternion& rot);
  Transform* Spawn(Transform* prefab);
  Transform* Spawn(Transform* prefab, Transform* parent);
  Transform* Spawn(Transform* prefab, const Vector3& pos, const Quaternion& rot, Transform* parent);
  // By template name: KeyNotFoundError for a name the pool does not know.
  Transform* Spawn(std::string_view prefabName);
  Transform* Spawn(std::string_view prefabName, Transform* parent);
  Transform* Spawn(std::string_view prefabName, const Vector3& pos, const Quaternion& rot);
  Transform* Spawn(std::string_view prefabName, const Vector3& pos, const Quaternion& rot, Transform* parent);
  // Plays the instance's source and despawns it when the sound ends.
  AudioSource* Spawn(AudioSource* prefab, const Vector3& pos, const Quaternion& rot, Transform* parent = nullptr);
  AudioSource* Spawn(AudioSource* prefab, Transform* parent = nullptr);
  // Despawns the instance when its particles have died.
  ParticleSystem* Spawn(ParticleSystem* prefab, const Vector3& pos, const Quaternion& rot,
                        Transform* parent = nullptr);

  // ---- despawning -------------------------------------------------------
  // The fishing, tap and shooting copies (the five-reel copy's own forms are
  // on BPL_SpawnPool).
  void Despawn(Transform* inst);
  // Moves the instance under `parent` when that is active in the hierarchy,
  // then despawns it. ArgumentNullError for a null parent.
  void Despawn(Transform* inst, Transform* parent);
  // After `seconds` of game time, unless the instance is deactivated first.
  void Despawn(Transform* inst, float seconds);
  void Despawn(Transform* inst, float seconds, Transform* parent);
  void DespawnAll();
  // Stops the pool's routines, destroys every instance, forgets every
  // template; the pool stays registered.
  void ClearPool();

  // ---- queries ------------------------------------------------------------
  bool IsSpawned(const Transform* inst) const { return spawned_.contains(inst); }
  PrefabPool* GetPrefabPool(const Transform* prefab) const;
  PrefabPool* GetPrefabPool(const GameObject* prefab) const;
  Transform* GetPrefab(const Transform* inst) const;
  GameObject* GetPrefab(const GameObject* inst) const;
  // The names of the instances out, joined with ", ".
  std::string ToString() const;

  // Takes an instance placed in the scene by hand into the template pool
  // whose template is named `prefabName`.
  void Add(Transform* inst, std::string_view prefabName, bool despawn, bool parent);

  // ---- the read-only list view of the instances out -----------------------
  Transform* operator[](int index);  // std::out_of_range outside 0..Count-1
  int Count() const { return spawned_.size(); }
  void CopyTo(std::vector<Transform*>& array, int arrayIndex) const;
  bool IsReadOnly() const { return true; }
  [[noreturn]] void Set(int index, Transform* item);
  [[noreturn]] void Add(Transform* item);
  [[noreturn]] bool Remove(Transform* item);
  [[noreturn]] bool Contains(Transform* item) const;
  [[noreturn]] int IndexOf(Transform* item) const;
  [[noreturn]] void Insert(int index, Transform* item);
  [[noreturn]] void RemoveAt(int index);
  [[noreturn]] void Clear();
  [[noreturn]] bool IsReadOnlyList() const;  // the list interface's own flag

  // ---- for the registry --------------------------------------------------
  bool registered() const { return registered_; }
  void set_registered(bool on) { registered_ = on; }
  // Let go by the registry's DestroyAll, destruction pending.
  bool released() const { return released_; }
  void set_released(bool on) { released_ = on; }

 protected:
  explicit SpawnPool(const PoolVariant& variant);
  SpawnPool(const SpawnPool& other);

  void Awake() override;
  void OnDestroy() override;

  // The module's registry.
  virtual void Register() = 0;
  virtual void Unregister() = 0;

  // The variant spawn and despawn of the module (SpawnFish, DespawnMonster, ...).
  Transform* SpawnVariant(Transform* prefab);
  Transform* SpawnVariant(Transform* prefab, Transform* parent);
  void DespawnVariant(Transform* inst);
  void DespawnVariant(Transform* inst, Transform* parent);
  // The core of Despawn: the template pool's step `despawn` on the first
  // template pool that holds the instance out.
  template <class Fn>
  void DespawnWith(Transform* inst, Fn&& despawn);
  // A new instance's reparenting under `parent` for the parent forms.
  virtual void PlaceUnder(Transform* inst, Transform* parent);
  // The plain despawn used by DespawnAll and the timed despawns.
  virtual void DespawnPlain(Transform* inst);
  virtual void DespawnPlain(Transform* inst, Transform* parent) { Despawn(inst, parent); }

  void LogStep(const std::string& text) const;

 private:
  friend class PrefabPool;
  enum class Step { Plain, Variant };
  Transform* SpawnCore(Transform* prefab, Step step);
  PrefabPool* FindPool(const GameObject* prefab) const;
  void RemoveSpawned(const Transform* inst) { spawned_.remove(inst); }
  void Teardown();
  Routine DoDespawnAfterSeconds(Handle<Transform> inst, float seconds, bool useParent, Handle<Transform> parent);
  Routine ListenForAudioStop(Handle<AudioSource> src);
  Routine ListenForEmitDespawn(Handle<ParticleSystem> emitter);

  const PoolVariant* variant_;
  Handle<Transform> group_;
  PrefabsDict prefabs_;
  std::vector<std::shared_ptr<PrefabPool>> prefab_pools_;
  InstanceList spawned_;
  bool registered_ = false;
  bool released_ = false;
};

}  // namespace hestrel::pools

namespace hestrel::pools {

template <class Fn>
void SpawnPool::DespawnWith(Transform* inst, Fn&& despawn) {
  for (const auto& pool : prefab_pools_) {
    if (pool->spawned_.contains(inst)) {
      despawn(*pool, inst);
      spawned_.remove(inst);
      return;
    }
    if (pool->despawned_.contains(inst)) {
      Log::Error(fmt::format("SpawnPool {0}: {1} has already been despawned. You cannot despawn something more than once!",
                             poolName, InstanceName(inst)));
      return;
    }
  }
  Log::Error(fmt::format("SpawnPool {0}: {1} not found in SpawnPool", poolName, InstanceName(inst)));
}

}  // namespace hestrel::pools
