/*
 * Hands out reusable instances of scene templates and takes them back, delegating the work for one
 * template to its PrefabPool. Awake names the pool, registers and preloads the editor's options,
 * then enters the pool in the module's registry; OnDestroy undoes this. The spawn forms that take
 * a template, name, sound or emitter all end in SpawnCore, and the despawn forms in DespawnWith,
 * which finds the template pool holding the instance. An instance that is out is listed twice, in
 * its PrefabPool and in this pool's spawned_, and the two lists have to change together. Timed and
 * listening despawns run as routines on this component.
 */
#include "pools/spawn_pool.h"

#include <algorithm>
#include <stdexcept>

#include "pools/errors.h"
#include "pools/pondrel_utils.h"
#include "runtime/core/world.h"
#include "runtime/media/audio_source.h"
#include "runtime/media/particle_system.h"

namespace hestrel::pools {

namespace {

// Cuts every occurrence of `part` found from left to right. The search resumes at the cut, so a
// match formed across it stays: removing "Pool" from "PoPoolol" leaves "Pool". `part` must not be
// empty, or the loop would never end.
void EraseAll(std::string& s, std::string_view part) {
  for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at)) s.erase(at, part.size());
}

}  // namespace

SpawnPool::SpawnPool(const PoolVariant& variant) : variant_(&variant) {}

// Copies settings only. Each option is cloned because a PrefabPool holds its owner and its
// instances, so two spawn pools must not share one. Registered template pools, instances, group
// and registry flags start out empty in the copy; null options are dropped.
SpawnPool::SpawnPool(const SpawnPool& other)
    : Behaviour(other),
      poolName(other.poolName),
      matchPoolScale(other.matchPoolScale),
      matchPoolLayer(other.matchPoolLayer),
      dontReparent(other.dontReparent),
      dontDestroyOnLoad(other.dontDestroyOnLoad),
      logMessages(other.logMessages),
      maxParticleDespawnTime(other.maxParticleDespawnTime),
      variant_(other.variant_) {
  for (const auto& option : other.perPrefabPoolOptions)
    if (option) perPrefabPoolOptions.push_back(option->CopySettings());
}

SpawnPool::~SpawnPool() = default;

void SpawnPool::LogStep(const std::string& text) const {
  if (logMessages) Log::Info(text);
}

void SpawnPool::Awake() {
  if (dontDestroyOnLoad) DontDestroyOnLoad(gameObject());
  // Set before the options are handled, because group() is null until then and CreatePrefabPool
  // preloads at once.
  group_ = transform();
  // An object called "EnemyPool(Clone)" gives the pool name "Enemy". A name set in the editor is
  // taken as it is.
  if (poolName.empty()) {
    poolName = gameObject()->name();
    EraseAll(poolName, "Pool");
    EraseAll(poolName, "(Clone)");
  }
  LogStep(fmt::format("SpawnPool {0}: Initializing..", poolName));
  for (const auto& option : perPrefabPoolOptions) {
    if (!option || !option->prefab) {
      Log::Warning(fmt::format(
          "Initialization Warning: Pool '{0}' contains a PrefabPool with no prefab reference. Skipping.", poolName));
      continue;
    }
    // Completion comes first, since CreatePrefabPool reads the option's template fields and starts
    // preloading.
    option->CompleteOption();
    CreatePrefabPool(option);
  }
  // Last, so that the name is settled and the options are registered before the pool can be found
  // through the registry.
  Register();
}

// The pool leaves the registry before its instances are destroyed, so a lookup by name cannot
// return a half-emptied pool.
void SpawnPool::OnDestroy() {
  LogStep(fmt::format("SpawnPool {0}: Destroying...", poolName));
  Unregister();
  Teardown();
}

// Routines stop first, so no pending timer or listener resumes on instances that are being
// destroyed. Dropping the template pools also drops their settings: a template spawned after
// ClearPool gets a new PrefabPool with default settings, as the editor options are read only in
// Awake.
void SpawnPool::Teardown() {
  StopAllRoutines();
  spawned_.clear();
  for (const auto& pool : prefab_pools_) pool->SelfDestruct();
  prefab_pools_.clear();
  prefabs_._Clear();
}

