/*
 * Checks how the pool of one template makes, limits, preloads, culls and hands out instances.
 * PoolWith hands the options over during pool creation, so preloading is finished or scheduled by
 * the time a test gets the pool back. From there a test drives it with Spawn and Despawn, moves
 * time on by stepping `frames`, and compares list sizes and log lines. Over-time preloading and
 * culling advance with those steps, so step length and frame count decide the expected numbers.
 * Log counts match on part of a line, and loops that count lines clear the log before each case.
 */
#include "pools/errors.h"
#include "pools_fixture.h"

namespace hestrel::pools::test {
namespace {

class PrefabPoolTest : public PoolTest {
 protected:
  // A pool with one template pool for `coin` set up by `setup`.
  BY_SpawnPool* PoolWith(Transform* coin, const std::function<void(PrefabPool&)>& setup, bool logging = false) {
    // The lambda captures by reference, so it has to run inside MakePool and not be kept: `coin`,
    // `setup` and `logging` are gone once PoolWith returns.
    return MakePool<BY_SpawnPool>("CoinPool", [&](BY_SpawnPool& p) {
      p.logMessages = logging;
      p.perPrefabPoolOptions.push_back(Option(coin, setup));
    });
  }
};

// Each case asks for more instances than the limit allows. Without FIFO the surplus spawn returns
// null. With it, the instance that has been out longest is despawned and handed out again, so four
// spawns at limit 3 give A, B, C, A.
TEST_F(PrefabPoolTest, LimitsWithAndWithoutFifo) {
  struct Case {
    const char* name;
    int limit;
    bool fifo;
    int spawns;
    // Counts returned pointers, not distinct instances: A, B, C, A is 4 here while `total` stays
    // 3.
    int non_null;
    int total;
  };
  const Case cases[] = {
      {"limit 3: the fourth spawn is refused", 3, false, 4, 3, 3},
      {"limit 3 with FIFO: the fourth is the oldest again", 3, true, 4, 4, 3},
      {"limit 0 refuses every spawn", 0, false, 2, 0, 0},
      {"limit 0 with FIFO has nothing to recycle", 0, true, 2, 0, 0},
  };
  for (const Case& c : cases) {
    Transform* coin = Template();
    auto* pool = PoolWith(coin, [&](PrefabPool& o) {
      // With nothing preloaded, totalCount afterwards is exactly what the spawns created.
      o.preloadAmount = 0;
      o.limitInstances = true;
      o.limitAmount = c.limit;
      o.limitFIFO = c.fifo;
    });
    std::vector<Transform*> got;
    for (int i = 0; i < c.spawns; ++i) got.push_back(pool->Spawn(coin));
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](Transform* t) { return t != nullptr; }), c.non_null) << c.name;
    EXPECT_EQ(pool->GetPrefabPool(coin)->totalCount(), c.total) << c.name;
    if (c.fifo && c.limit == 3) {
      EXPECT_EQ(got[3], got[0]) << c.name;
      // Recycling is a full despawn and respawn, so scripts on the instance get both messages and
      // can reset their state.
      EXPECT_EQ(Messages(got[0])->despawned, 1) << "the recycled instance heard OnDespawned";
      EXPECT_EQ(Messages(got[0])->spawned, 2);
      EXPECT_TRUE(got[0]->gameObject()->activeSelf());
      EXPECT_EQ(pool->Count(), 3) << "it is in the pool's list once";
      // The recycled entry leaves index 0 and is appended, which turns A, B, C into B, C, A and
      // makes B the oldest.
      EXPECT_EQ((*pool)[2], got[0]) << "now the newest";
    }
    // The next case makes a pool of the same name, so this one goes first, at once and without
    // stepping a frame.
    DestroyImmediate(pool->gameObject());
    DestroyImmediate(coin->gameObject());
  }
}

TEST_F(PrefabPoolTest, TheLimitMessagesUnderLogging) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) {
    o.preloadAmount = 0;
    o.limitInstances = true;
    o.limitAmount = 1;
  }, true);
  pool->Spawn(coin);
  EXPECT_EQ(pool->Spawn(coin), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Info,
                      "SpawnPool Coin (Coin): LIMIT REACHED! Not creating new instances! (Returning null)"),
            1);
  // The option is read at each spawn, so switching it on a running pool changes the very next one:
  // the single instance still out is despawned and reused instead of null being returned.
  pool->GetPrefabPool(coin)->limitFIFO = true;
  pool->Spawn(coin);
  EXPECT_EQ(log.Count(LogLevel::Info,
                      "SpawnPool Coin (Coin): LIMIT REACHED! FIFO=True. Calling despawning for Coin(Clone)..."),
            1);
}

