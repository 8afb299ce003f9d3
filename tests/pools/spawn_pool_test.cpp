/*
 * Checks the pool that callers use: spawning by template or name, despawning at once or after a
 * time, clearing, the list view, logging and the audio and particle listeners. A test creates a
 * pool through MakePool, spawns into it, steps `frames` where a timer or listener is involved,
 * then compares the list of instances out, the waiting lists, the messages the instances received
 * and the log. The tests take turns with four pool types, which have registries of their own,
 * keyed by the pool's short name. Misuse of Despawn is logged and changes nothing, while a null
 * parent, an unknown name or a write to the list view raises.
 */
#include "pools/errors.h"
#include "pools_fixture.h"
#include "runtime/media/audio_source.h"
#include "runtime/media/particle_system.h"

namespace hestrel::pools::test {
namespace {

// Adds nothing to PoolTest; it gives these tests a suite name of their own.
class SpawnPoolTest : public PoolTest {};

// The first spawn of a template the pool has not met builds its template pool, which preloads one
// instance, and then hands that instance out. Total 1 shows that no second one is made for the
// request.
TEST_F(SpawnPoolTest, AnUnseenTemplateGetsAPoolWithOnePreloadedInstanceWhichIsReturned) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("CoinPool(Clone)", [](BY_SpawnPool& p) { p.dontReparent = true; });
  EXPECT_EQ(pool->poolName, "Coin") << "\"Pool\" and \"(Clone)\" are taken out of the object's name";

  Transform* inst = pool->Spawn(coin, Vector3(5, 5, 5), Quaternion::identity());
  ASSERT_NE(inst, nullptr);
  PrefabPool* pp = pool->GetPrefabPool(coin);
  ASSERT_NE(pp, nullptr);
  EXPECT_EQ(pp->totalCount(), 1) << "the preloaded instance is the one handed out";
  // dontReparent is set above to show that it has no say on this path.
  EXPECT_EQ(inst->parent(), pool->group()) << "a new template's instance goes under the group whatever dontReparent says";
  EXPECT_EQ(inst->position(), Vector3(1000, 0, 0)) << "the requested position is not applied";
  EXPECT_TRUE(pool->IsSpawned(inst));
  EXPECT_TRUE(inst->gameObject()->activeSelf());
  EXPECT_EQ(inst->gameObject()->name(), "Coin(Clone)");
  EXPECT_EQ(Messages(inst)->spawned, 1) << "OnSpawned reaches the descendants";
  EXPECT_EQ(Messages(inst)->despawned, 0) << "the silent preload sends no OnDespawned";
  EXPECT_EQ(Messages(inst)->from, pool);
  EXPECT_EQ(pool->GetPrefab(inst), coin);
  EXPECT_EQ(pool->prefabs()["Coin"], coin);
  // The pool prints the instances that are out, not its own name.
  EXPECT_EQ(pool->ToString(), "Coin(Clone)");
}

// The position and rotation given to Spawn are not applied to a reused instance either. Left at
// (3, 4, 5) and asked for at (9, 9, 9), it comes back at (3, 4, 5), so callers have to place it
// themselves.
TEST_F(SpawnPoolTest, ARespawnedInstanceKeepsWhereItWasLeft) {
  Transform* coin = Template();
  auto* pool = MakePool<DDS_SpawnPool>("TapPool");
  Transform* a = pool->Spawn(coin);
  a->set_position(Vector3(3, 4, 5));
  pool->Despawn(a);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  Transform* again = pool->Spawn(coin, Vector3(9, 9, 9), Quaternion::identity());
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->position(), Vector3(3, 4, 5));
  EXPECT_TRUE(again->gameObject()->activeSelf());
}

// `from` holds the pool that the message carried, so a script on the instance learns which pool
// put it away.
TEST_F(SpawnPoolTest, DespawnSendsTheMessageBeforeHiding) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("FishPool");
  Transform* a = pool->Spawn(coin);
  pool->Despawn(a);
  EXPECT_EQ(Messages(a)->despawned, 1);
  EXPECT_EQ(Messages(a)->from, pool);
  EXPECT_FALSE(pool->IsSpawned(a));
  EXPECT_EQ(pool->GetPrefabPool(coin)->despawned().size(), 1u);
}