void SpawnPool::ClearPool() { Teardown(); }

PrefabPool* SpawnPool::FindPool(const GameObject* prefab) const {
  // Without this test a null argument would match a template pool whose own prefabGO is empty.
  if (!prefab) return nullptr;
  for (const auto& pool : prefab_pools_)
    if (pool->prefabGO.get() == prefab) return pool.get();
  return nullptr;
}

void SpawnPool::CreatePrefabPool(const std::shared_ptr<PrefabPool>& pool) {
  if (!pool) throw ArgumentNullError("prefabPool");
  if (FindPool(pool->prefabGO.get())) return;  // that template has its pool: neither registered nor preloaded
  // The name is stored now because later messages and prefabPools() use it even when the template
  // no longer exists.
  if (pool->prefab_name_.empty() && pool->prefab) pool->prefab_name_ = InstanceName(pool->prefab.get());
  pool->spawnPool = this;
  prefab_pools_.push_back(pool);
  // Two templates with the same name each keep their own PrefabPool; only the lookup by name is
  // taken over by the later one.
  if (pool->prefab) prefabs_._Add(pool->prefab_name_, pool->prefab.get());
  if (logMessages || pool->logMessages())
    Log::Info(fmt::format("SpawnPool {0}: Preloading {1} {2}", poolName, pool->preloadAmount, pool->prefab_name_));
  pool->PreloadInstances();
}

std::vector<std::pair<std::string, PrefabPool*>> SpawnPool::prefabPools() const {
  std::vector<std::pair<std::string, PrefabPool*>> out;
  for (const auto& pool : prefab_pools_) {
    // For a repeated name the entry keeps its first position but points to the pool registered
    // last, which agrees with the name lookup in prefabs_. The pointers are not owning and end
    // with Teardown.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == pool->prefab_name_; });
    if (same != out.end()) {
      same->second = pool.get();
    } else {
      out.emplace_back(pool->prefab_name_, pool.get());
    }
  }
  return out;
}

// ---- spawning ---------------------------------------------------------------

Transform* SpawnPool::SpawnCore(Transform* prefab, Step step) {
  if (!prefab) {
    Log::Error(fmt::format("SpawnPool {0}: no template to spawn (null, destroyed or unloaded); nothing spawned", poolName));
    return nullptr;
  }
  Transform* inst = nullptr;
  // Template pools are matched by the template's game object, not by name, so templates with equal
  // names stay apart.
  if (PrefabPool* pool = FindPool(prefab->gameObject())) {
    inst = step == Step::Variant ? pool->SpawnVariantInstance() : pool->SpawnInstance();
    // A refusal at the template's limit leaves spawned_ unchanged and sends no message.
    if (!inst) return nullptr;
    if (!dontReparent && inst->parent() != group()) inst->SetParent(group(), true);
  } else {
    // The first spawn of an unregistered template creates its pool with the default settings: one
    // preloaded instance and no limit. Going through CreatePrefabPool also makes the template
    // reachable by name from then on.
    auto fresh = std::make_shared<PrefabPool>(prefab);
    CreatePrefabPool(fresh);
    inst = fresh->SpawnInstance();
    if (!inst) return nullptr;
    inst->SetParent(group(), true);
  }
  // Recorded before the broadcast, so an OnSpawned handler already sees the instance as spawned.
  // If a handler despawns it, the entry is there to be removed; recording it afterwards would
  // leave a stale one.
  spawned_.push_back(inst);
  inst->gameObject()->BroadcastMessage("OnSpawned", std::any(this), SendMessageOptions::DontRequireReceiver);
  return inst;
}

Transform* SpawnPool::Spawn(Transform* prefab, const Vector3&, const Quaternion&) {
  return SpawnCore(prefab, Step::Plain);
}
Transform* SpawnPool::Spawn(Transform* prefab) { return SpawnCore(prefab, Step::Plain); }

// Runs after SpawnCore, so OnSpawned handlers have run before the move to `parent`. A null parent
// leaves the instance where SpawnCore put it.
void SpawnPool::PlaceUnder(Transform* inst, Transform* parent) {
  if (parent) inst->SetParent(parent, true);
}

