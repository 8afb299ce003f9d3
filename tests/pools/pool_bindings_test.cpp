/*
 * Drives the pool bindings from Lua, so that calls, properties, overloads and errors are checked
 * as a script meets them. The shared Lua function body(tag) takes one module through creating,
 * spawning, limiting, despawning, failing and destroying; the globals MOD, SPAWN and DESPAWN
 * choose the module and its method names. It runs directly, inside a coroutine and inside a
 * frame-driven routine, and notes each completed run in the global done. Two further tests cover
 * timed despawns with failing callbacks, and a prefab pool that a script holds on to after its
 * SpawnPool is gone.
 */
#include "pools/spawn_pool_bindings.h"
#include "pools_fixture.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "support/script_test.h"

namespace hestrel::pools::test {
namespace {

// Adds nothing to Behaviour; it exists to give ScriptRoutines a component to run on.
class RoutineHost : public Behaviour {};

class PoolBindingsTest : public hestrel::test::ScriptTest<PoolTest> {
 protected:
  // The order matters: the registry is filled before BindScript, and the check helper is loaded
  // before any body runs, since body calls it throughout. Coin is made here because the Lua code
  // finds its template by that name.
  void SetUp() override {
    script::RegisterEngineBindings(registry_);
    RegisterPoolBindings(registry_);
    BindScript();
    host_ = GameObject::Create("Host")->AddComponent<RoutineHost>();
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, host_);
    ASSERT_EQ(Run(hestrel::test::kLuaCheck), "");
    ASSERT_EQ(Run(kBody), "");
    Template("Coin");
  }
  // The routines were built on *state_, so they go before the base class tears the script side
  // down.
  void TearDown() override {
    routines_.reset();
    ScriptTest::TearDown();
  }

  // One script author's round through a module's pools, run as `body(tag)`.
  static constexpr const char* kBody = R"lua(
    function body(tag)
      local Pools = _G[MOD .. 'Pondrel'].Pools
      local name = 'Lua' .. tag
      local pool = Pools:Create(name)
      check(true, Pools:ContainsKey(name))
      check(pool, Pools:get_Item(name))
      check(pool, Pools:TryGetValue(name))
      check(nil, Pools:TryGetValue('Nope'))
      check(name, pool.poolName)
      local tmpl = Engine.GameObject.Find('Coin').transform