TEST_F(SpawnPoolTest, DespawnErrorsLeaveTheListsAsTheyWere) {
  Transform* coin = Template();
  auto* pool = MakePool<DGS_SpawnPool>("ShotPool");
  Transform* a = pool->Spawn(coin);
  pool->Despawn(a);
  // The second despawn of one instance is reported and otherwise ignored. A second waiting entry
  // would let two spawns hand out the same instance.
  pool->Despawn(a);
  EXPECT_EQ(log.Count(LogLevel::Error,
                      "SpawnPool Shot: Coin(Clone) has already been despawned. You cannot despawn something more than once!"),
            1);
  GameObject* stranger = GameObject::Create("Stranger");
  pool->Despawn(stranger->transform());
  EXPECT_EQ(log.Count(LogLevel::Error, "SpawnPool Shot: Stranger not found in SpawnPool"), 1);
  PrefabPool* pp = pool->GetPrefabPool(coin);
  EXPECT_EQ(pp->spawned().size(), 0u);
  EXPECT_EQ(pp->despawned().size(), 1u);
  EXPECT_EQ(pool->Count(), 0);

  // The same instance offered to a second pool is foreign there.
  auto* other = MakePool<DGS_SpawnPool>("OtherPool");
  // The pool has one instance waiting, so `b` is the same object as `a`, now out again.
  Transform* b = pool->Spawn(coin);
  other->Despawn(b);
  EXPECT_EQ(log.Count(LogLevel::Error, "SpawnPool Other: Coin(Clone) not found in SpawnPool"), 1);
  EXPECT_TRUE(pool->IsSpawned(b));
  // The parent is checked before anything else happens, so the instance is still out after the
  // error.
  EXPECT_THROW(pool->Despawn(b, static_cast<Transform*>(nullptr)), ArgumentNullError);
  EXPECT_TRUE(pool->IsSpawned(b)) << "a null parent changes nothing";
}

TEST_F(SpawnPoolTest, NameFormsAndParentForms) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("BankPool");
  // This spawn registers the name Coin; the name forms below look it up and raise for a name not
  // registered.
  pool->Spawn(coin);
  GameObject* holder = GameObject::Create("Holder");
  holder->transform()->set_position(Vector3(1, 0, 0));
  Transform* inst = pool->Spawn("Coin", holder->transform());
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->parent(), holder->transform());
  // The holder stands at x = 1, and keeping the local position instead would have moved the
  // instance to 1001.
  EXPECT_EQ(inst->position(), Vector3(1000, 0, 0)) << "the world position is kept";
  try {
    pool->Spawn("Gem");
    FAIL() << "an unknown name raises";
  } catch (const KeyNotFoundError& e) {
    // The message lists the registered names, which helps to find a misspelt one.
    EXPECT_STREQ(e.what(), "A Prefab with the name 'Gem' not found. \nPrefabs=[Coin]");
  }
  // Despawn with a parent: under it when it is active, else left where it is.
  pool->Despawn(inst, pool->group());
  EXPECT_EQ(inst->parent(), pool->group());
  // The instance just put away is the one waiting, so it comes back and moves from the group to
  // the holder.
  Transform* again = pool->Spawn("Coin", holder->transform());
  // The instance is now inactive in the hierarchy through its parent, yet the despawn below still
  // moves it out to the new, active parent.
  holder->SetActive(false);
  pool->Despawn(again, GameObject::Create("Elsewhere")->transform());
  EXPECT_EQ(again->parent()->gameObject()->name(), "Elsewhere");
  Transform* third = pool->Spawn("Coin", holder->transform());
  pool->Despawn(third, holder->transform());
  EXPECT_EQ(third->parent(), holder->transform()) << "an inactive parent takes nothing";
}