Transform* SpawnPool::Spawn(Transform* prefab, Transform* parent) {
  Transform* inst = SpawnCore(prefab, Step::Plain);
  if (inst) PlaceUnder(inst, parent);
  return inst;
}

Transform* SpawnPool::Spawn(Transform* prefab, const Vector3&, const Quaternion&, Transform* parent) {
  return Spawn(prefab, parent);
}

namespace {

// The template of a name form; KeyNotFoundError for an unknown name.
Transform* Named(const PrefabsDict& prefabs, std::string_view name) { return prefabs[name]; }

}  // namespace

// An unknown name throws before anything is spawned. A known name whose template is gone passes
// null on, which SpawnCore logs and answers with null.
Transform* SpawnPool::Spawn(std::string_view prefabName) { return Spawn(Named(prefabs_, prefabName)); }
Transform* SpawnPool::Spawn(std::string_view prefabName, Transform* parent) {
  return Spawn(Named(prefabs_, prefabName), parent);
}
Transform* SpawnPool::Spawn(std::string_view prefabName, const Vector3& pos, const Quaternion& rot) {
  return Spawn(Named(prefabs_, prefabName), pos, rot);
}
Transform* SpawnPool::Spawn(std::string_view prefabName, const Vector3& pos, const Quaternion& rot,
                            Transform* parent) {
  return Spawn(Named(prefabs_, prefabName), pos, rot, parent);
}

Transform* SpawnPool::SpawnVariant(Transform* prefab) { return SpawnCore(prefab, Step::Variant); }

Transform* SpawnPool::SpawnVariant(Transform* prefab, Transform* parent) {
  Transform* inst = SpawnCore(prefab, Step::Variant);
  if (inst) PlaceUnder(inst, parent);
  return inst;
}

AudioSource* SpawnPool::Spawn(AudioSource* prefab, const Vector3& pos, const Quaternion& rot, Transform* parent) {
  Transform* inst = Spawn(prefab ? prefab->transform() : nullptr, pos, rot, parent);
  if (!inst) return nullptr;
  auto* source = inst->gameObject()->GetComponent<AudioSource>();
  if (!source) return nullptr;
  // Playback has to start before the listener does, because the listener takes a source that is
  // not playing as finished.
  source->Play();
  StartRoutine(ListenForAudioStop(source));
  return source;
}

AudioSource* SpawnPool::Spawn(AudioSource* prefab, Transform* parent) {
  return Spawn(prefab, Vector3::zero(), Quaternion::identity(), parent);
}

ParticleSystem* SpawnPool::Spawn(ParticleSystem* prefab, const Vector3& pos, const Quaternion& rot,
                                 Transform* parent) {
  Transform* inst = Spawn(prefab ? prefab->transform() : nullptr, pos, rot, parent);
  if (!inst) return nullptr;
  auto* emitter = inst->gameObject()->GetComponent<ParticleSystem>();
  if (!emitter) return nullptr;
  StartRoutine(ListenForEmitDespawn(emitter));
  return emitter;
}

// The source is held by handle and tested after each wait, since it may be destroyed while the
// routine sleeps; in that case nothing is left to despawn.
Routine SpawnPool::ListenForAudioStop(Handle<AudioSource> source) {
  co_await NextFrame();
  while (source && source->isPlaying()) co_await NextFrame();
  if (source) DespawnPlain(source->transform());
}

Routine SpawnPool::ListenForEmitDespawn(Handle<ParticleSystem> emitter) {
  // Waits out the start delay plus a quarter second, so an emitter that has not begun is not taken
  // for a dead one. A delay of 1 puts the first check at 1.25 seconds.
  co_await WaitForSeconds(emitter->startDelay + 0.25f);
  float waited = 0;
  while (emitter) {
    if (!emitter->IsAlive(true)) {
      DespawnPlain(emitter->transform());
      co_return;
    }
    // An inactive emitter was despawned or switched off by other code. Its leftover particles are
    // cleared so they do not show on reuse, and the routine ends without a second despawn.
    if (!PondrelUtils::activeInHierarchy(emitter->gameObject())) {
      emitter->Clear(true);
      co_return;
    }
    waited += Time::deltaTime();
    if (waited > maxParticleDespawnTime)
      Log::Warning(fmt::format("SpawnPool {0}: Timed out while listening for all particles to die. Waited for {1}sec.",
                               poolName, maxParticleDespawnTime));
    co_await NextFrame();
  }
}