// Without preloadTime the whole preload happens inside pool creation, so the counts are read
// without stepping a frame. A limit caps it: 5 asked for under a limit of 2 gives 2.
TEST_F(PrefabPoolTest, PreloadAtOnce) {
  struct Case {
    const char* name;
    int amount;
    bool limit;
    int limitAmount;
    int want;
    const char* warning;
  };
  const Case cases[] = {
      {"nothing", 0, false, 100, 0, nullptr},
      {"five", 5, false, 100, 5, nullptr},
      {"a limit below the amount preloads the limit", 5, true, 2, 2,
       "SpawnPool Coin (Coin): You turned ON 'Limit Instances' and entered a 'Limit Amount' greater than the 'Preload "
       "Amount'! Setting preload amount to limit amount."},
  };
  for (const Case& c : cases) {
    log.Clear();
    Transform* coin = Template();
    auto* pool = PoolWith(coin, [&](PrefabPool& o) {
      o.preloadAmount = c.amount;
      o.limitInstances = c.limit;
      o.limitAmount = c.limitAmount;
    }, true);
    PrefabPool* pp = pool->GetPrefabPool(coin);
    EXPECT_EQ(pp->despawned().size(), static_cast<std::size_t>(c.want)) << c.name;
    EXPECT_EQ(pp->spawned().size(), 0u) << c.name;
    for (const auto& h : pp->despawned()) EXPECT_FALSE(h->gameObject()->activeSelf()) << c.name;
    // Logging is on for this pool, so a zero count shows that preloading itself mutes the make and
    // despawn lines.
    EXPECT_EQ(log.Count(LogLevel::Info, "Spawned new instance"), 0) << "silent: " << c.name;
    EXPECT_EQ(log.Count(LogLevel::Info, "Despawning"), 0) << "silent: " << c.name;
    if (c.warning) {
      EXPECT_EQ(log.Count(LogLevel::Warning, c.warning), 1) << c.name;
    }
    DestroyImmediate(pool->gameObject());
    DestroyImmediate(coin->gameObject());
  }
}

// Spreading a preload over frames makes one instance a frame whatever preloadFrames says: 5
// instances in 2 groups still take five frames.
TEST_F(PrefabPoolTest, PreloadOverFramesMakesOneInstancePerFrame) {
  struct Case {
    const char* name;
    int amount;
    int frames;
    float delay;
    int limit;  // 0: none
    std::vector<int> totals;  // after each frame
    bool frames_warning;
  };
  // In the delay case 0.1 s a frame puts frames 1 and 2 at 0.1 and 0.2 s, short of 0.25, so the
  // first instance comes with frame 3. Each list repeats its last total, so that an instance made
  // beyond the target would show.
  const Case cases[] = {
      {"five over two groups", 5, 2, 0, 0, {1, 2, 3, 4, 5, 5}, false},
      {"more groups than instances: warned, still one a frame", 3, 10, 0, 0, {1, 2, 3, 3}, true},
      {"zero groups counts as one", 3, 0, 0, 0, {1, 2, 3, 3}, false},
      {"negative groups counts as one", 2, -4, 0, 0, {1, 2, 2}, false},
      {"after the delay", 2, 1, 0.25f, 0, {0, 0, 1, 2, 2}, false},
      {"limit 2 of 5", 5, 1, 0, 2, {1, 2, 2, 2}, false},
  };
  frames.set_step(0.1);
  for (const Case& c : cases) {
    log.Clear();
    Transform* coin = Template();
    auto* pool = PoolWith(coin, [&](PrefabPool& o) {
      o.preloadAmount = c.amount;
      o.preloadTime = true;
      o.preloadFrames = c.frames;
      o.preloadDelay = c.delay;
      // A case limit of 0 has to switch the option off, because a real limit of 0 refuses every
      // instance.
      o.limitInstances = c.limit > 0;
      o.limitAmount = c.limit;
    }, true);
    PrefabPool* pp = pool->GetPrefabPool(coin);
    EXPECT_EQ(pp->totalCount(), 0) << c.name << ": nothing before the first frame";
    for (std::size_t i = 0; i < c.totals.size(); ++i) {
      frames.Frame();
      EXPECT_EQ(pp->totalCount(), c.totals[i]) << c.name << ", after frame " << i + 1;
    }
    EXPECT_EQ(pp->spawned().size(), 0u) << c.name;
    // The warning depends on groups against instances: 10 groups for 3 instances warns, 2 for 5
    // does not, and 0 or -4 count as one group and stay quiet.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Preloading over-time is on but the frame duration is greater"),
              c.frames_warning ? 1 : 0)
        << c.name;
    EXPECT_EQ(log.Count(LogLevel::Info, "Spawned new instance"), 0) << "silent: " << c.name;
    // The flag must be down again once the preload ends, or the step lines of later spawns would
    // stay muted.
    EXPECT_FALSE(pp->forceLoggingSilent) << c.name;
    if (c.limit) {
      EXPECT_EQ(log.Count(LogLevel::Warning, "Setting preload amount to limit amount."), 1) << c.name;
    }
    DestroyImmediate(pool->gameObject());
    DestroyImmediate(coin->gameObject());
  }
}