// At 0.1 s a frame, a 0.5 s timer is still running after 3 frames and over after 6. Zero and
// negative times are checked with no frame stepped, so they have to act inside the call.
TEST_F(SpawnPoolTest, TimedDespawns) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("TimerPool");
  frames.set_step(0.1);
  struct Case {
    const char* name;
    float seconds;
    bool deactivate_midway;
    int frames;
    bool despawned;
  };
  const Case cases[] = {
      {"zero despawns at once", 0, false, 0, true},
      {"negative despawns at once", -1, false, 0, true},
      {"not before its time", 0.5f, false, 3, false},
      {"after its time", 0.5f, false, 6, true},
      {"an instance deactivated meanwhile is never despawned", 0.3f, true, 10, false},
  };
  for (const Case& c : cases) {
    Transform* inst = pool->Spawn(coin);
    pool->Despawn(inst, c.seconds);
    if (c.deactivate_midway) {
      frames.Frame();
      // Switching the instance off drops its timed despawn: the 0.3 s pass several times over in
      // the next ten frames, and it is still listed as out.
      inst->gameObject()->SetActive(false);
    }
    frames.Frames(c.frames);
    EXPECT_EQ(!pool->IsSpawned(inst), c.despawned) << c.name;
    // Puts the instance back for the next case, which would otherwise start with it still out; it
    // is switched on first, since one case left it inactive.
    if (pool->IsSpawned(inst)) {
      inst->gameObject()->SetActive(true);
      pool->Despawn(inst);
    }
  }
  // The parent form reparents when the time is up.
  GameObject* tray = GameObject::Create("Tray");
  Transform* inst = pool->Spawn(coin);
  // The 0.2 s are over by the third frame, and the move to the tray comes with the despawn, not
  // with the call.
  pool->Despawn(inst, 0.2f, tray->transform());
  frames.Frames(3);
  EXPECT_FALSE(pool->IsSpawned(inst));
  EXPECT_EQ(inst->parent(), tray->transform());
}

// Clearing destroys the instances and forgets the templates, but the pool object, its options and
// its place in the registry stay, so callers that look it up by name still find it.
TEST_F(SpawnPoolTest, ClearPoolStopsPendingWorkAndKeepsTheRegistration) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("ClearPool", [&](BY_SpawnPool& p) {
    p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) { o.preloadAmount = 3; }));
  });
  Transform* inst = pool->Spawn(coin);
  pool->Despawn(inst, 0.5f);
  pool->ClearPool();
  EXPECT_EQ(pool->Count(), 0);
  EXPECT_EQ(pool->prefabPoolList().size(), 0u);
  EXPECT_EQ(pool->prefabs().Count(), 0);
  EXPECT_EQ(pool->perPrefabPoolOptions.size(), 1u) << "the editor options stay";
  // A timer left running would reach its destroyed instance within these frames and log an error.
  frames.Frames(30);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << "the timed despawn was stopped";
  BY_SpawnPool* found = nullptr;
  EXPECT_TRUE(BY_Pondrel::Pools.TryGetValue("Clear", found));
  EXPECT_EQ(found, pool);
  // Counts in the scene itself, since the pool's own lists are empty and could hide an instance
  // that was forgotten but not destroyed.
  int coins = 0;
  for (GameObject* go : world.objects())
    if (go && go->name() == "Coin(Clone)") ++coins;
  EXPECT_EQ(coins, 0) << "every instance was destroyed";
  // Usable again.
  EXPECT_NE(pool->Spawn(coin), nullptr);
}

// The middle of three instances is destroyed behind the pool's back, which shows that the sweep
// reports it and still reaches `c` after it.
TEST_F(SpawnPoolTest, DespawnAllSkipsDestroyedEntriesWithOneErrorEach) {
  Transform* coin = Template();
  auto* pool = MakePool<DDS_SpawnPool>("AllPool");
  Transform* a = pool->Spawn(coin);
  Transform* b = pool->Spawn(coin);
  Transform* c = pool->Spawn(coin);
  DestroyImmediate(b->gameObject());
  pool->DespawnAll();
  // The message says that clearing the pool met a node that was already deleted and asks to check
  // the code.
  EXPECT_EQ(log.Count(LogLevel::Error, "清空缓存池的时候遇到了已经被删除的节点，检查代码！！！"), 1);
  EXPECT_FALSE(pool->IsSpawned(a));
  EXPECT_FALSE(pool->IsSpawned(c));
  EXPECT_EQ(pool->Count(), 1) << "the dead entry stays in the list";
}

