/*
 * Pins down how the BY_, DDS_, DGS_ and BPL_ pools differ in what they do to an instance on spawn,
 * despawn and preload. Most tests walk a table of cases: each row makes or uses a pool, sends an
 * instance through it and compares active flags, enabled components, parent, position or message
 * counts with the row's expectations. Instances come from the fixture's Template, whose Body and
 * Fx children and named components are what Read looks at. BPL_ gets three tests of its own, for
 * its extra despawn overloads, FIFO recycling and preload options.
 */
#include <fmt/format.h>

#include "pools_fixture.h"

namespace hestrel::pools::test {
namespace {

// What a variant step leaves on an instance.
struct State {
  bool root = false;
  bool body = false;
  bool fx = false;
  bool animator = false;
  bool fishParts = false;  // BY_FishAnimController and BY_FishAction
  bool ddsMonster = false;
  bool dgsMonster = false;
};

// Looks the component up by type name and reads it through Behaviour. The cast result is used
// unchecked, so the type must name a Behaviour that the instance carries, as those added by
// Template do.
bool Enabled(Transform* t, const char* type) {
  return dynamic_cast<Behaviour*>(t->gameObject()->GetComponent(type))->enabled();
}

// Needs children named Body and Fx and an Animator on the root, so it works on clones of Template
// and not on arbitrary objects.
State Read(Transform* t) {
  State s;
  s.root = t->gameObject()->activeSelf();
  s.body = t->Find("Body")->gameObject()->activeSelf();
  s.fx = t->Find("Fx")->gameObject()->activeSelf();
  s.animator = t->gameObject()->GetComponent<Animator>()->enabled();
  // One flag for two components: it is false as soon as either is off, so it can't tell one
  // disabled part from both.
  s.fishParts = Enabled(t, "BY_FishAnimController") && Enabled(t, "BY_FishAction");
  s.ddsMonster = Enabled(t, "DDS_DObjectMonster");
  s.dgsMonster = Enabled(t, "DGS_DObjectMonster");
  return s;
}

// States are compared as text, so a failure prints each field with its name and State needs no
// equality operator.
std::string Show(const State& s) {
  return fmt::format("root {} body {} fx {} animator {} fish {} dds {} dgs {}", s.root, s.body, s.fx, s.animator,
                     s.fishParts, s.ddsMonster, s.dgsMonster);
}

class ModuleVariantsTest : public PoolTest {};

TEST_F(ModuleVariantsTest, VariantSpawnAndDespawnStates) {
  struct Case {
    const char* module;
    std::function<SpawnPool*(PoolTest&)> make;
    std::function<Transform*(SpawnPool*, Transform*)> spawn;
    std::function<void(SpawnPool*, Transform*)> despawn;
    // Rows list the flags in State's field order. BY_'s {true, false, true, false, false, true,
    // true} therefore means that the body, the animator and the fish parts are off while root, fx
    // and both monster components stay on. Reordering State's fields would silently change what
    // the rows mean.
    State despawned;
    State respawned;
  };
  // The argument serves only to carry a type: decltype recovers P, and the returned lambda makes a
  // pool of that module under a fresh name.
  auto make = [](auto tag) {
    using P = decltype(tag);
    return [](PoolTest& t) -> SpawnPool* { return t.MakePoolFor<P>(); };
  };
  // The static_casts in a row are valid only because the same row's make builds exactly that pool
  // type; keep the two in step when adding a module.
  const Case cases[] = {
      {"BY_", make(BY_SpawnPool{}),
       [](SpawnPool* p, Transform* t) { return static_cast<BY_SpawnPool*>(p)->SpawnFish(t, nullptr); },
       [](SpawnPool* p, Transform* t) { static_cast<BY_SpawnPool*>(p)->DespawnFish(t); },
       {true, false, true, false, false, true, true},
       {true, true, true, true, true, true, true}},
      {"DDS_", make(DDS_SpawnPool{}),
       [](SpawnPool* p, Transform* t) { return static_cast<DDS_SpawnPool*>(p)->SpawnMonster(t, nullptr); },
       [](SpawnPool* p, Transform* t) { static_cast<DDS_SpawnPool*>(p)->DespawnMonster(t); },
       {false, true, true, true, true, false, true},
       {true, true, true, true, true, true, true}},
      {"DGS_", make(DGS_SpawnPool{}),
       [](SpawnPool* p, Transform* t) { return static_cast<DGS_SpawnPool*>(p)->SpawnMonster(t, nullptr); },
       [](SpawnPool* p, Transform* t) { static_cast<DGS_SpawnPool*>(p)->DespawnMonster(t); },
       {false, true, true, true, true, true, true},
       {true, true, true, true, true, true, true}},
      {"BPL_", make(BPL_SpawnPool{}),
       [](SpawnPool* p, Transform* t) { return static_cast<BPL_SpawnPool*>(p)->SpawnAnimatorObject(t, nullptr); },
       [](SpawnPool* p, Transform* t) { static_cast<BPL_SpawnPool*>(p)->DespawnAnimatorObject(t, nullptr); },
       {true, false, false, false, true, true, true},
       {true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // A new template per row, so no row meets components that an earlier one switched off.
    Transform* coin = Template();
    SpawnPool* pool = c.make(*this);
    Transform* inst = c.spawn(pool, coin);
    ASSERT_NE(inst, nullptr) << c.module;
    c.despawn(pool, inst);
    EXPECT_FALSE(pool->IsSpawned(inst)) << c.module;
    EXPECT_EQ(Show(Read(inst)), Show(c.despawned)) << c.module << " despawned";
    // The same instance has to come back. Only then does the respawned state show that the spawn
    // undid the despawn, and not merely that a new clone starts with everything on.
    Transform* again = c.spawn(pool, coin);
    EXPECT_EQ(again, inst) << c.module;
    EXPECT_EQ(Show(Read(again)), Show(c.respawned)) << c.module << " respawned";
    // Two spawns have run by now, yet BPL_ must count one trigger, not two; the other modules must
    // not fire it at all.
    const int replays = again->gameObject()->GetComponent<Animator>()->TriggerCount("Replay");
    EXPECT_EQ(replays, std::string(c.module) == "BPL_" ? 1 : 0) << c.module;
  }
}

TEST_F(ModuleVariantsTest, NewInstancesAndThePlainDespawn) {
  struct Case {
    const char* module;
    std::function<SpawnPool*(PoolTest&)> make;
    // Where a newly made instance is expected to stand after a Spawn that names no position.
    Vector3 park;
    // Whether DespawnAll is expected to reach the instance as an OnDespawned message.
    bool message;
  };
  const Case cases[] = {
      {"BY_", [](PoolTest& t) -> SpawnPool* { return t.MakePoolFor<BY_SpawnPool>(true); }, Vector3(1000, 0, 0), true},
      {"DDS_", [](PoolTest& t) -> SpawnPool* { return t.MakePoolFor<DDS_SpawnPool>(true); }, Vector3(1000, 0, 0), true},
      {"DGS_", [](PoolTest& t) -> SpawnPool* { return t.MakePoolFor<DGS_SpawnPool>(true); }, Vector3(1000, 0, 0), true},
      {"BPL_", [](PoolTest& t) -> SpawnPool* { return t.MakePoolFor<BPL_SpawnPool>(true); }, Vector3(10000, 0, 0),
       false},
  };
  for (const Case& c : cases) {
    Transform* coin = Template();
    SpawnPool* pool = c.make(*this);
    pool->Spawn(coin);  // the template pool now exists: the next instance is made by it
    // The first instance is still out, so there is none to reuse and this one has to be newly
    // made.
    Transform* inst = pool->Spawn(coin);
    EXPECT_EQ(inst->position(), c.park) << c.module;
    // Every row sets dontReparent, so a parent equal to the pool's group means that the option was
    // not followed.
    EXPECT_EQ(inst->parent() == pool->group(), std::string(c.module) == "BPL_")
        << c.module << ": dontReparent holds except in the five-reel copy";
    pool->DespawnAll();
    // The counter sits on the Body child, so a count of 1 also shows that the message travels
    // below the root.
    EXPECT_EQ(Messages(inst)->despawned, c.message ? 1 : 0) << c.module;
    EXPECT_FALSE(inst->gameObject()->activeSelf()) << c.module << ": DespawnAll hides";
  }
}

TEST_F(ModuleVariantsTest, TheFiveReelDespawns) {
  Transform* coin = Template();
  auto* pool = MakePool<BPL_SpawnPool>("ReelPool");
  GameObject* tray = GameObject::Create("Tray");
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);
  struct Case {
    const char* name;
    std::function<void(Transform*)> despawn;
    bool active;
    Transform* parent;  // null: stays where it was
  };
  const Case cases[] = {
      {"keepActive", [&](Transform* t) { pool->Despawn(t, true); }, true, nullptr},
      {"plain", [&](Transform* t) { pool->Despawn(t); }, false, nullptr},
      {"an active parent takes and hides it", [&](Transform* t) { pool->Despawn(t, tray->transform()); }, false,
       tray->transform()},
      {"an inactive parent leaves it active", [&](Transform* t) { pool->Despawn(t, hidden->transform()); }, true,
       nullptr},
      {"no parent leaves it active", [&](Transform* t) { pool->Despawn(t, static_cast<Transform*>(nullptr)); }, true,
       nullptr},
  };
  for (const Case& c : cases) {
    Transform* inst = pool->Spawn(coin);
    // Read after Spawn and before the despawn, since an earlier row may have moved a recycled
    // instance, for example under Tray.
    Transform* before = inst->parent();
    c.despawn(inst);
    EXPECT_FALSE(pool->IsSpawned(inst)) << c.name;
    EXPECT_EQ(inst->gameObject()->activeSelf(), c.active) << c.name;
    EXPECT_EQ(inst->parent(), c.parent ? c.parent : before) << c.name;
    // The row's name decides whether the position is checked: the last three contain "parent", the
    // first two don't. Renaming a row can switch this check on or off.
    if (std::string(c.name).find("parent") != std::string::npos) {
      EXPECT_EQ(inst->localPosition(), Vector3(10000, 0, 0)) << c.name;
    }
    EXPECT_EQ(Messages(inst)->despawned, 0) << c.name << ": the five-reel copy sends no OnDespawned";
  }
  // The animator despawn with an active parent parks it there.
  Transform* inst = pool->SpawnAnimatorObject(coin, nullptr);
  // Unlike Despawn with the same active parent, this leaves the root active and hides only the
  // body.
  pool->DespawnAnimatorObject(inst, tray->transform());
  EXPECT_EQ(inst->parent(), tray->transform());
  EXPECT_EQ(inst->localPosition(), Vector3(10000, 0, 0));
  EXPECT_TRUE(inst->gameObject()->activeSelf());
  EXPECT_FALSE(inst->Find("Body")->gameObject()->activeSelf());
}

TEST_F(ModuleVariantsTest, TheFiveReelParentRuleAndFifo) {
  Transform* coin = Template();
  auto* pool = MakePool<BPL_SpawnPool>("RulePool", [&](BPL_SpawnPool& p) {
    p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) {
      o.preloadAmount = 0;
      o.limitInstances = true;
      // With room for one instance and the first still out, the second spawn can succeed only by
      // taking the first back.
      o.limitAmount = 1;
      o.limitFIFO = true;
    }));
  });
  Transform* first = pool->SpawnAnimatorObject(coin, nullptr);
  Transform* again = pool->SpawnAnimatorObject(coin, nullptr);
  EXPECT_EQ(again, first) << "FIFO recycles through the animator despawn";
  EXPECT_EQ(first->gameObject()->GetComponent<Animator>()->TriggerCount("Replay"), 1);
  EXPECT_TRUE(first->Find("Body")->gameObject()->activeSelf());
}