      local opt = PrefabPool.New(tmpl)
      opt.preloadAmount = 2
      opt.limitInstances = true
      opt.limitAmount = 3
      pool:AddPrefabPoolOption(opt)
      pool:CreatePrefabPool(opt)
      check(2, opt.totalCount)
      check(2, #opt.despawned)
      check(opt, pool:GetPrefabPool(tmpl))
      check(1, #pool.perPrefabPoolOptions)

      local a = pool:Spawn(tmpl)
      check(true, pool:IsSpawned(a))
      check(tmpl, pool:GetPrefab(a))
      check(a, pool:get_Item(0))
      local b = pool[SPAWN](pool, tmpl, nil)
      local c = pool:Spawn('Coin', pool.group)
      check(3, pool.Count)
      check(nil, pool:Spawn(tmpl))
      check('Coin(Clone), Coin(Clone), Coin(Clone)', pool:ToString())

      pool:Despawn(a)
      check(false, pool:IsSpawned(a))
      if MOD == 'BPL_' then
        pool:DespawnAnimatorObject(b, pool.group)
        pool:Despawn(c, true)
        check(true, c.gameObject.activeSelf)
      else
        pool[DESPAWN](pool, b)
        pool:Despawn(c, pool.group)
        local ok, err = pcall(pool.Despawn, pool, c, nil)
        check(false, ok)
        assert(err:find('Value cannot be null. Parameter name: parent', 1, true), err)
      end
      check(0, pool.Count)

      local ok, err = pcall(pool.Spawn, pool, 'Gem')
      check(false, ok)
      assert(err:find("A Prefab with the name 'Gem' not found. \nPrefabs=[Coin]", 1, true), err)
      ok, err = pcall(pool.Add, pool, a)
      assert(err:find('Use SpawnPool.Spawn() to properly add items to the pool.', 1, true), err)
      ok, err = pcall(pool.get_Item, pool, 5)
      assert(err:find('Index was out of range', 1, true), err)
      ok, err = pcall(Pools.get_Item, Pools, 'Nope')
      assert(err:find("A Pool with the name 'Nope' not found.", 1, true), err)
      ok, err = pcall(Pools.Clear, Pools)
      assert(err:find('Use Pondrel.Pools.DestroyAll() instead.', 1, true), err)

      local seen = {}
      local function created(p) seen[#seen + 1] = p.poolName end
      Pools:AddOnCreatedDelegate('Late' .. tag, created)
      local late = Pools:Create('Late' .. tag)
      check('Late' .. tag, seen[1])
      Pools:RemoveOnCreatedDelegate('Late' .. tag, created)
      ok, err = pcall(Pools.RemoveOnCreatedDelegate, Pools, 'Late' .. tag, created)
      assert(err:find("No OnCreatedDelegates found for pool name 'Late" .. tag .. "'.", 1, true), err)

      pool:ClearPool()
      check(0, pool.Count)
      check(true, Pools:ContainsKey(name))
      check(true, Pools:Destroy(name))
      check(true, Pools:Destroy('Late' .. tag))
      check(false, Pools:Destroy('Nope'))
      done[#done + 1] = tag
    end
  )lua";

  script::ScriptRoutines* routines() { return routines_.get(); }

 private:
  RoutineHost* host_ = nullptr;
  std::unique_ptr<script::ScriptRoutines> routines_;
};

TEST_F(PoolBindingsTest, EveryModuleFromTheMainChunkACoroutineAndARoutine) {
  struct Module {
    const char* prefix;
    const char* spawn;
    const char* despawn;
  };
  const Module modules[] = {
      {"BY_", "SpawnFish", "DespawnFish"},
      {"DDS_", "SpawnMonster", "DespawnMonster"},
      {"DGS_", "SpawnMonster", "DespawnMonster"},
      {"BPL_", "SpawnAnimatorObject", "DespawnAnimatorObject"},
  };
  for (const Module& m : modules) {
    // Resets done for each module, so the final comparison sees this module's three runs and no
    // earlier ones. body builds the registry's global name from MOD, so 'BY_' leads to BY_Pondrel.
    ASSERT_EQ(Run(std::string("done = {} MOD = '") + m.prefix + "' SPAWN = '" + m.spawn + "' DESPAWN = '" +
                  m.despawn + "'"),
              "");
    EXPECT_EQ(Run("body('Main')"), "") << m.prefix;
    // coroutine.resume returns false and a message where a direct call would raise; the assert
    // turns that back into an error that Run can report.
    EXPECT_EQ(Run("local co = coroutine.create(body) local ok, err = coroutine.resume(co, 'Co') assert(ok, err)"), "")
        << m.prefix;
    // YieldFrame puts body off until the frames below, so an empty result here says only that the
    // routine started. Whether it succeeded shows in done and in the log.
    EXPECT_EQ(Run("StartRoutine(function() YieldFrame() body('Routine') end)"), "") << m.prefix;
    frames.Frames(2);
    // body appends its tag as its last step, so a run that stopped halfway would be missing here.
    EXPECT_EQ(Run("check('Main Co Routine', table.concat(done, ' '))"), "") << m.prefix;
    EXPECT_EQ(log.Count(LogLevel::Error, "stack traceback"), 0) << m.prefix << ": the routine ran clean";
    frames.Frame();  // the destroyed pools leave
  }
  // Each run destroys both pools it made, LuaMain and LateMain for the tag Main, so no module may
  // have a pool left.
  EXPECT_EQ(BY_Pondrel::Pools.Count() + DDS_Pondrel::Pools.Count() + DGS_Pondrel::Pools.Count() +
                BPL_Pondrel::Pools.Count(),
            0);
}

TEST_F(PoolBindingsTest, TimedDespawnsAndTheCallbackRunOnTheFramePump) {
  // At 0.1 per frame the 0.25 delay is still open after two frames (0.2) and has passed after four
  // (0.4). inst and timed are Lua globals so that the later chunks can reach them.
  frames.set_step(0.1);
  ASSERT_EQ(Run(R"lua(
    local pool = DGS_Pondrel.Pools:Create('Timed')
    local tmpl = Engine.GameObject.Find('Coin').transform
    inst = pool:Spawn(tmpl)
    pool:Despawn(inst, 0.25)
    timed = pool
  )lua"),
            "");
  frames.Frames(2);
  EXPECT_EQ(Run("check(true, timed:IsSpawned(inst))"), "");
  frames.Frames(2);
  EXPECT_EQ(Run("check(false, timed:IsSpawned(inst))"), "");
  // A failing callback is logged and the pool is made all the same.
  EXPECT_EQ(Run(R"lua(
    DGS_Pondrel.Pools:AddOnCreatedDelegate('Broken', function() error('callback broke') end)
    check('Broken', DGS_Pondrel.Pools:Create('Broken').poolName)
  )lua"),
            "");
  // The callback's error must end up in the log and not come out of Create, or the chunk above
  // would have failed.
  EXPECT_TRUE(log.HasError("callback broke"));
  EXPECT_TRUE(DGS_Pondrel::Pools.ContainsKey("Broken"));
}

// The global kept holds the prefab pool past ClearPool. It must then report no instances and
// answer SpawnInstance with a script error, as it has no SpawnPool left to work with.
TEST_F(PoolBindingsTest, APrefabPoolOutlivesItsSpawnPool) {
  EXPECT_EQ(Run(R"lua(
    local pool = BY_Pondrel.Pools:Create('Short')
    local tmpl = Engine.GameObject.Find('Coin').transform
    pool:Spawn(tmpl)
    kept = pool:GetPrefabPool(tmpl)
    pool:ClearPool()
    check(0, kept.totalCount)
    local ok, err = pcall(kept.SpawnInstance, kept)
    check(false, ok)
    assert(err:find('belongs to no SpawnPool', 1, true), err)
  )lua"),
            "");
}

}  // namespace
}  // namespace hestrel::pools::test