TEST_F(SpawnPoolTest, ADestroyedTemplateSpawnsNothingAndThePoolGoesOn) {
  Transform* coin = Template();
  Transform* gem = Template("Gem");
  auto* pool = MakePool<BY_SpawnPool>("MixPool");
  // Leaves a Coin instance waiting. The spawn by name below still returns null, so the template is
  // checked before the waiting list is looked at.
  pool->Despawn(pool->Spawn(coin));
  pool->Spawn(gem);
  DestroyImmediate(coin->gameObject());
  EXPECT_EQ(pool->Spawn("Coin"), nullptr) << "the name is known, its template gone";
  EXPECT_TRUE(log.HasError("SpawnPool Mix: no template to spawn (null, destroyed or unloaded); nothing spawned"));
  // The cast picks the template overload; a bare nullptr would fit the audio and particle forms
  // just as well.
  EXPECT_EQ(pool->Spawn(static_cast<Transform*>(nullptr)), nullptr);
  EXPECT_NE(pool->Spawn(gem), nullptr) << "the other templates go on";
}

// Add takes two flags: the first puts the object away at once, the second moves it under the
// pool's group. With both off, it counts as out and stays where it was.
TEST_F(SpawnPoolTest, AddTakesAHandPlacedInstance) {
  Transform* coin = Template();
  auto* pool = MakePool<DGS_SpawnPool>("HandPool");
  pool->Spawn(coin);  // one instance: the next number is 002
  GameObject* placed = GameObject::Create("Coin");
  pool->Add(placed->transform(), "Coin", true, true);
  EXPECT_EQ(placed->name(), "Coin002");
  EXPECT_FALSE(placed->activeSelf());
  EXPECT_EQ(placed->transform()->parent(), pool->group());
  EXPECT_FALSE(pool->IsSpawned(placed->transform()));
  GameObject* out = GameObject::Create("Coin");
  pool->Add(out->transform(), "Coin", false, false);
  EXPECT_TRUE(pool->IsSpawned(out->transform()));
  EXPECT_EQ(out->transform()->parent(), nullptr);
  // The name has no template pool here, and unlike Spawn by name, Add logs this instead of
  // raising.
  pool->Add(GameObject::Create("Gem")->transform(), "Gem", true, true);
  EXPECT_TRUE(log.HasError("SpawnPool Hand: PrefabPool Gem not found."));
}

TEST_F(SpawnPoolTest, TheReadOnlyListView) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("ViewPool");
  Transform* a = pool->Spawn(coin);
  Transform* b = pool->Spawn(coin);
  Transform* c = pool->Spawn(coin);
  // Removing the middle entry closes the gap, so `c` moves from index 2 to 1 and index 2 is out of
  // range.
  pool->Despawn(b);
  EXPECT_EQ(pool->Count(), 2);
  EXPECT_EQ((*pool)[0], a);
  EXPECT_EQ((*pool)[1], c);
  EXPECT_THROW((*pool)[2], std::out_of_range);
  std::vector<Transform*> copy(1, nullptr);
  // Copying starts at index 1 and grows the vector: one null at first, then `a` and `c` behind it,
  // three in all.
  pool->CopyTo(copy, 1);
  EXPECT_EQ(copy, (std::vector<Transform*>{nullptr, a, c}));
  struct Mutator {
    const char* name;
    std::function<void()> call;
    std::string text;
  };
  // Calls with no replacement to point to share this text; the others name the method to use
  // instead.
  const std::string none = "The method or operation is not implemented.";
  const Mutator mutators[] = {
      {"indexer write", [&] { pool->Set(0, a); }, "Read-only."},
      {"Add", [&] { pool->Add(a); }, "Use SpawnPool.Spawn() to properly add items to the pool."},
      {"Remove", [&] { pool->Remove(a); },
       "Use Despawn() to properly manage items that should remain in the pool but be deactivated."},
      {"Contains", [&] { pool->Contains(a); }, "Use IsSpawned(Transform instance) instead."},
      {"IndexOf", [&] { pool->IndexOf(a); }, none},
      {"Insert", [&] { pool->Insert(0, a); }, none},
      {"RemoveAt", [&] { pool->RemoveAt(0); }, none},
      {"Clear", [&] { pool->Clear(); }, none},
  };
  // The failure for a call that does not raise is not fatal, so each entry is tried, and the count
  // afterwards shows that none of them changed the list.
  for (const Mutator& m : mutators) {
    try {
      m.call();
      ADD_FAILURE() << m.name << " did not raise";
    } catch (const NotImplementedError& e) {
      EXPECT_EQ(e.what(), m.text) << m.name;
    }
  }
  EXPECT_EQ(pool->Count(), 2);
}