TEST_F(ModuleVariantsTest, PreloadingFollowsTheFiveReelOptions) {
  Transform* coin = Template();
  auto* pool = MakePool<BPL_SpawnPool>("OptsPool", [&](BPL_SpawnPool& p) {
    for (int i = 0; i < 2; ++i) {
      p.perPrefabPoolOptions.push_back(Option(i ? Template("Gem") : coin, [i](PrefabPool& o) {
        o.preloadAmount = 1;
        o.preloadTime = true;
        o.preloadFrames = 1;
        // Option 0 (Coin) takes the animator path and option 1 (Gem) the keepActive path, so the
        // two pools below can be told apart by index.
        o.hasAnimator = i == 0;
        o.keepActive = i == 1;
      }));
    }
  });
  // The preload is timed, so frames are pumped before the despawned lists are read.
  frames.Frames(2);
  Transform* animated = pool->prefabPoolList()[0]->despawned().at(0).get();
  Transform* kept = pool->prefabPoolList()[1]->despawned().at(0).get();
  EXPECT_TRUE(animated->gameObject()->activeSelf()) << "the animator despawn keeps the root";
  EXPECT_FALSE(animated->Find("Body")->gameObject()->activeSelf());
  EXPECT_TRUE(kept->gameObject()->activeSelf()) << "keepActive";
  EXPECT_TRUE(kept->Find("Body")->gameObject()->activeSelf());
}

}  // namespace
}  // namespace hestrel::pools::test
