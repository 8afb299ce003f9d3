// Callbacks that change the scene graph under the pump's feet: each case must
// leave the world consistent (the sanitizers watch the memory side).

#include <gtest/gtest.h>

#include <functional>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// Lets each test supply its callbacks as lambdas; a callback left empty does nothing. The hook
// receives the behaviour itself, so a lambda can reach its own object without capturing a pointer.
struct Hooked : Behaviour {
  std::function<void(Hooked&)> awake, disable, destroy, update;
  void Awake() override {
    if (awake) awake(*this);
  }
  void OnDisable() override {
    if (disable) disable(*this);
  }
  void OnDestroy() override {
    if (destroy) destroy(*this);
  }
  void Update() override {
    if (update) update(*this);
  }
};

class ReentrancyTest : public test::WorldTest {};

TEST_F(ReentrancyTest, OnDisableThatDestroysItsParentDuringDeactivation) {
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c");
  c->transform()->SetParent(p->transform());
  // The raw pointers dangle once the hook has run, so the result is checked through handles.
  Handle<GameObject> hp(p), hc(c);
  // Deactivating the parent reaches the child, whose OnDisable then destroys the parent, and with
  // it the child, while the deactivation is still under way.
  c->AddComponent<Hooked>()->disable = [p](Hooked&) { DestroyImmediate(p); };
  p->SetActive(false);
  EXPECT_TRUE(hp.destroyed());
  EXPECT_TRUE(hc.destroyed());
  frames.Frame();
  EXPECT_EQ(world.object_count(), 0u);
}

// A descendant's destruction destroys an ancestor from its own callback:
// each object is counted out once, and the world stays usable.
TEST_F(ReentrancyTest, ACallbackThatDestroysAnAncestorOfItsDyingObject) {
  struct Case {
    const char* name;
    bool from_destroy;  // OnDestroy, else OnDisable
    int up;             // 1 = the parent, 2 = the grandparent
  };
  const Case cases[] = {
      {"OnDisable, parent", false, 1},
      {"OnDisable, grandparent", false, 2},
      {"OnDestroy, parent", true, 1},
      {"OnDestroy, grandparent", true, 2},
  };
  for (const Case& k : cases) {
    auto* keep = GameObject::Create("keep");
    auto* g = GameObject::Create("g");
    auto* p = GameObject::Create("p");
    auto* c = GameObject::Create("c");
    p->transform()->SetParent(g->transform());
    c->transform()->SetParent(p->transform());
    // Destroying the parent takes p and c, leaving keep and g; destroying the grandparent takes g,
    // p and c, leaving only keep.
    GameObject* target = k.up == 1 ? p : g;
    auto* hook = c->AddComponent<Hooked>();
    auto kill = [target](Hooked&) { DestroyImmediate(target); };
    (k.from_destroy ? hook->destroy : hook->disable) = kill;
    // The hook runs while c is already being destroyed and destroys an ancestor whose subtree
    // still includes c, so c is reached twice but may be counted out only once.
    DestroyImmediate(c);
    std::size_t want = k.up == 1 ? 2u : 1u;  // keep, and g when only p went
    EXPECT_EQ(world.object_count(), want) << k.name;
    // The counter and the list are checked separately, since an object subtracted twice could
    // spoil the count while the list still looks right.
    EXPECT_EQ(world.objects().size(), want) << k.name;
    EXPECT_EQ(GameObject::Find("keep"), keep) << k.name;
    EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr) << k.name;
    // Pausing, resuming and running a frame make the world work on its remaining objects, where a
    // leftover entry for a dead one could show up.
    world.SetPaused(true);
    world.SetPaused(false);
    frames.Frame();
    // Empties the world so that the next case counts from zero again; the survivors have no
    // parent, so destroying the roots is enough.
    for (GameObject* root : world.root_objects()) DestroyImmediate(root);
    EXPECT_EQ(world.object_count(), 0u) << k.name;
  }
  world.Shutdown();
}

TEST_F(ReentrancyTest, OnDestroyThatDestroysAndMakesOtherObjects) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b");
  Handle<GameObject> hb(b);
  // While a is dying, its hook both removes and adds an object, so the world's bookkeeping changes
  // in both directions during one destruction.
  a->AddComponent<Hooked>()->destroy = [b](Hooked&) {
    DestroyImmediate(b);
    GameObject::Create("made in OnDestroy");
  };
  DestroyImmediate(a);
  EXPECT_TRUE(hb.destroyed());
  EXPECT_NE(GameObject::Find("made in OnDestroy"), nullptr);
  frames.Frame();
}

TEST_F(ReentrancyTest, UpdateThatDestroysTheNextBehaviourAndLoadsAScene) {
  world.RegisterScene("Next", [] { GameObject::Create("next"); });
  auto* second = GameObject::Create("second")->AddComponent<Hooked>();
  int second_updates = 0;
  second->update = [&](Hooked&) { ++second_updates; };
  auto* first = GameObject::Create("first")->AddComponent<Hooked>();
  // By the time this runs in frame one, second has had its update. Destroying it and asking for a
  // scene load must not disturb the rest of the pass.
  first->update = [second](Hooked& self) {
    DestroyImmediate(second->gameObject());
    SceneManager::LoadScene("Next");
    // Clears the hook so that it cannot run again with a pointer to the destroyed second. It comes
    // last because it also destroys the lambda being run, captures included.
    self.update = nullptr;
  };
  frames.Frames(2);
  EXPECT_EQ(second_updates, 1);  // updated before "first" in frame one, gone after
  EXPECT_NE(GameObject::Find("next"), nullptr);
  EXPECT_EQ(GameObject::Find("first"), nullptr);
}

TEST_F(ReentrancyTest, AwakeThatInstantiatesAndReparents) {
  auto* proto = GameObject::Create("proto");
  proto->SetActive(false);
  auto* holder = GameObject::Create("holder");
  // The holder is inactive while the component is added and its hook set, so Awake first runs at
  // the SetActive(true) below, with the hook in place.
  holder->SetActive(false);
  holder->AddComponent<Hooked>()->awake = [proto](Hooked& self) {
    // The copy is made under an object that is itself in the middle of being activated, and must
    // still end up active in the hierarchy.
    GameObject* copy = Instantiate(proto, self.transform());
    copy->SetActive(true);
    self.transform()->SetParent(nullptr);
  };
  holder->SetActive(true);
  ASSERT_EQ(holder->transform()->childCount(), 1);
  EXPECT_TRUE(holder->transform()->GetChild(0)->gameObject()->activeInHierarchy());
  // Takes the copy along, as it is a child of the holder.
  DestroyImmediate(holder);
  frames.Frame();
  EXPECT_EQ(world.object_count(), 1u);  // the prototype
}

TEST_F(ReentrancyTest, ShutdownFromInsideAFrame) {
  GameObject::Create("a")->AddComponent<Hooked>()->update = [](Hooked& self) {
    // Ends the world in the middle of its own update pass, with b also in the scene; the second
    // frame then runs on a world that has already been shut down.
    self.gameObject()->world()->Shutdown();
  };
  GameObject::Create("b")->AddComponent<Hooked>();
  frames.Frames(2);
  EXPECT_EQ(world.object_count(), 0u);
}

}  // namespace
}  // namespace hestrel