// The same steps run under a quiet and a loud pool. Step lines need the flag; the error for the
// double despawn must appear in both.
TEST_F(SpawnPoolTest, StepLogsFollowTheFlagsAndErrorsAlwaysShow) {
  Transform* coin = Template();
  for (bool on : {false, true}) {
    log.Clear();
    auto* pool = MakePool<BY_SpawnPool>(on ? "LoudPool" : "QuietPool", [&](BY_SpawnPool& p) {
      p.logMessages = on;
      p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) { o.preloadAmount = 2; }));
    });
    Transform* a = pool->Spawn(coin);
    pool->Despawn(a);
    pool->Despawn(a);
    const std::string name = on ? "Loud" : "Quiet";
    EXPECT_EQ(log.Count(LogLevel::Error, "has already been despawned"), 1) << "errors show whatever the flag";
    if (!on) {
      EXPECT_EQ(StepLines(), 0);
      continue;
    }
    // The spawn is logged as a respawn because the preload left two waiting. The second despawn
    // adds no line here, as it is logged at error level and the filter below takes Info.
    const std::vector<std::string> want = {
        "SpawnPool Loud: Initializing..",
        "SpawnPool Loud: Preloading 2 Coin",
        "SpawnPool Loud (Coin): respawning 'Coin(Clone)'.",
        "SpawnPool Loud (Coin): Despawning 'Coin(Clone)'",
    };
    std::vector<std::string> got;
    for (const auto& l : log.lines())
      if (l.level == LogLevel::Info) got.push_back(l.text);
    EXPECT_EQ(got, want) << "preloading is silent";
    DestroyImmediate(pool->gameObject());
    EXPECT_EQ(log.Count(LogLevel::Info, "SpawnPool Loud: Destroying..."), 1);
  }
  // The template pool's own flag logs its steps under a quiet pool.
  log.Clear();
  auto* pool = MakePool<BY_SpawnPool>("OwnPool", [&](BY_SpawnPool& p) {
    // Switches logging on for this template alone. Its spawn is logged, while start-up lines
    // belong to the pool and stay out.
    p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) { o._logMessages = true; }));
  });
  pool->Spawn(coin);
  EXPECT_EQ(log.Count(LogLevel::Info, "SpawnPool Own (Coin): respawning 'Coin(Clone)'."), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "Initializing"), 0);
}

// Of three options, one has no template and is skipped, the first for Coin counts and the later
// one for Coin is dropped, so 2 instances exist and not 7 or 9.
TEST_F(SpawnPoolTest, EditorOptionsWithoutATemplateAreSkippedWithAWarning) {
  Transform* coin = Template();
  auto* pool = MakePool<BY_SpawnPool>("OptPool", [&](BY_SpawnPool& p) {
    p.perPrefabPoolOptions.push_back(Option(nullptr));
    p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) { o.preloadAmount = 2; }));
    p.perPrefabPoolOptions.push_back(Option(coin, [](PrefabPool& o) { o.preloadAmount = 7; }));
  });
  EXPECT_EQ(log.Count(LogLevel::Warning,
                      "Initialization Warning: Pool 'Opt' contains a PrefabPool with no prefab reference. Skipping."),
            1);
  ASSERT_EQ(pool->prefabPoolList().size(), 1u) << "a second option for one template is neither registered nor preloaded";
  EXPECT_EQ(pool->prefabPoolList()[0]->totalCount(), 2);
}