// ---- despawning -------------------------------------------------------------

void SpawnPool::Despawn(Transform* inst) {
  // DespawnWith runs this step first and removes the instance from spawned_ afterwards. An
  // instance already waiting, or unknown to this pool, is logged and left alone.
  DespawnWith(inst, [](PrefabPool& pool, Transform* t) { pool.DespawnInstance(t); });
}

void SpawnPool::Despawn(Transform* inst, Transform* parent) {
  if (!parent) throw ArgumentNullError("parent");
  // An inactive parent only skips the move; the despawn still takes place.
  if (inst && PondrelUtils::activeInHierarchy(parent->gameObject())) inst->SetParent(parent, true);
  Despawn(inst);
}

void SpawnPool::DespawnVariant(Transform* inst) {
  DespawnWith(inst, [](PrefabPool& pool, Transform* t) { pool.DespawnVariantInstance(t, true); });
}

void SpawnPool::DespawnVariant(Transform* inst, Transform* parent) {
  if (!parent) throw ArgumentNullError("parent");
  if (inst && PondrelUtils::activeInHierarchy(parent->gameObject())) inst->SetParent(parent, true);
  DespawnVariant(inst);
}

void SpawnPool::DespawnPlain(Transform* inst) { Despawn(inst); }

void SpawnPool::Despawn(Transform* inst, float seconds) {
  StartRoutine(DoDespawnAfterSeconds(inst, seconds, false, nullptr));
}

void SpawnPool::Despawn(Transform* inst, float seconds, Transform* parent) {
  StartRoutine(DoDespawnAfterSeconds(inst, seconds, true, parent));
}

Routine SpawnPool::DoDespawnAfterSeconds(Handle<Transform> inst, float seconds, bool useParent,
                                         Handle<Transform> parent) {
  // Handles are used because the instance or the parent may be destroyed between frames, which
  // would leave raw pointers dangling.
  Handle<GameObject> go = inst ? inst->gameObject() : nullptr;
  // With 0.05 seconds and frames of 0.02 the rest runs 0.03, 0.01, -0.01, so the despawn comes on
  // the third frame. Zero or a negative time skips the loop and waits for no frame.
  while (seconds > 0) {
    co_await NextFrame();
    // An instance deactivated meanwhile has usually been despawned already; going on would report
    // it as despawned twice.
    if (!go || !go->activeInHierarchy()) co_return;
    seconds -= Time::deltaTime();
  }
  if (!inst) co_return;
  // The flag, not the parent pointer, selects the form. An empty parent handle therefore still
  // goes to the parent form, whose default implementation throws ArgumentNullError.
  if (useParent) {
    DespawnPlain(inst.get(), parent.get());
  } else {
    DespawnPlain(inst.get());
  }
}

void SpawnPool::DespawnAll() {
  // Each despawn removes an entry from spawned_, so the loop has to walk a list of its own rather
  // than spawned_ in place.
  for (const Handle<Transform>& inst : spawned_.items()) {
    // An instance destroyed behind the pool's back is reported and passed over, so the remaining
    // ones are still despawned. The message says that a deleted node was met while clearing the
    // pool.
    if (!inst) {
      Log::Error("清空缓存池的时候遇到了已经被删除的节点，检查代码！！！");
      continue;
    }
    DespawnPlain(inst.get());
  }
}

// ---- queries ----------------------------------------------------------------

PrefabPool* SpawnPool::GetPrefabPool(const GameObject* prefab) const {
  for (const auto& pool : prefab_pools_) {
    // Unlike FindPool, this lookup reports template pools whose template is gone, then carries on
    // with the rest.
    if (!pool->prefabGO) {
      Log::Error(fmt::format("SpawnPool {0}: PrefabPool.prefabGO is null", poolName));
      continue;
    }
    if (prefab && pool->prefabGO.get() == prefab) return pool.get();
  }
  return nullptr;
}

PrefabPool* SpawnPool::GetPrefabPool(const Transform* prefab) const {
  return GetPrefabPool(prefab ? prefab->gameObject() : nullptr);
}