// The five spawns come before the first frame, when the preload has made nothing yet. The preload
// counts what exists already, so the total stays 5 instead of growing to 10.
TEST_F(PrefabPoolTest, SpawnsDuringAPreloadOverTimeAreMadeOnDemand) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) {
    o.preloadAmount = 5;
    o.preloadTime = true;
    o.preloadFrames = 1;
  });
  for (int i = 0; i < 5; ++i) EXPECT_NE(pool->Spawn(coin), nullptr);
  frames.Frames(8);
  EXPECT_EQ(pool->GetPrefabPool(coin)->totalCount(), 5) << "the preload then has nothing left to make";
}

// Ten instances are made and nine put away. The threshold counts instances out as well as waiting
// ones, so culling runs 10, 7, 4, 2 and ends with one out and one waiting.
TEST_F(PrefabPoolTest, CullingUnderATestClock) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) {
    o.preloadAmount = 0;
    o.cullDespawned = true;
    o.cullAbove = 2;
    o.cullDelay = 1;
    o.cullMaxPerPass = 3;
  }, true);
  PrefabPool* pp = pool->GetPrefabPool(coin);
  std::vector<Transform*> out;
  for (int i = 0; i < 10; ++i) out.push_back(pool->Spawn(coin));
  // A handle can tell that its object is gone, while the raw pointers in `out` must not be
  // followed once their instances are culled. out[9] stays out, so out[8] is the last to be put
  // away.
  const Handle<Transform> oldest(out[0]), newest_waiting(out[8]);
  for (int i = 0; i < 9; ++i) pool->Despawn(out[i]);
  EXPECT_TRUE(pp->cullingActive);
  // Several of the nine despawns leave the total above the threshold, yet the line appears once: a
  // running cull is not started again.
  EXPECT_EQ(log.Count(LogLevel::Info,
                      "SpawnPool Coin (Coin): CULLING TRIGGERED! Waiting 1sec to begin checking for despawns..."),
            1);
  // Four steps of 0.25 make exactly the 1 s delay, with no rounding in binary, so a pass falls on
  // every fourth frame.
  frames.set_step(0.25);
  frames.Frames(3);
  EXPECT_EQ(pp->totalCount(), 10) << "nothing before the delay";
  frames.Frames(1);
  EXPECT_EQ(pp->totalCount(), 7) << "at most cullMaxPerPass a pass, oldest waiting first";
  EXPECT_FALSE(oldest.alive()) << "culled first";
  EXPECT_TRUE(newest_waiting.alive());
  // Logged after each single instance goes, so the first one takes the total from 10 to 9.
  EXPECT_EQ(log.Count(LogLevel::Info, "SpawnPool Coin (Coin): CULLING to 2 instances. Now at 9."), 1);
  frames.Frames(4);
  EXPECT_EQ(pp->totalCount(), 4);
  frames.Frames(4);
  // This pass removes two, not three: it stops as soon as the total reaches cullAbove.
  EXPECT_EQ(pp->totalCount(), 2);
  EXPECT_TRUE(pool->IsSpawned(out[9])) << "instances out are never culled";
  frames.Frames(4);
  EXPECT_EQ(log.Count(LogLevel::Info, "SpawnPool Coin (Coin): CULLING FINISHED! Stopping"), 1);
  EXPECT_FALSE(pp->cullingActive);
}

// A cull that finds nothing waiting must not end while the total is above the threshold; it keeps
// checking until a despawn gives it something to remove.
TEST_F(PrefabPoolTest, CullingWithOnlyInstancesOutWaitsForDespawns) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) {
    o.preloadAmount = 1;
    o.cullDespawned = true;
    o.cullAbove = 0;
    o.cullDelay = 1;
  }, true);
  EXPECT_EQ(log.Count(LogLevel::Warning,
                      "SpawnPool Coin (Coin): You turned ON Culling and entered a 'Cull Above' threshold greater than "
                      "the 'Preload Amount'! This will cause the culling feature to trigger immediatly, which is wrong "
                      "conceptually. Only use culling for extreme situations. See the docs."),
            1);
  PrefabPool* pp = pool->GetPrefabPool(coin);
  // No despawn has been asked for yet, so the cull that reports below was started by the preload
  // putting its one instance away against a threshold of 0.
  Transform* a = pool->Spawn(coin);  // the preloaded one: nothing waits now
  frames.set_step(0.5);
  frames.Frames(3);
  EXPECT_EQ(log.Count(LogLevel::Info, "SpawnPool Coin (Coin): CULLING waiting for despawn. Checking again in 1sec"), 1);
  EXPECT_EQ(pp->totalCount(), 1);
  frames.Frames(3);
  EXPECT_EQ(log.Count(LogLevel::Info, "CULLING waiting for despawn"), 2) << "and checks again";
  pool->Despawn(a);
  frames.Frames(6);
  EXPECT_EQ(pp->totalCount(), 0);
  EXPECT_FALSE(pp->cullingActive);
}