// Spawning a sound starts it and watches it. At 0.1 s a frame, the 0.25 s clip is still playing
// after two frames and over after four, and the instance goes back without a Despawn call.
TEST_F(SpawnPoolTest, TheAudioListenerDespawnsWhenTheSoundEnds) {
  GameObject* sound = GameObject::Create("Ping");
  auto* source = sound->AddComponent<AudioSource>();
  source->clipLength = 0.25f;
  auto* pool = MakePool<BY_SpawnPool>("SoundPool");
  frames.set_step(0.1);
  // The call takes the template's component and returns the one on the instance, so the caller can
  // adjust the playing copy.
  AudioSource* playing = pool->Spawn(source);
  ASSERT_NE(playing, nullptr);
  EXPECT_NE(playing, source);
  EXPECT_TRUE(playing->isPlaying());
  frames.Frames(2);
  EXPECT_TRUE(pool->IsSpawned(playing->transform()));
  frames.Frames(2);
  EXPECT_FALSE(pool->IsSpawned(playing->transform()));
  EXPECT_FALSE(playing->gameObject()->activeSelf());
}

// The listener first waits the start delay plus maxParticleDespawnTime, 0.1 + 0.25 = 0.35 s, then
// looks once a frame. The particles can live until 0.1 + 0.2 + 0.2 = 0.5 s, so they are alive at
// 0.4 s and gone by 0.8 s.
TEST_F(SpawnPoolTest, TheParticleListener) {
  GameObject* fx = GameObject::Create("Spark");
  auto* emitter = fx->AddComponent<ParticleSystem>();
  emitter->duration = 0.2f;
  emitter->startLifetime = 0.2f;
  emitter->startDelay = 0.1f;
  auto* pool = MakePool<DGS_SpawnPool>("FxPool", [](DGS_SpawnPool& p) { p.maxParticleDespawnTime = 0.25f; });
  frames.set_step(0.1);

  ParticleSystem* dies = pool->Spawn(emitter, Vector3::zero(), Quaternion::identity());
  ASSERT_NE(dies, nullptr);
  frames.Frames(4);
  EXPECT_TRUE(pool->IsSpawned(dies->transform())) << "waits the start delay and 0.25 s, and the particles live";
  frames.Frames(4);
  EXPECT_FALSE(pool->IsSpawned(dies->transform())) << "despawned once dead";

  emitter->loop = true;
  ParticleSystem* hidden = pool->Spawn(emitter, Vector3::zero(), Quaternion::identity());
  frames.Frames(4);
  hidden->gameObject()->SetActive(false);
  // Taken after the initial wait is over, so the one further clear comes from the listener finding
  // the emitter inactive. Two frames add one clear, which shows that it then stops.
  const int clears = hidden->clearCount();
  frames.Frames(2);
  EXPECT_EQ(hidden->clearCount(), clears + 1) << "an inactive emitter is cleared";
  EXPECT_TRUE(pool->IsSpawned(hidden->transform())) << "and not despawned";

  log.Clear();
  // `hidden` is still out, so a new instance is made here, from the template that now loops; its
  // particles do not die.
  ParticleSystem* forever = pool->Spawn(emitter, Vector3::zero(), Quaternion::identity());
  frames.Frames(4 + 3);  // the wait, then 0.3 s of safety timer
  const std::string warning = "SpawnPool Fx: Timed out while listening for all particles to die. Waited for 0.25sec.";
  const int first = log.Count(LogLevel::Warning, warning);
  // At least one, because the exact frame on which the summed steps pass 0.25 s is left open.
  EXPECT_GE(first, 1);
  frames.Frames(3);
  // The timeout warns but does not give up: the instance stays out, and each of three more frames
  // adds a line.
  EXPECT_EQ(log.Count(LogLevel::Warning, warning), first + 3) << "on every later frame while it waits";
  EXPECT_TRUE(pool->IsSpawned(forever->transform()));
}

TEST_F(SpawnPoolTest, DestroyingThePoolUnregistersItAndDestroysItsInstances) {
  Transform* coin = Template();
  auto* pool = MakePool<BPL_SpawnPool>("GonePool");
  Transform* inst = pool->Spawn(coin);
  Handle<Transform> kept(inst);
  EXPECT_TRUE(BPL_Pondrel::Pools.ContainsKey("Gone"));
  // Destroy takes effect when the frame is stepped, so the registry and the handle are looked at
  // after that.
  Destroy(pool->gameObject());
  frames.Frame();
  EXPECT_FALSE(BPL_Pondrel::Pools.ContainsKey("Gone"));
  EXPECT_FALSE(kept.alive());
}

}  // namespace
}  // namespace hestrel::pools::test
