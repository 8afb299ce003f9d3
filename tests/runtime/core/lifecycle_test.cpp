/*
 * Records the callbacks that behaviours receive and compares them, in order, with an expected
 * list. Recorder appends to whatever vector g_events points at, so a test aims that pointer before
 * it creates objects and clears it when done. The fixed step equals the frame step by default,
 * which gives one round of FixedUpdate, Update, LateUpdate and OnGUI per frame. Hooks on Recorder
 * let a test create, destroy or toggle objects from inside a callback, where the order is hardest
 * to keep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// While this is null, events are dropped, so recorders may outlive the vector they wrote to.
std::vector<std::string>* g_events = nullptr;

// Writes "<object>.<callback>" for every callback it receives.
struct Recorder : Behaviour {
  std::string tag_name;
  bool throw_in_update = false;
  // Each hook receives its own recorder, so it can act on that object without capturing a pointer
  // to it.
  std::function<void(Recorder&)> on_awake, on_enable, on_update;
  explicit Recorder(std::string n = {}) : tag_name(std::move(n)) {}
  void Note(const char* what) {
    // A tag_name takes the place of the object's name, which tells two recorders on one object
    // apart.
    if (g_events) g_events->push_back((tag_name.empty() ? gameObject()->name() : tag_name) + "." + what);
  }
  void Awake() override {
    // Noted before the hook runs, so whatever the hook causes is listed after it.
    Note("Awake");
    if (on_awake) on_awake(*this);
  }
  void OnEnable() override {
    Note("OnEnable");
    if (on_enable) on_enable(*this);
  }
  void Start() override { Note("Start"); }
  void Update() override {
    // Noted before the throw, so an Update that fails still shows up in the list.
    Note("Update");
    if (on_update) on_update(*this);
    if (throw_in_update) throw std::runtime_error("boom");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

class LifecycleTest : public test::WorldTest {
 protected:
  LifecycleTest() {
    g_events = &events;
    // One fixed step per frame keeps the expected lists short.
    world.time().fixed_delta_time = frames.step();
  }
  // Runs before events and the base fixture are destroyed, so callbacks sent while the world is
  // torn down find null and not a dead vector.
  ~LifecycleTest() override { g_events = nullptr; }
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// One row: builds objects in a fresh world and acts on them; `mark` drops the
// events recorded so far, so a row shows only what its action caused.
struct Case {
  const char* name;
  // Calling frame runs one frame of the row's world.
  std::function<void(World& world, const std::function<void()>& frame, const std::function<void()>& mark)> run;
  Events want;
};

TEST(Lifecycle, OrderAcrossActivationDeactivationAndDestroy) {
  test::LogCapture log;
  const std::vector<Case> cases = {
      {"added to an active object: Awake and OnEnable at once, Start before the first updates",
       [](World&, auto& frame, auto&) {
         GameObject::Create("a")->AddComponent<Recorder>();
         frame();
       },
       {"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI"}},
      {"an inactive object calls nothing until activated; Awake and OnEnable then run synchronously",
       [](World&, auto& frame, auto& mark) {
         auto* go = GameObject::Create("a");
         // Has to come before AddComponent, which would otherwise wake the recorder at once.
         go->SetActive(false);
         go->AddComponent<Recorder>();
         frame();
         mark();
         go->SetActive(true);
       },
       {"a.Awake", "a.OnEnable"}},
      {"activating a parent wakes its active children, parents first",
       [](World&, auto&, auto& mark) {
         auto* p = GameObject::Create("p");
         auto* c = GameObject::Create("c");
         auto* hidden = GameObject::Create("h");
         c->transform()->SetParent(p->transform());
         hidden->transform()->SetParent(p->transform());
         hidden->SetActive(false);
         p->SetActive(false);
         // Added while p is inactive, so none of the three wakes before the mark. The hidden one
         // stays silent afterwards too, because its own flag is still off.
         for (GameObject* go : {p, c, hidden}) go->AddComponent<Recorder>();
         mark();
         p->SetActive(true);
       },
       {"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}},
      {"deactivation disables the subtree and stops its updates; reactivation enables without Awake",
       [](World&, auto& frame, auto& mark) {
         auto* p = GameObject::Create("p");
         auto* c = GameObject::Create("c");
         c->transform()->SetParent(p->transform());
         p->AddComponent<Recorder>();
         c->AddComponent<Recorder>();
         frame();
         mark();
         p->SetActive(false);
         // Adds nothing to the list, since the whole subtree is inactive.
         frame();
         p->SetActive(true);
       },
       {"p.OnDisable", "c.OnDisable", "p.OnEnable", "c.OnEnable"}},
      {"disabling a behaviour calls OnDisable and skips it; Start waits until it is enabled",
       [](World&, auto& frame, auto& mark) {
         auto* r = GameObject::Create("a")->AddComponent<Recorder>();
         // Disabled before its first frame, so Start is still owed. The frame before the mark must
         // not use it up.
         r->set_enabled(false);
         frame();
         mark();
         r->set_enabled(true);
         frame();
       },
       {"a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI"}},
      {"a disabled behaviour still wakes with its object",
       [](World&, auto& frame, auto& mark) {
         auto* go = GameObject::Create("a");
         go->SetActive(false);
         // Awake depends on the object being active, OnEnable also on the behaviour being enabled.
         // That leaves Awake as the one event, even after a frame.
         go->AddComponent<Recorder>()->set_enabled(false);
         mark();
         go->SetActive(true);
         frame();
       },
       {"a.Awake"}},
      {"Destroy waits for the end of the frame, then OnDisable and OnDestroy run, children too",
       [](World&, auto& frame, auto& mark) {
         auto* p = GameObject::Create("p");
         auto* c = GameObject::Create("c");
         c->transform()->SetParent(p->transform());
         p->AddComponent<Recorder>();
         c->AddComponent<Recorder>();
         frame();
         // Created after p and c, so it updates last. Both have had their Update when Destroy(p)
         // is called, and they still get LateUpdate and OnGUI before the frame ends.
         auto* killer = GameObject::Create("k")->AddComponent<Recorder>();
         killer->on_update = [p](Recorder& self) {
           Destroy(p);
           // Has to stay the last statement: it destroys the running lambda together with its
           // captured p. Without it the second frame would pass the dead p to Destroy.
           self.on_update = nullptr;
         };
         mark();
         frame();
         frame();
       },
       {"k.Start", "p.FixedUpdate", "c.FixedUpdate", "k.FixedUpdate", "p.Update", "c.Update", "k.Update",
        "p.LateUpdate", "c.LateUpdate", "k.LateUpdate", "p.OnGUI", "c.OnGUI", "k.OnGUI",
        "p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy",
        "k.FixedUpdate", "k.Update", "k.LateUpdate", "k.OnGUI"}},
      {"an object that was never active is destroyed without callbacks",
       [](World&, auto&, auto& mark) {
         auto* go = GameObject::Create("a");
         go->SetActive(false);
         go->AddComponent<Recorder>();
         mark();
         DestroyImmediate(go);
       },
       {}},
      {"destroying a component alone: OnDisable, OnDestroy, nothing more",
       [](World&, auto& frame, auto& mark) {
         auto* r = GameObject::Create("a")->AddComponent<Recorder>();
         frame();
         mark();
         // Called between frames, yet it takes effect at the end of the next one, so a full round
         // of callbacks comes before OnDisable. The second frame shows that nothing follows.
         Destroy(r);
         frame();
         frame();
       },
       {"a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnGUI", "a.OnDisable", "a.OnDestroy"}},
      {"pause, resume and quit reach the behaviours of active objects; quit destroys everything",
       [](World& w, auto&, auto& mark) {
         GameObject::Create("a")->AddComponent<Recorder>();
         auto* off = GameObject::Create("off");
         off->SetActive(false);
         off->AddComponent<Recorder>();
         mark();
         w.SetPaused(true);
         w.SetPaused(true);  // no change, no call
         w.SetPaused(false);
         // The object "off" never woke, so it gets neither Quit nor OnDestroy.
         w.Shutdown();
       },
       {"a.Pause", "a.Resume", "a.Quit", "a.OnDisable", "a.OnDestroy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the block below so that it outlives the world, whose destruction may still
    // call recorders.
    Events events;
    g_events = &events;
    {
      // GameObject::Create is given no world, so this one has to exist before the row runs.
      World world;
      world.time().fixed_delta_time = 1.0 / 30;  // one fixed step per frame keeps the rows short
      test::FrameDriver driver(world, 1.0 / 30);
      c.run(world, [&] { driver.Frame(); }, [&] { events.clear(); });
      // Compared while the world is alive, so callbacks from its destruction can't enter the list.
      EXPECT_EQ(events, c.want);
      events.clear();
    }
    g_events = nullptr;
  }
  // One capture spans the whole table, so an error logged by any row fails here.
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(LifecycleTest, AnExceptionInOneCallbackIsLoggedAndTheFrameGoesOn) {
  auto* a = GameObject::Create("a")->AddComponent<Recorder>();
  GameObject::Create("b")->AddComponent<Recorder>();
  a->throw_in_update = true;
  // This frame throws too. Its events are dropped below but its log entry stays, which is why two
  // errors are expected.
  frames.Frame();
  events.clear();
  frames.Frame();
  EXPECT_EQ(events, (Events{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate",
                            "b.LateUpdate", "a.OnGUI", "b.OnGUI"}));
  EXPECT_EQ(log.Count(LogLevel::Error, "Exception in Recorder.Update: boom"), 2);
}

TEST_F(LifecycleTest, DestroyIsDeferredAndHandlesAnswerDestroyedAfterwards) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  Handle<GameObject> h(go);
  Handle<Recorder> hr(r);
  Destroy(go);
  EXPECT_TRUE(h.alive());
  // Until the frame ends, the object can still be found by name as well.
  EXPECT_EQ(GameObject::Find("a"), go);
  frames.Frame();
  EXPECT_TRUE(h.destroyed());
  EXPECT_TRUE(hr.destroyed());
  EXPECT_EQ(GameObject::Find("a"), nullptr);
  EXPECT_EQ(world.object_count(), 0u);
  Destroy(h.get());  // a dead handle gives null: harmless
  frames.Frame();
}

TEST_F(LifecycleTest, DestroyAfterADelayCountsScaledTime) {
  frames.set_step(0.1);
  Handle<GameObject> h(GameObject::Create("a"));
  // At 0.1 s a frame, four frames reach 0.4 s. Half scale then adds 0.05 s a frame, so the fifth
  // stops at 0.45 s and the sixth reaches 0.5 s.
  Destroy(h.get(), 0.5f);
  frames.Frames(4);
  EXPECT_TRUE(h.alive());
  world.time().time_scale = 0.5;  // the last 0.1 s now take two frames
  frames.Frame();
  EXPECT_TRUE(h.alive());
  frames.Frame();
  EXPECT_TRUE(h.destroyed());
}

TEST_F(LifecycleTest, ImmediateDestroyFromItsOwnUpdateIsSafeAndTheOthersStillRun) {
  auto* a = GameObject::Create("a")->AddComponent<Recorder>();
  Handle<GameObject> ha(a->gameObject());
  a->on_update = [](Recorder& self) {
    Handle<Recorder> me(&self);
    // Recorder::Update still reads throw_in_update after this hook returns, so the recorder's
    // memory must outlast the call even though its handles already answer destroyed.
    DestroyImmediate(self.gameObject());
    EXPECT_TRUE(me.destroyed());  // at once, though this call is still running
  };
  GameObject::Create("b")->AddComponent<Recorder>();
  frames.Frame();
  EXPECT_TRUE(ha.destroyed());
  // Both objects had FixedUpdate before a was destroyed; afterwards b alone gets the later
  // callbacks.
  EXPECT_EQ(events, (Events{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start",
                            "a.FixedUpdate", "b.FixedUpdate", "a.Update", "a.OnDisable", "a.OnDestroy",
                            "b.Update", "b.LateUpdate", "b.OnGUI"}));
}

TEST_F(LifecycleTest, ObjectsMadeDuringAFrameStartOnTheNext) {
  auto* maker = GameObject::Create("maker")->AddComponent<Recorder>();
  maker->on_update = [](Recorder& self) {
    GameObject::Create("made")->AddComponent<Recorder>();
    // Keeps the second frame from making another object.
    self.on_update = nullptr;
  };
  frames.Frame();
  // Drops the Awake and OnEnable that "made" received during the first frame. Its Start was not
  // due until the next one.
  events.clear();
  frames.Frame();
  EXPECT_EQ(events, (Events{"made.Start", "maker.FixedUpdate", "made.FixedUpdate", "maker.Update", "made.Update",
                            "maker.LateUpdate", "made.LateUpdate", "maker.OnGUI", "made.OnGUI"}));
}

TEST_F(LifecycleTest, ABehaviourThatReenablesItselfInUpdateIsCalledOncePerFrame) {
  auto* r = GameObject::Create("a")->AddComponent<Recorder>();
  r->on_update = [](Recorder& self) {
    // Takes the behaviour out of the updates and puts it back while they are running. If it were
    // then visited again in the same frame, the count of Update would exceed 2.
    self.set_enabled(false);
    self.set_enabled(true);
  };
  frames.Frames(2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "a.Update"), 2);
  // One OnEnable comes from adding the component and one from each of the two frames.
  EXPECT_EQ(std::count(events.begin(), events.end(), "a.OnEnable"), 3);
}

// Overrides that call the base version first, as C++ habit suggests.
struct CallsBase : Behaviour {
  // Indexed as Update, LateUpdate, FixedUpdate, OnGUI.
  int counts[4] = {0, 0, 0, 0};
  void Update() override {
    Behaviour::Update();
    ++counts[0];
  }
  void LateUpdate() override {
    Behaviour::LateUpdate();
    ++counts[1];
  }
  void FixedUpdate() override {
    Behaviour::FixedUpdate();
    ++counts[2];
  }
  void OnGUI() override {
    Behaviour::OnGUI();
    ++counts[3];
  }
};
// Overrides nothing itself, so it covers callbacks inherited from a class between it and
// Behaviour.
struct CallsBaseDerived : CallsBase {};

TEST_F(LifecycleTest, AnOverrideThatCallsTheBaseVersionStaysOnItsCallbackList) {
  auto* direct = GameObject::Create("a")->AddComponent<CallsBase>();
  auto* derived = GameObject::Create("b")->AddComponent<CallsBaseDerived>();
  // One frame would not be enough: a behaviour dropped from a list after its first call would
  // still count 1 there.
  frames.Frames(5);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(direct->counts[p], 5) << "callback " << p;
    EXPECT_EQ(derived->counts[p], 5) << "callback " << p;
  }
}

TEST_F(LifecycleTest, AwakeThatDeactivatesItsObjectStopsTheRestOfTheActivation) {
  auto* go = GameObject::Create("a");
  go->SetActive(false);
  // The hook can be set after AddComponent because the object is inactive and Awake has not run
  // yet.
  go->AddComponent<Recorder>("first")->on_awake = [](Recorder& self) { self.gameObject()->SetActive(false); };
  go->AddComponent<Recorder>("second");
  go->SetActive(true);
  // The first recorder gets no OnEnable and the second no Awake, so activation has to look at the
  // object's state again after each callback.
  EXPECT_EQ(events, (Events{"first.Awake"}));
  EXPECT_FALSE(go->activeSelf());
}

}  // namespace
}  // namespace hestrel
