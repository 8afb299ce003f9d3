/*
 * Moves the instances of one prefab between two lists, spawned_ and despawned_, and creates new
 * ones when none is waiting. Spawn takes the longest-waiting instance or falls back to SpawnNew;
 * every despawn ends in Despawn, which hides the instance and may start the culling routine. Both
 * work only with an owning SpawnPool, whose variant picks the module's rules. The owner keeps its
 * own spawned list: this code removes recycled entries from it but never adds any.
 */
#include "pools/prefab_pool.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "pools/errors.h"
#include "pools/pondrel_utils.h"
#include "pools/spawn_pool.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"

namespace hestrel::pools {

namespace {

// Sets a flag for as long as it lives: a preload routine that is stopped
// half-way still ends its silence.
struct SilentScope {
  explicit SilentScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~SilentScope() { flag_ = false; }
  // A copy's destructor would end the silence early.
  SilentScope(const SilentScope&) = delete;
  SilentScope& operator=(const SilentScope&) = delete;
  bool& flag_;
};

}  // namespace

PrefabPool::PrefabPool(Transform* t)
    : prefab(t), prefabGO(t ? t->gameObject() : nullptr), prefab_name_(t ? InstanceName(t) : std::string()) {}

// Copies settings only: no owner, no instances, and prefabGO and the name stay unset until
// CompleteOption derives them from prefab.
std::shared_ptr<PrefabPool> PrefabPool::CopySettings() const {
  auto out = std::make_shared<PrefabPool>();
  out->prefab = prefab;
  out->preloadAmount = preloadAmount;
  out->hasAnimator = hasAnimator;
  out->keepActive = keepActive;
  out->preloadTime = preloadTime;
  out->preloadFrames = preloadFrames;
  out->preloadDelay = preloadDelay;
  out->limitInstances = limitInstances;
  out->limitAmount = limitAmount;
  out->limitFIFO = limitFIFO;
  out->cullDespawned = cullDespawned;
  out->cullAbove = cullAbove;
  out->cullDelay = cullDelay;
  out->cullMaxPerPass = cullMaxPerPass;
  out->_logMessages = _logMessages;
  return out;
}

void PrefabPool::CompleteOption() {
  prefabGO = prefab ? prefab->gameObject() : nullptr;
  prefab_name_ = prefab ? InstanceName(prefab.get()) : std::string();
  // Only the entries are forgotten; instances still listed are not destroyed.
  spawned_.clear();
  despawned_.clear();
}

bool PrefabPool::logMessages() const {
  // Silence wins over both the owner's switch and this pool's own.
  if (forceLoggingSilent) return false;
  SpawnPool* owner = spawnPool.get();
  return (owner && owner->logMessages) || _logMessages;
}

std::string PrefabPool::Prefix() const {
  SpawnPool* owner = spawnPool.get();
  return fmt::format("SpawnPool {0} ({1})", owner ? owner->poolName : std::string(), prefab_name_);
}

void PrefabPool::LogStep(const std::string& text) const {
  if (logMessages()) Log::Info(Prefix() + text);
}

SpawnPool& PrefabPool::Owner() const {
  SpawnPool* owner = spawnPool.get();
  // Throwing here lets the callers use the owner without a null test.
  if (!owner) throw std::logic_error("PrefabPool " + prefab_name_ + " belongs to no SpawnPool");
  return *owner;
}

// The position and rotation are ignored; placing the instance is left to the caller.
Transform* PrefabPool::SpawnInstance(const Vector3&, const Quaternion&) { return Spawn(Step::Plain); }
Transform* PrefabPool::SpawnVariantInstance() { return Spawn(Step::Variant); }

Transform* PrefabPool::Spawn(Step step) {
  SpawnPool& owner = Owner();
  const PoolVariant& v = owner.variant();
  // With limitAmount 3 and three instances out, the oldest is despawned to make room. The empty
  // test matters for a limit of 0, where there is no front entry to read.
  if (limitInstances && limitFIFO && spawned_.size() >= limitAmount && !spawned_.empty()) {
    Handle<Transform> first = spawned_.front();
    if (!first) {
      // Destroyed while out: nothing to recycle, only a stale entry to drop.
      owner.spawned_.remove_id(spawned_.front_id());
      // Dropped only after its id has served the owner's list; afterwards front_id would name the
      // next entry.
      spawned_.drop_front();
    } else {
      LogStep(fmt::format(": LIMIT REACHED! FIFO=True. Calling despawning for {0}...", InstanceName(first.get())));
      // Only the five-reel copy recycles through its variant step. The others take the plain
      // despawn, so their respawn steps must bring back a hidden root.
      if (step == Step::Variant && v.fiveReel) {
        Despawn(first.get(), Step::Variant, true);
      } else {
        DespawnInstance(first.get());
      }
      owner.RemoveSpawned(first.get());
    }
  }
  // A new instance skips the respawn step. The result is null when the limit is reached or the
  // prefab is gone.
  if (despawned_.empty()) return SpawnNew();
  Handle<Transform> inst = despawned_.pop_front();
  // The dead entry has already been popped, so the next spawn goes on to the one after it.
  if (!inst) throw MissingReferenceError("Make sure you didn't delete a despawned instance directly.");
  spawned_.push_back(inst.get());
  LogStep(fmt::format(": respawning '{0}'.", InstanceName(inst.get())));
  if (step == Step::Variant) {
    v.respawn(inst->gameObject());
  } else {
    PondrelUtils::SetActive(inst->gameObject(), true);
  }
  return inst.get();
}

Transform* PrefabPool::SpawnNew(const Vector3&, const Quaternion&) {
  SpawnPool& owner = Owner();
  // Waiting instances count towards the limit as well as those in use.
  if (limitInstances && totalCount() >= limitAmount) {
    LogStep(": LIMIT REACHED! Not creating new instances! (Returning null)");
    return nullptr;
  }
  if (!prefabGO) {
    Log::Error(Prefix() + ": the template was destroyed or unloaded; nothing spawned");
    return nullptr;
  }
  const PoolVariant& v = owner.variant();
  GameObject* go = Instantiate(prefabGO.get());
  if (!go) return nullptr;
  Transform* t = go->transform();
  t->set_position(v.park);
  // The five-reel copy goes under the pool's node even when dontReparent is set.
  if (!owner.dontReparent || v.fiveReel) t->SetParent(owner.group(), true);
  if (owner.matchPoolScale) t->set_localScale(Vector3::one());
  if (owner.matchPoolLayer) SetRecursively(t, owner.gameObject()->layer());
  spawned_.push_back(t);
  LogStep(fmt::format(": Spawned new instance '{0}'.", go->name()));
  return t;
}

bool PrefabPool::DespawnInstance(Transform* inst) {
  // The five-reel copy's flag keeps an instance active: its one-argument
  // form hides it, as every other despawn of a waiting instance does.
  return DespawnInstance(inst, !Owner().variant().fiveReel);
}

bool PrefabPool::DespawnInstance(Transform* inst, bool flag) { return Despawn(inst, Step::Plain, flag); }

bool PrefabPool::DespawnVariantInstance(Transform* inst, bool sendEventMessage) {
  return Despawn(inst, Step::Variant, sendEventMessage);
}

// The flag has two meanings. For the five-reel variant it keeps a plainly despawned instance
// active; for the others it sends OnDespawned, and the instance is hidden either way. A variant
// despawn of the five-reel copy ignores it.
bool PrefabPool::Despawn(Transform* inst, Step step, bool flag) {
  if (!inst) return false;
  SpawnPool& owner = Owner();
  const PoolVariant& v = owner.variant();
  LogStep(fmt::format(": Despawning '{0}'", InstanceName(inst)));
  spawned_.remove(inst);
  // Waiting already: one entry is enough.
  if (!despawned_.contains(inst)) despawned_.push_back(inst);
  GameObject* go = inst->gameObject();
  // Sent before the hiding step, so receivers still find the object as it was in play.
  if (!v.fiveReel && flag)
    go->BroadcastMessage("OnDespawned", std::any(&owner), SendMessageOptions::DontRequireReceiver);
  if (step == Step::Variant) {
    v.despawn(go);
  } else if (!v.fiveReel || !flag) {
    PondrelUtils::SetActive(go, false);
  }
  if (!cullingActive && cullDespawned && totalCount() > cullAbove) {
    // Allows one culling routine at a time. It is set before the start because the routine itself
    // clears it when it finishes.
    cullingActive = true;
    owner.StartRoutine(CullDespawned());
  }
  return true;
}

Routine PrefabPool::CullDespawned() {
  LogStep(fmt::format(": CULLING TRIGGERED! Waiting {0}sec to begin checking for despawns...", cullDelay));
  co_await WaitForSeconds(cullDelay);
  // With cullAbove 50, cullMaxPerPass 5 and 57 instances, at least seven of them waiting, the
  // first pass leaves 52 and the second 50; the routine ends after one more delay.
  while (totalCount() > cullAbove) {
    for (int i = 0; i < cullMaxPerPass; ++i) {
      if (totalCount() <= cullAbove) break;
      if (despawned_.empty()) {
        LogStep(fmt::format(": CULLING waiting for despawn. Checking again in {0}sec", cullDelay));
        // Leaves only this pass: instances in use are never culled, so the routine waits for some
        // to come back.
        break;
      }
      Handle<Transform> inst = despawned_.pop_front();
      // An instance already destroyed elsewhere just loses its entry.
      if (inst) Destroy(inst->gameObject());
      LogStep(fmt::format(": CULLING to {0} instances. Now at {1}.", cullAbove, totalCount()));
    }
    co_await WaitForSeconds(cullDelay);
  }
  LogStep(": CULLING FINISHED! Stopping");
  cullingActive = false;
}

void PrefabPool::PreloadInstances() {
  SpawnPool& owner = Owner();
  if (!prefab) {
    Log::Error(Prefix() + ": Prefab cannot be null.");
    return;
  }
  if (limitInstances && limitAmount < preloadAmount) {
    Log::Warning(Prefix() +
                 ": You turned ON 'Limit Instances' and entered a 'Limit Amount' greater than the 'Preload Amount'! "
                 "Setting preload amount to limit amount.");
    // Overwrites the setting itself, and comes before the checks below so that they compare
    // against the reduced amount.
    preloadAmount = limitAmount;
  }
  if (cullDespawned && cullAbove < preloadAmount) {
    Log::Warning(Prefix() +
                 ": You turned ON Culling and entered a 'Cull Above' threshold greater than the 'Preload Amount'! "
                 "This will cause the culling feature to trigger immediatly, which is wrong conceptually. Only use "
                 "culling for extreme situations. See the docs.");
  }
  if (preloadTime) {
    if (preloadAmount < preloadFrames) {
      Log::Warning(Prefix() +
                   ": Preloading over-time is on but the frame duration is greater than the number of instances to "
                   "preload. The minimum spawned per frame is 1, so the maximum time is the same as the number of "
                   "instances. Changing the preloadFrames value...");
      preloadFrames = preloadAmount;
    }
    owner.StartRoutine(PreloadOverTime());
    return;
  }
  SilentScope silent(forceLoggingSilent);
  // SpawnNew lists each instance as spawned, so it is despawned at once to wait. The false flag
  // means no OnDespawned, and a hidden instance for the five-reel copy too.
  while (totalCount() < preloadAmount) {
    Transform* inst = SpawnNew();
    // Null means the limit is reached or the prefab is gone; without the break the count would
    // never rise and the loop would not end.
    if (!inst) break;
    Despawn(inst, Step::Plain, false);
  }
}

Routine PrefabPool::PreloadOverTime() {
  co_await WaitForSeconds(preloadDelay);
  // Counted after the delay, so instances made in the meantime reduce the work.
  const int amount = preloadAmount - totalCount();
  if (amount <= 0) co_return;
  // Fewer than one frame group would divide by zero: one group at least.
  const int frames = std::max(1, preloadFrames);
  // The last group takes the remainder: 10 instances in 3 groups make 3, 3 and 4.
  const int per = amount / frames;
  const int rest = amount % frames;
  // Lives across the waits below, so this pool's other spawns and despawns log no steps either
  // until the routine ends.
  SilentScope silent(forceLoggingSilent);
  const bool fiveReel = Owner().variant().fiveReel;
  for (int group = 0; group < frames; ++group) {
    const int n = per + (group == frames - 1 ? rest : 0);
    for (int i = 0; i < n; ++i) {
      if (Transform* inst = SpawnNew()) {
        if (!fiveReel) {
          Despawn(inst, Step::Plain, false);
        } else if (hasAnimator) {
          // The variant step switches the animator off as well, and keepActive plays no part in
          // it.
          Despawn(inst, Step::Variant, false);
        } else {
          Despawn(inst, Step::Plain, keepActive);
        }
      }
      co_await NextFrame();
    }
    if (totalCount() > preloadAmount) break;
  }
}

void PrefabPool::AddUnpooled(Transform* inst, bool despawn) {
  if (!inst) throw ArgumentNullError("inst");
  GameObject* go = inst->gameObject();
  // Numbered from the count before it is added: an object named Crate joining 4 others becomes
  // Crate005.
  go->set_name(fmt::format("{0}{1:03}", go->name(), totalCount() + 1));
  if (despawn) {
    PondrelUtils::SetActive(go, false);
    // The list does not look for duplicates, so inst must not be in this pool yet. No OnDespawned
    // is sent.
    despawned_.push_back(inst);
  } else {
    spawned_.push_back(inst);
  }
}

bool PrefabPool::Contains(const Transform* inst) const {
  // A lost prefab is only reported; the lists are still searched, so its remaining instances are
  // found.
  if (!prefabGO) {
    SpawnPool* owner = spawnPool.get();
    Log::Error(fmt::format("SpawnPool {0}: PrefabPool.prefabGO is null", owner ? owner->poolName : std::string()));
  }
  return spawned_.contains(inst) || despawned_.contains(inst);
}

void PrefabPool::SelfDestruct() {
  prefab = nullptr;
  prefabGO = nullptr;
  // From here on, spawning and despawning through this pool throw, because Owner finds no pool.
  spawnPool = nullptr;
  auto destroy = [](const Handle<Transform>& h) {
    // Instances destroyed elsewhere leave null handles, which are passed over.
    if (h) Destroy(h->gameObject());
  };
  despawned_.for_each(destroy);
  spawned_.for_each(destroy);
  despawned_.clear();
  spawned_.clear();
}

void PrefabPool::SetRecursively(Transform* t, int layer) {
  if (!t) return;
  t->gameObject()->set_layer(layer);
  // Goes down the whole subtree, so nested children get the layer too.
  for (Transform* child : t->children()) SetRecursively(child, layer);
}

}  // namespace hestrel::pools