// The number is the total after adding, padded to three digits: 11 preloaded plus this one gives
// 012.
TEST_F(PrefabPoolTest, AddUnpooledNumbersTheNameWithThreeDigits) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) { o.preloadAmount = 11; });
  PrefabPool* pp = pool->GetPrefabPool(coin);
  GameObject* placed = GameObject::Create("Coin");
  pp->AddUnpooled(placed->transform(), false);
  EXPECT_EQ(placed->name(), "Coin012");
  EXPECT_EQ(pp->spawned().size(), 1u);
  EXPECT_TRUE(pp->Contains(placed->transform()));
  // A second preload tops the pool up to the new amount instead of adding to it: 12 exist, 1221
  // more make 1233, and the next number is 1234, which shows that four digits are not cut.
  pp->preloadAmount = 1233;
  pp->PreloadInstances();
  GameObject* big = GameObject::Create("Coin");
  pp->AddUnpooled(big->transform(), true);
  EXPECT_EQ(big->name(), "Coin1234");
}

TEST_F(PrefabPoolTest, ADestroyedWaitingInstanceIsAMissingReference) {
  Transform* coin = Template();
  auto* pool = PoolWith(coin, [](PrefabPool& o) { o.preloadAmount = 2; });
  PrefabPool* pp = pool->GetPrefabPool(coin);
  // Spawn takes the front of the waiting list, so destroying entry 0 makes sure the next spawn
  // meets the dead one.
  DestroyImmediate(pp->despawned()[0]->gameObject());
  try {
    pool->Spawn(coin);
    FAIL() << "no error";
  } catch (const MissingReferenceError& e) {
    EXPECT_STREQ(e.what(), "Make sure you didn't delete a despawned instance directly.");
  }
  // The entry is dropped before the error is raised. Kept, it would make every later spawn fail in
  // the same way.
  EXPECT_EQ(pp->totalCount(), 1) << "the dead entry is gone";
  EXPECT_NE(pool->Spawn(coin), nullptr) << "the pool goes on";
}

TEST_F(PrefabPoolTest, ThePrefabsDictIsReadOnly) {
  Transform* coin = Template();
  Transform* gem = Template("Gem");
  auto* pool = PoolWith(coin, {});
  // The first spawn of a template registers it, which puts Gem after the Coin entry that came from
  // the options.
  pool->Spawn(gem);
  const PrefabsDict& d = pool->prefabs();
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.ToString(), "[Coin, Gem]");
  Transform* found = nullptr;
  EXPECT_TRUE(d.TryGetValue("Gem", found));
  EXPECT_EQ(found, gem);
  EXPECT_FALSE(d.TryGetValue("Ruby", found));
  // The map is bound as const here, so the cast is needed to reach its mutating calls, which
  // refuse at run time.
  auto& m = const_cast<PrefabsDict&>(d);
  struct Mutator {
    std::function<void()> call;
    // A std::string makes the comparison with what() go by content; two char pointers would be
    // compared by address.
    std::string text;
  };
  // The wording differs between overloads, down to capitals and the full stop, and is compared in
  // full.
  const Mutator mutators[] = {
      {[&] { m.Add("x", coin); }, "Read-Only"},
      {[&] { m.Remove("Coin"); }, "Read-Only"},
      {[&] { m.Add(PrefabsDict::Entry("x", coin)); }, "Read-only"},
      {[&] { m.Remove(PrefabsDict::Entry("x", coin)); }, "Read-only"},
      {[&] { m.Set("Coin", gem); }, "Read-only."},
      {[&] { m.Contains(PrefabsDict::Entry("x", coin)); }, "Use Contains(string prefabName) instead."},
      {[&] {
         std::vector<PrefabsDict::Entry> out;
         m.CopyTo(out, 0);
       },
       "Cannot be copied"},
      {[&] { m.Clear(); }, "The method or operation is not implemented."},
  };
  for (const Mutator& mu : mutators) {
    try {
      mu.call();
      // Not fatal, unlike FAIL, so the remaining calls are still tried.
      ADD_FAILURE() << mu.text;
    } catch (const NotImplementedError& e) {
      EXPECT_EQ(e.what(), mu.text);
    }
  }
  EXPECT_EQ(d.Count(), 2);
}

}  // namespace
}  // namespace hestrel::pools::test
