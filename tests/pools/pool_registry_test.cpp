/*
 * Checks the per-module registries, each named Pools, that map a pool's name to the live pool.
 * Pools enter when they wake and leave when they are destroyed, so the tests follow that life
 * cycle: refused duplicates, creation callbacks, lookups, Create, bulk destruction and the calls
 * that a read-only view rejects. The last test covers objects placed in a scene that join a pool
 * by name when they start. An object's "Pool" suffix is dropped from the pool's name, which is why
 * TwinPool is looked up as Twin.
 */
#include "pools/dgs_pre_runtime_pool_item.h"
#include "pools/errors.h"
#include "pools_fixture.h"

namespace hestrel::pools::test {
namespace {

class PoolRegistryTest : public PoolTest {};

TEST_F(PoolRegistryTest, ADuplicateNameIsRefusedAndItsDestructionLeavesTheLivePool) {
  auto& pools = DDS_Pondrel::Pools;
  auto* first = MakePool<DDS_SpawnPool>("TwinPool");
  auto* second = MakePool<DDS_SpawnPool>("TwinPool");
  EXPECT_EQ(log.Count(LogLevel::Error,
                      "A pool with the name 'Twin' already exists. This should only happen if a SpawnPool with this "
                      "name is added to a scene twice."),
            1);
  EXPECT_EQ(pools["Twin"], first);
  // The refused duplicate works unregistered; destroying it must not take
  // the live pool's entry.
  EXPECT_NE(second->Spawn(Template()), nullptr);
  // The duplicate goes first on purpose: both pools are called Twin, so a removal that went by
  // name alone would drop the entry of the first.
  DestroyImmediate(second->gameObject());
  EXPECT_TRUE(log.HasError("Pondrel: Unable to remove 'Twin'. Pool not in Pondrel"));
  ASSERT_TRUE(pools.ContainsKey("Twin"));
  EXPECT_EQ(pools["Twin"], first);
  DestroyImmediate(first->gameObject());
  EXPECT_FALSE(pools.ContainsKey("Twin"));
}

TEST_F(PoolRegistryTest, CallbacksWaitForTheirName) {
  auto& pools = BY_Pondrel::Pools;
  std::vector<std::string> calls;
  // Only the addresses are used, as keys that tell the two callbacks apart on removal; the values
  // don't matter.
  int key_a = 0, key_b = 0;
  pools.AddOnCreatedDelegate("Late", [&](BY_SpawnPool* p) { calls.push_back("a:" + p->poolName); }, &key_a);
  pools.AddOnCreatedDelegate("Late", [&](BY_SpawnPool* p) { calls.push_back("b:" + p->poolName); }, &key_b);
  MakePool<BY_SpawnPool>("OtherPool");
  // A pool called Other has woken, and callbacks registered for Late must not hear of it.
  EXPECT_TRUE(calls.empty());
  auto* late = MakePool<BY_SpawnPool>("LatePool");
  EXPECT_EQ(calls, (std::vector<std::string>{"a:Late", "b:Late"})) << "combined, in order, once";
  // Frees the name Late; otherwise the next LatePool would be refused as a duplicate.
  DestroyImmediate(late->gameObject());
  pools.RemoveOnCreatedDelegate("Late", &key_a);
  calls.clear();
  MakePool<BY_SpawnPool>("LatePool");
  EXPECT_EQ(calls, (std::vector<std::string>{"b:Late"})) << "they stay registered until removed";
  pools.RemoveOnCreatedDelegate("Late", &key_b);
  // Written out as a try block because the message is checked as well as the type. Both keys are
  // gone by now, so the name has no callbacks left to remove from.
  try {
    pools.RemoveOnCreatedDelegate("Late", &key_b);
    FAIL() << "no error";
  } catch (const KeyNotFoundError& e) {
    EXPECT_STREQ(e.what(), "No OnCreatedDelegates found for pool name 'Late'.");
  }
}

TEST_F(PoolRegistryTest, LookUpsAndTheirErrors) {
  auto& pools = DGS_Pondrel::Pools;
  auto* a = MakePool<DGS_SpawnPool>("AlphaPool");
  MakePool<DGS_SpawnPool>("BetaPool");
  // The exact count and listing hold only if the registry starts empty, so pools from other tests
  // must not linger in it.
  EXPECT_EQ(pools.Count(), 2);
  EXPECT_EQ(pools.ToString(), "[Alpha, Beta]");
  DGS_SpawnPool* found = nullptr;
  EXPECT_TRUE(pools.TryGetValue("Alpha", found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(pools.TryGetValue("Gamma", found));
  try {
    // Indexing an unknown name throws and lists the known pools; it doesn't insert an entry as
    // std::map would.
    pools["Gamma"];
    FAIL() << "no error";
  } catch (const KeyNotFoundError& e) {
    EXPECT_STREQ(e.what(), "A Pool with the name 'Gamma' not found. \nPools=[Alpha, Beta]");
  }
  EXPECT_FALSE(pools.Destroy("Gamma"));
  EXPECT_TRUE(log.HasError("Pondrel: Unable to destroy 'Gamma'. Not in Pondrel"));
  EXPECT_TRUE(pools.Destroy("Alpha"));
  // Gives the destruction a frame to complete before the entry is expected to be gone.
  frames.Frame();
  EXPECT_FALSE(pools.ContainsKey("Alpha"));
  pools.DestroyAll();
  // The registry is empty at once, before the frame that lets the objects go. When they do go they
  // find no entry, and unlike the duplicate Twin they must not log an error about it.
  EXPECT_EQ(pools.Count(), 0);
  frames.Frame();
  EXPECT_FALSE(log.HasError("Unable to remove")) << "pools let go by DestroyAll leave quietly";
}

TEST_F(PoolRegistryTest, Create) {
  auto& pools = BPL_Pondrel::Pools;
  // Without an owner, Create makes the object itself and adds the suffix: the pool is Reels, its
  // object ReelsPool.
  BPL_SpawnPool* made = pools.Create("Reels");
  EXPECT_EQ(made->gameObject()->name(), "ReelsPool");
  EXPECT_EQ(made->poolName, "Reels");
  EXPECT_EQ(pools["Reels"], made);

  GameObject* owner = GameObject::Create("Scene Root");
  BPL_SpawnPool* named = pools.Create("WheelPool", owner);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(log.Count(LogLevel::Warning,
                        "'WheelPool' has the word 'Pool' in it. This word is reserved for") == 1);
  EXPECT_TRUE(log.Count(LogLevel::Warning, "The pool name has been changed to 'Wheel'") == 1);
  EXPECT_EQ(named->poolName, "WheelPool") << "registered under the unshortened name";
  EXPECT_TRUE(pools.ContainsKey("WheelPool"));
  EXPECT_EQ(owner->name(), "Scene Root") << "the owner's name is put back";

  // A taken name yields null and an error in the log, not an exception.
  EXPECT_EQ(pools.Create("Reels", GameObject::Create("Another")), nullptr);
  EXPECT_TRUE(log.HasError("A pool with the name 'Reels' already exists"));
  // ReelsPool is not a key in the registry, but shortened it becomes Reels, which is taken.
  EXPECT_EQ(pools.Create("ReelsPool", GameObject::Create("Third")), nullptr) << "the check uses the shortened name";
}

TEST_F(PoolRegistryTest, TheReadOnlyView) {
  auto& pools = BY_Pondrel::Pools;
  auto* pool = MakePool<BY_SpawnPool>("ViewPool");
  struct Mutator {
    std::function<void()> call;
    // The text that the error message must begin with; what follows it is left open.
    std::string starts;
  };
  const std::string add = "SpawnPools add themselves to Pondrel.Pools when created, so there is no need to Add() them explicitly.";
  const std::string remove = "SpawnPools can only be destroyed, not removed and kept alive outside of Pondrel.";
  const Mutator mutators[] = {
      {[&] { pools.Add("View", pool); }, add},
      {[&] { pools.Add(BY_SpawnPoolsDict::Entry("View", pool)); }, add},
      {[&] { static_cast<const BY_SpawnPoolsDict&>(pools).Remove(std::string_view("View")); }, remove},
      {[&] { pools.Remove(BY_SpawnPoolsDict::Entry("View", pool)); }, remove},
      {[&] { pools.Contains(BY_SpawnPoolsDict::Entry("View", pool)); },
       "Use Pondrel.Pools.Contains(string poolName) instead."},
      {[&] { pools.Set("View", pool); }, "Cannot set Pondrel.Pools[key] directly."},
      {[&] { pools.Keys(); }, "If you need this, please request it."},
      {[&] { pools.Values(); }, "If you need this, please request it."},
      {[&] { pools.Clear(); }, "Use Pondrel.Pools.DestroyAll() instead."},
      {[&] {
         std::vector<BY_SpawnPoolsDict::Entry> out;
         pools.CopyTo(out, 0);
       },
       "Pondrel.Pools cannot be copied"},
  };
  for (const Mutator& m : mutators) {
    try {
      m.call();
      // ADD_FAILURE lets the loop go on to the remaining calls, where FAIL would end the test at
      // the first one that didn't throw.
      ADD_FAILURE() << m.starts;
    } catch (const NotImplementedError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(m.starts, 0), 0u) << e.what();
    }
  }
  EXPECT_TRUE(pools.IsReadOnly());
  // None of the rejected calls may have touched the entry.
  EXPECT_EQ(pools["View"], pool);
}

TEST_F(PoolRegistryTest, PreRuntimePoolItems) {
  Transform* coin = Template();
  auto* pool = MakePool<DGS_SpawnPool>("ScenePool");
  // Spawning once gives the pool a prefab named Coin, which the items below refer to through
  // prefabName.
  pool->Spawn(coin);
  struct Case {
    const char* name;
    const char* poolName;
    bool despawnOnStart;
    bool doNotReparent;
  };
  const Case cases[] = {
      {"waiting under the pool", "Scene", true, false},
      {"out where it is", "Scene", false, true},
      {"no such pool", "Nowhere", true, false},
  };
  for (const Case& c : cases) {
    // A plain object, not a clone of the template: the item has to bring an object the pool didn't
    // make under its care.
    GameObject* placed = GameObject::Create("Coin");
    auto* item = placed->AddComponent<DGS_PreRuntimePoolItem>();
    item->poolName = c.poolName;
    item->prefabName = "Coin";
    item->despawnOnStart = c.despawnOnStart;
    item->doNotReparent = c.doNotReparent;
    // The item's fields can be set after AddComponent because they are read at Start, which runs
    // in this frame.
    frames.Frame();  // Start
    if (std::string(c.poolName) == "Nowhere") {
      EXPECT_TRUE(log.HasError("PreRuntimePoolItem Error ('Coin'): No pool with the name 'Nowhere' exists! Create one "
                               "using the Pondrel Inspector interface or Pondrel.CreatePool().See the online docs"))
          << c.name;
      // The unchanged name shows that the object was left alone when its pool couldn't be found.
      EXPECT_EQ(placed->name(), "Coin") << c.name;
      continue;
    }
    // despawnOnStart decides both flags: the first row ends hidden and waiting in the pool, the
    // second visible and counted as spawned.
    EXPECT_EQ(placed->activeSelf(), !c.despawnOnStart) << c.name;
    EXPECT_EQ(placed->transform()->parent() == pool->group(), !c.doNotReparent) << c.name;
    EXPECT_EQ(pool->IsSpawned(placed->transform()), !c.despawnOnStart) << c.name;
    // Waiting or out, the object must be tied to a prefab, or the pool couldn't tell which prefab
    // pool it belongs to.
    EXPECT_NE(pool->GetPrefab(placed->transform()), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace hestrel::pools::test
