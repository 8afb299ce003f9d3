/*
 * Publishes the pools to scripts by filling the type registry with one shared template-pool class
 * and, for each module copy, a pool class and its registry by name. RegisterPool adds what the
 * copies have in common and returns the class builder, so RegisterPoolBindings can go on adding
 * the despawn and variant forms a copy has of its own. RegisterRegistry then exposes that copy's
 * Pools object, which stays the one instance shared by C++ and scripts. Nearly all bindings are
 * thin lambdas that forward to the pool; the exceptions convert handles, look up shared ownership
 * or guard callbacks.
 */
#include "pools/spawn_pool_bindings.h"

#include <memory>
#include <string>
#include <vector>

#include "pools/bpl_spawn_pool.h"
#include "pools/by_spawn_pool.h"
#include "pools/dds_spawn_pool.h"
#include "pools/dgs_pre_runtime_pool_item.h"
#include "pools/dgs_spawn_pool.h"
#include "runtime/core/log.h"
#include "runtime/script/convert.h"
#include "runtime/script/lua.h"
#include "runtime/script/type_registry.h"

namespace hestrel::pools {

namespace {

using script::ScriptFunction;

// Builds a new list on each call, so a script that edits the result leaves the pool's own list as
// it was. The pointers are plain ones and keep nothing alive.
std::vector<Transform*> Items(const std::vector<Handle<Transform>>& handles) {
  std::vector<Transform*> out;
  out.reserve(handles.size());
  // Nothing is filtered out, so positions and count match the pool's list: three handles give
  // three pointers.
  for (const auto& h : handles) out.push_back(h.get());
  return out;
}

// Scripts keep a template pool alive: after its spawn pool lets it go it
// answers with an error instead of dangling.
template <class P>
std::shared_ptr<PrefabPool> Shared(const P& pool, const PrefabPool* found) {
  // The pool's lookups return a plain pointer, which carries no ownership. Matching it by address
  // against the list finds the shared_ptr that already owns the object; wrapping the plain pointer
  // in a new shared_ptr would make a second owner and delete the object twice.
  for (const auto& pp : pool.prefabPoolList())
    if (pp.get() == found) return pp;
  // Reached when the lookup found nothing, so a prefab without a pool comes to the script as null
  // and not as an error.
  return nullptr;
}

// A script function's identity, which tells callbacks apart on removal.
const void* FunctionKey(const ScriptFunction& fn) {
  // The key is the address of the Lua function object, so two ScriptFunction values that refer to
  // the same function give the same key. It is used for comparison alone and is not a reference to
  // the function.
  lua_State* L = fn.state();
  // Without a state there is no stack to push on; an empty function gets the null key.
  if (!L) return nullptr;
  fn.Push(L);
  const void* key = lua_topointer(L, -1);
  // Takes off the value pushed above, so the Lua stack is as high on return as it was on entry.
  // The pointer stays usable as a key after the pop.
  lua_pop(L, 1);
  return key;
}

// The constructors make shared_ptr objects because CreatePrefabPool and AddPrefabPoolOption take
// one: the script and the spawn pool can then hold the same template pool. spawned and despawned
// pass through Items, so each read is a snapshot. _logMessages is the writable field, while
// logMessages is read through the method of that name and cannot be set here.
void RegisterPrefabPool(script::TypeRegistry& reg) {
  using PP = PrefabPool;
  reg.Class<PP>("PrefabPool")
      .Constructor([] { return std::make_shared<PP>(); })
      .Constructor([](Transform* prefab) { return std::make_shared<PP>(prefab); })
      .Field("prefab", &PP::prefab)
      .Field("prefabGO", &PP::prefabGO)
      .Field("preloadAmount", &PP::preloadAmount)
      .Field("hasAnimator", &PP::hasAnimator)
      .Field("keepActive", &PP::keepActive)
      .Field("preloadTime", &PP::preloadTime)
      .Field("preloadFrames", &PP::preloadFrames)
      .Field("preloadDelay", &PP::preloadDelay)
      .Field("limitInstances", &PP::limitInstances)
      .Field("limitAmount", &PP::limitAmount)
      .Field("limitFIFO", &PP::limitFIFO)
      .Field("cullDespawned", &PP::cullDespawned)
      .Field("cullAbove", &PP::cullAbove)
      .Field("cullDelay", &PP::cullDelay)
      .Field("cullMaxPerPass", &PP::cullMaxPerPass)
      .Field("_logMessages", &PP::_logMessages)
      .ReadOnlyField("forceLoggingSilent", &PP::forceLoggingSilent)
      .ReadOnlyField("cullingActive", &PP::cullingActive)
      .Property("logMessages", [](const PP& p) { return p.logMessages(); })
      .Property("totalCount", [](const PP& p) { return p.totalCount(); })
      .Property("spawned", [](const PP& p) { return Items(p.spawned()); })
      .Property("despawned", [](const PP& p) { return Items(p.despawned()); })
      .Method("SpawnInstance", [](PP& p) { return p.SpawnInstance(); })
      .Method("SpawnInstance", [](PP& p, const Vector3& pos, const Quaternion& rot) { return p.SpawnInstance(pos, rot); })
      .Method("SpawnNew", [](PP& p) { return p.SpawnNew(); })
      .Method("SpawnNew", [](PP& p, const Vector3& pos, const Quaternion& rot) { return p.SpawnNew(pos, rot); })
      .Method("DespawnInstance", [](PP& p, Transform* inst) { return p.DespawnInstance(inst); })
      .Method("DespawnInstance", [](PP& p, Transform* inst, bool flag) { return p.DespawnInstance(inst, flag); })
      .Method("PreloadInstances", [](PP& p) { p.PreloadInstances(); })
      .Method("AddUnpooled", [](PP& p, Transform* inst, bool despawn) { p.AddUnpooled(inst, despawn); })
      .Method("Contains", [](const PP& p, Transform* inst) { return p.Contains(inst); })
      .Method("SelfDestruct", [](PP& p) { p.SelfDestruct(); })
      .StaticMethod("SetRecursively", [](Transform* t, int layer) { PP::SetRecursively(t, layer); });
}

// What every copy of the pool shows scripts.
template <class P>
script::ClassBuilder<P> RegisterPool(script::TypeRegistry& reg, const std::string& name) {
  // No Despawn is registered in this function, since the copies differ in its overloads; each
  // caller must add its own set to the returned builder. perPrefabPoolOptions is returned by
  // value, so appending to the list a script reads does not reach the pool, and
  // AddPrefabPoolOption is the way to extend it.
  auto b = reg.Class<P>(name);
  b.template Base<Behaviour>()
      .Field("poolName", &P::poolName)
      .Field("matchPoolScale", &P::matchPoolScale)
      .Field("matchPoolLayer", &P::matchPoolLayer)
      .Field("dontReparent", &P::dontReparent)
      .Field("dontDestroyOnLoad", &P::dontDestroyOnLoad)
      .Field("logMessages", &P::logMessages)
      .Field("maxParticleDespawnTime", &P::maxParticleDespawnTime)
      .Property("group", [](const P& p) { return p.group(); })
      .Property("perPrefabPoolOptions", [](const P& p) { return p.perPrefabPoolOptions; })
      .Property("Count", [](const P& p) { return p.Count(); })
      .Property("IsReadOnly", [](const P& p) { return p.IsReadOnly(); })
      .Method("CreatePrefabPool", [](P& p, std::shared_ptr<PrefabPool> pp) { p.CreatePrefabPool(pp); })
      .Method("AddPrefabPoolOption", [](P& p, std::shared_ptr<PrefabPool> pp) {
        // Refused here, before the list is touched, so a null from a script never becomes an entry
        // in the options.
        if (!pp) throw ArgumentNullError("prefabPool");
        // The parameter is this lambda's own shared_ptr, so moving it into the list saves a count
        // change and leaves the caller's ownership as it was.
        p.perPrefabPoolOptions.push_back(std::move(pp));
      })
      .Method("Spawn", [](P& p, Transform* prefab) { return p.Spawn(prefab); })
      .Method("Spawn", [](P& p, const std::string& name) { return p.Spawn(name); })
      .Method("Spawn", [](P& p, Transform* prefab, Transform* parent) { return p.Spawn(prefab, parent); })
      .Method("Spawn", [](P& p, const std::string& name, Transform* parent) { return p.Spawn(name, parent); })
      .Method("Spawn", [](P& p, Transform* prefab, const Vector3& pos, const Quaternion& rot) {
        return p.Spawn(prefab, pos, rot);
      })
      .Method("Spawn", [](P& p, const std::string& name, const Vector3& pos, const Quaternion& rot) {
        return p.Spawn(name, pos, rot);
      })
      .Method("Spawn", [](P& p, Transform* prefab, const Vector3& pos, const Quaternion& rot, Transform* parent) {
        return p.Spawn(prefab, pos, rot, parent);
      })
      .Method("Spawn", [](P& p, const std::string& name, const Vector3& pos, const Quaternion& rot, Transform* parent) {
        return p.Spawn(name, pos, rot, parent);
      })
      .Method("DespawnAll", [](P& p) { p.DespawnAll(); })
      .Method("ClearPool", [](P& p) { p.ClearPool(); })
      .Method("IsSpawned", [](const P& p, Transform* inst) { return p.IsSpawned(inst); })
      .Method("GetPrefabPool", [](const P& p, Transform* prefab) { return Shared(p, p.GetPrefabPool(prefab)); })
      .Method("GetPrefabPool", [](const P& p, GameObject* prefab) { return Shared(p, p.GetPrefabPool(prefab)); })
      .Method("GetPrefab", [](const P& p, Transform* inst) { return p.GetPrefab(inst); })
      .Method("GetPrefab", [](const P& p, GameObject* inst) { return p.GetPrefab(inst); })
      .Method("Add", [](P& p, Transform* inst, const std::string& prefabName, bool despawn, bool parent) {
        p.Add(inst, prefabName, despawn, parent);
      })
      .Method("Add", [](P& p, Transform* item) { p.Add(item); })
      .Method("get_Item", [](P& p, int index) { return p[index]; })
      .Method("set_Item", [](P& p, int index, Transform* item) { p.Set(index, item); })
      .Method("CopyTo", [](const P& p, std::vector<Transform*> array, int index) {
        // The pool fills the lambda's own vector, which a script could not see otherwise.
        // Returning it hands over the result, so scripts must use the return value and not the
        // array they passed in.
        p.CopyTo(array, index);
        return array;
      })
      .Method("Remove", [](P& p, Transform* item) { return p.Remove(item); })
      .Method("Contains", [](const P& p, Transform* item) { return p.Contains(item); })
      .Method("IndexOf", [](const P& p, Transform* item) { return p.IndexOf(item); })
      .Method("Insert", [](P& p, int index, Transform* item) { p.Insert(index, item); })
      .Method("RemoveAt", [](P& p, int index) { p.RemoveAt(index); })
      .Method("Clear", [](P& p) { p.Clear(); })
      .Method("ToString", [](const P& p) { return p.ToString(); });
  // The caller continues on the same class through this builder, with no second Class call for P.
  return b;
}

// Despawn as the fishing, tap and shooting copies have it.
template <class P>
void RegisterPlainDespawns(script::ClassBuilder<P>& b) {
  // Scripts get no result from these forms. The two-argument overloads differ only in the type of
  // the second argument, a parent or a number of seconds.
  b.Method("Despawn", [](P& p, Transform* inst) { p.Despawn(inst); })
      .Method("Despawn", [](P& p, Transform* inst, Transform* parent) { p.Despawn(inst, parent); })
      .Method("Despawn", [](P& p, Transform* inst, float seconds) { p.Despawn(inst, seconds); })
      .Method("Despawn",
              [](P& p, Transform* inst, float seconds, Transform* parent) { p.Despawn(inst, seconds, parent); });
}

// The tap and shooting copies' variant forms.
template <class P>
void RegisterMonsterForms(script::ClassBuilder<P>& b) {
  // Compiles only for a P that has both SpawnMonster and DespawnMonster. Spawning returns the
  // instance to the script; despawning returns nothing.
  b.Method("SpawnMonster", [](P& p, Transform* prefab, const Vector3& pos, const Quaternion& rot) {
     return p.SpawnMonster(prefab, pos, rot);
   })
      .Method("SpawnMonster", [](P& p, Transform* prefab, Transform* parent) { return p.SpawnMonster(prefab, parent); })
      .Method("DespawnMonster", [](P& p, Transform* inst) { p.DespawnMonster(inst); })
      .Method("DespawnMonster", [](P& p, Transform* inst, Transform* parent) { p.DespawnMonster(inst, parent); });
}

template <class P>
void RegisterRegistry(script::TypeRegistry& reg, const std::string& prefix, SpawnPoolsDict<P>& pools) {
  using D = SpawnPoolsDict<P>;
  // Each P makes SpawnPoolsDict a separate C++ type, so each needs a script class of its own: the
  // prefix "BY_" gives "BY_SpawnPoolsDict". get_Item throws KeyNotFoundError for an unknown name.
  // set_Item, Add, Remove, Clear, Keys, Values and CopyTo are bound to the registry's throwing
  // versions, so a script that calls them gets the explanatory message and not a missing method.
  reg.Class<D>(prefix + "SpawnPoolsDict")
      .Property("Count", [](const D& d) { return d.Count(); })
      .Property("IsReadOnly", [](const D& d) { return d.IsReadOnly(); })
      .Method("ContainsKey", [](const D& d, const std::string& name) { return d.ContainsKey(name); })
      .Method("TryGetValue",
              [](const D& d, const std::string& name) {
                // TryGetValue leaves its out argument alone when the name is unknown, so this
                // starting null is what the script then receives. The bool result is dropped;
                // ContainsKey answers whether the name is there.
                P* out = nullptr;
                d.TryGetValue(name, out);
                return out;
              })
      .Method("get_Item", [](const D& d, const std::string& name) { return d[name]; })
      .Method("set_Item", [](const D& d, const std::string& name, P* pool) { d.Set(name, pool); })
      .Method("ToString", [](const D& d) { return d.ToString(); })
      .Method("Create", [](D& d, const std::string& name) { return d.Create(name); })
      .Method("Create", [](D& d, const std::string& name, GameObject* owner) { return d.Create(name, owner); })
      .Method("Destroy", [](D& d, const std::string& name) { return d.Destroy(name); })
      .Method("DestroyAll", [](D& d) { d.DestroyAll(); })
      .Method("AddOnCreatedDelegate",
              [](D& d, const std::string& name, ScriptFunction fn) {
                // The test has to come before the wrapping: the lambda below makes a non-empty
                // std::function even around an empty script function, so the registry's own check
                // for an empty callback would let it through.
                if (!fn) throw ArgumentNullError("createdDelegate");
                d.AddOnCreatedDelegate(
                    name,
                    [fn](P* pool) {
                      // A failing callback is the script's: the pool's
                      // creation goes on.
                      try {
                        // fn is captured by value because the registry keeps the callback after
                        // this call has returned. It runs inside the registry's Add, once the pool
                        // is already listed, so catching here also lets the remaining callbacks
                        // for that name run.
                        fn.Call(pool);
                      } catch (const std::exception& e) {
                        Log::Error(e.what());
                      }
                    },
                    FunctionKey(fn));
              })
      .Method("RemoveOnCreatedDelegate",
              [](D& d, const std::string& name, ScriptFunction fn) { d.RemoveOnCreatedDelegate(name, FunctionKey(fn)); })
      .Method("Add", [](const D& d, const std::string& name, P* pool) { d.Add(name, pool); })
      .Method("Remove", [](const D& d, const std::string& name) { return d.Remove(std::string_view(name)); })
      .Method("Clear", [](const D& d) { d.Clear(); })
      .Method("Keys", [](const D& d) { return d.Keys(); })
      .Method("Values", [](const D& d) { return d.Values(); })
      .Method("CopyTo", [](const D& d) {
        // The list only satisfies the signature: the registry's CopyTo throws before filling it,
        // so nothing is returned.
        std::vector<typename D::Entry> out;
        d.CopyTo(out, 0);
      });
  // The capture refers to the registry object itself and not to the parameter, so it stays valid
  // after this function returns, as long as the registry lives. Scripts get its address, so
  // changes made from C++ show at once.
  reg.Static(prefix + "Pondrel").StaticProperty("Pools", [&pools] { return &pools; });
}

}  // namespace

void RegisterPoolBindings(script::TypeRegistry& reg) {
  // Registered once and outside RegisterPool, because the four pool classes share this one type.
  RegisterPrefabPool(reg);

  auto by = RegisterPool<BY_SpawnPool>(reg, "BY_SpawnPool");
  // RegisterPool leaves Despawn out, so without this call the class would have no Despawn for
  // scripts.
  RegisterPlainDespawns(by);
  by.Method("SpawnFish", [](BY_SpawnPool& p, Transform* prefab, const Vector3& pos, const Quaternion& rot) {
      return p.SpawnFish(prefab, pos, rot);
    })
      .Method("SpawnFish", [](BY_SpawnPool& p, Transform* prefab, Transform* parent) { return p.SpawnFish(prefab, parent); })
      .Method("DespawnFish", [](BY_SpawnPool& p, Transform* inst) { p.DespawnFish(inst); })
      .Method("DespawnFish", [](BY_SpawnPool& p, Transform* inst, Transform* parent) { p.DespawnFish(inst, parent); });
  // The prefix yields both global names, BY_SpawnPoolsDict and BY_Pondrel. It must go with the
  // matching Pools object, whose type fixes P.
  RegisterRegistry(reg, "BY_", BY_Pondrel::Pools);

  auto dds = RegisterPool<DDS_SpawnPool>(reg, "DDS_SpawnPool");
  RegisterPlainDespawns(dds);
  RegisterMonsterForms(dds);
  RegisterRegistry(reg, "DDS_", DDS_Pondrel::Pools);

  auto dgs = RegisterPool<DGS_SpawnPool>(reg, "DGS_SpawnPool");
  RegisterPlainDespawns(dgs);
  RegisterMonsterForms(dgs);
  RegisterRegistry(reg, "DGS_", DGS_Pondrel::Pools);
  // Only its fields reach scripts; no methods are bound.
  reg.Class<DGS_PreRuntimePoolItem>("DGS_PreRuntimePoolItem")
      .Base<Behaviour>()
      .Field("poolName", &DGS_PreRuntimePoolItem::poolName)
      .Field("prefabName", &DGS_PreRuntimePoolItem::prefabName)
      .Field("despawnOnStart", &DGS_PreRuntimePoolItem::despawnOnStart)
      .Field("doNotReparent", &DGS_PreRuntimePoolItem::doNotReparent);

  using BPL = BPL_SpawnPool;
  // DespawnAnimatorObject is bound only with a parent argument, unlike DespawnFish and
  // DespawnMonster, which also have a form without one.
  auto bpl = RegisterPool<BPL>(reg, "BPL_SpawnPool");
  // Listed in full in place of RegisterPlainDespawns, because this copy also has a form with a
  // keepActive flag. The typed lambda parameters pick the C++ overload: a bool matches keepActive
  // exactly and is not turned into seconds.
  bpl.Method("Despawn", [](BPL& p, Transform* inst) { p.Despawn(inst); })
      .Method("Despawn", [](BPL& p, Transform* inst, bool keepActive) { p.Despawn(inst, keepActive); })
      .Method("Despawn", [](BPL& p, Transform* inst, Transform* parent) { p.Despawn(inst, parent); })
      .Method("Despawn", [](BPL& p, Transform* inst, float seconds) { p.Despawn(inst, seconds); })
      .Method("Despawn", [](BPL& p, Transform* inst, float seconds, Transform* parent) { p.Despawn(inst, seconds, parent); })
      .Method("SpawnAnimatorObject", [](BPL& p, Transform* prefab, const Vector3& pos, const Quaternion& rot) {
        return p.SpawnAnimatorObject(prefab, pos, rot);
      })
      .Method("SpawnAnimatorObject", [](BPL& p, Transform* prefab, Transform* parent) {
        return p.SpawnAnimatorObject(prefab, parent);
      })
      .Method("DespawnAnimatorObject",
              [](BPL& p, Transform* inst, Transform* parent) { p.DespawnAnimatorObject(inst, parent); });
  RegisterRegistry(reg, "BPL_", BPL_Pondrel::Pools);
}

}  // namespace hestrel::pools
