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
  Handle<GameObject> hp(p), hc(c);
  c->AddComponent<Hooked>()->disable = [p](Hooked&) { DestroyImmediate(p); };
  p->SetActive(false);
  EXPECT_TRUE(hp.destroyed());
  EXPECT_TRUE(hc.destroyed());
  frames.Frame();
  EXPECT_EQ(world.object_count(), 0u);
}

TEST_F(ReentrancyTest, OnDestroyThatDestroysAndMakesOtherObjects) {
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b");
  Handle<GameObject> hb(b);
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
  first->update = [second](Hooked& self) {
    DestroyImmediate(second->gameObject());
    SceneManager::LoadScene("Next");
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
  holder->SetActive(false);
  holder->AddComponent<Hooked>()->awake = [proto](Hooked& self) {
    GameObject* copy = Instantiate(proto, self.transform());
    copy->SetActive(true);
    self.transform()->SetParent(nullptr);
  };
  holder->SetActive(true);
  ASSERT_EQ(holder->transform()->childCount(), 1);
  EXPECT_TRUE(holder->transform()->GetChild(0)->gameObject()->activeInHierarchy());
  DestroyImmediate(holder);
  frames.Frame();
  EXPECT_EQ(world.object_count(), 1u);  // the prototype
}

TEST_F(ReentrancyTest, ShutdownFromInsideAFrame) {
  GameObject::Create("a")->AddComponent<Hooked>()->update = [](Hooked& self) {
    self.gameObject()->world()->Shutdown();
  };
  GameObject::Create("b")->AddComponent<Hooked>();
  frames.Frames(2);
  EXPECT_EQ(world.object_count(), 0u);
}

}  // namespace
}  // namespace hestrel