Transform* SpawnPool::GetPrefab(const Transform* inst) const {
  // Null has two meanings here: no template pool holds the instance, or the one that does has lost
  // its template.
  for (const auto& pool : prefab_pools_)
    if (pool->Contains(inst)) return pool->prefab.get();
  return nullptr;
}

GameObject* SpawnPool::GetPrefab(const GameObject* inst) const {
  Transform* t = GetPrefab(inst ? inst->transform() : nullptr);
  return t ? t->gameObject() : nullptr;
}

std::string SpawnPool::ToString() const {
  std::string out;
  // Instances "a" and "b" give "a, b"; one that was destroyed while out appears as "null".
  spawned_.for_each([&](const Handle<Transform>& h) {
    if (!out.empty()) out += ", ";
    out += h ? InstanceName(h.get()) : std::string("null");
  });
  return out;
}

void SpawnPool::Add(Transform* inst, std::string_view prefabName, bool despawn, bool parent) {
  if (!inst) throw ArgumentNullError("instance");
  for (const auto& pool : prefab_pools_) {
    if (!pool->prefabGO) {
      Log::Error("Unexpected Error: PrefabPool.prefabGO is null");
      return;
    }
    // Compares the template object's current name, not the name stored at registration, and the
    // first match in registration order wins.
    if (pool->prefabGO->name() != prefabName) continue;
    pool->AddUnpooled(inst, despawn);
    LogStep(fmt::format("SpawnPool {0}: Adding previously unpooled instance {1}", poolName, InstanceName(inst)));
    if (parent) inst->SetParent(group(), true);
    // Only an instance that is out belongs in spawned_; a waiting one is held by its PrefabPool
    // alone. Unlike SpawnCore, this method broadcasts no OnSpawned itself.
    if (!despawn) spawned_.push_back(inst);
    return;
  }
  Log::Error(fmt::format("SpawnPool {0}: PrefabPool {1} not found.", poolName, prefabName));
}

// ---- the read-only list view ------------------------------------------------

Transform* SpawnPool::operator[](int index) {
  if (index < 0 || index >= spawned_.size())
    throw std::out_of_range("Index was out of range. Must be non-negative and less than the size of the collection.");
  return spawned_.at(index).get();
}

void SpawnPool::CopyTo(std::vector<Transform*>& array, int arrayIndex) const {
  // Tested before the cast, since a negative index would turn into a huge unsigned offset.
  if (arrayIndex < 0) throw std::out_of_range("Index was out of range. Must be non-negative.");
  const auto items = spawned_.items();
  const std::size_t at = static_cast<std::size_t>(arrayIndex);
  // The array grows when needed and never shrinks. With 2 elements, index 3 and 2 instances out it
  // becomes 5 long: slot 2 is null, slots 3 and 4 are written.
  if (array.size() < at + items.size()) array.resize(at + items.size());
  for (std::size_t i = 0; i < items.size(); ++i) array[at + i] = items[i].get();
}

// The list view can be read by index, count and copy, while these members always throw. To empty
// the pool use ClearPool, not Clear; to test membership use IsSpawned, not Contains.
void SpawnPool::Set(int, Transform*) { throw NotImplementedError("Read-only."); }
void SpawnPool::Add(Transform*) { throw NotImplementedError("Use SpawnPool.Spawn() to properly add items to the pool."); }
bool SpawnPool::Remove(Transform*) {
  throw NotImplementedError("Use Despawn() to properly manage items that should remain in the pool but be deactivated.");
}
bool SpawnPool::Contains(Transform*) const {
  throw NotImplementedError("Use IsSpawned(Transform instance) instead.");
}
int SpawnPool::IndexOf(Transform*) const { throw NotImplementedError(); }
void SpawnPool::Insert(int, Transform*) { throw NotImplementedError(); }
void SpawnPool::RemoveAt(int) { throw NotImplementedError(); }
void SpawnPool::Clear() { throw NotImplementedError(); }
// Throws, whereas IsReadOnly() returns true; callers wanting the flag need the latter.
bool SpawnPool::IsReadOnlyList() const { throw NotImplementedError(); }

}  // namespace hestrel::pools
