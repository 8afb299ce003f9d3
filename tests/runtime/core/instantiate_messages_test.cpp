/*
 * Checks how Instantiate copies object trees and how named messages reach their handlers. A copy
 * depends on its components: Clone() duplicates the fields, then RemapReferences() turns handles
 * into the old tree into handles into the new one. The message tests give objects a Listener that
 * appends to one shared vector, so the vector shows who was reached and in what order. Errors are
 * checked through the log of the world fixture.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// A behaviour with settings and a reference into its own tree.
struct Spinner : Behaviour {
  float speed = 1;
  Handle<Transform> target;
  int awakes = 0;
  void Awake() override { ++awakes; }
  // Copies plain fields such as speed along with target, which names the original's object until
  // it is remapped.
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  // Without this a copy would keep pointing into the original tree. Map() gives the counterpart
  // for an object that was copied and returns other handles unchanged.
  void RemapReferences(const CloneMap& map) override { target = map.Map(target); }
};

// Has no Clone(): left out of copies.
struct Uncopyable : Component {};

class InstantiateTest : public test::WorldTest {};

TEST_F(InstantiateTest, CopiesTheTreeWithItsComponentsAndRemapsInnerReferences) {
  auto* root = GameObject::Create("Fish");
  root->set_tag("Enemy");
  root->set_layer(8);
  root->transform()->set_position({1, 2, 3});
  auto* fin = GameObject::Create("Fin");
  fin->transform()->SetParent(root->transform(), false);
  fin->transform()->set_localPosition({0, 1, 0});
  auto* tail = GameObject::Create("Tail");
  tail->transform()->SetParent(root->transform(), false);
  tail->SetActive(false);
  auto* outside = GameObject::Create("Outside");
  auto* s = root->AddComponent<Spinner>();
  s->speed = 7;
  // One target lies inside the copied tree and the other, set below, outside it, so both outcomes
  // of the remapping are covered.
  s->target = Handle<Transform>(fin->transform());
  auto* s2 = fin->AddComponent<Spinner>();
  s2->target = Handle<Transform>(outside->transform());
  s2->set_enabled(false);

  GameObject* copy = Instantiate(root);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, root);
  // The root alone gets the suffix; the children below keep their plain names.
  EXPECT_EQ(copy->name(), "Fish(Clone)");
  EXPECT_EQ(copy->tag(), "Enemy");
  EXPECT_EQ(copy->layer(), 8);
  ASSERT_EQ(copy->transform()->childCount(), 2);
  Transform* cfin = copy->transform()->GetChild(0);
  Transform* ctail = copy->transform()->GetChild(1);
  EXPECT_EQ(cfin->gameObject()->name(), "Fin");
  EXPECT_EQ(ctail->gameObject()->name(), "Tail");
  EXPECT_FALSE(ctail->gameObject()->activeSelf());
  // The copied root keeps (1, 2, 3) and the fin its local (0, 1, 0), which add up to (1, 3, 3).
  EXPECT_TRUE(cfin->position() == Vector3(1, 3, 3));

  auto* cs = copy->GetComponent<Spinner>();
  ASSERT_NE(cs, nullptr);
  EXPECT_NE(cs, s);
  EXPECT_EQ(cs->speed, 7);
  EXPECT_EQ(cs->awakes, 2);  // the count is copied, then the copy wakes on its own
  EXPECT_EQ(cs->target.get(), cfin);  // inside the tree: points at the copy
  auto* cs2 = cfin->gameObject()->GetComponent<Spinner>();
  EXPECT_EQ(cs2->target.get(), outside->transform());  // outside: kept
  EXPECT_FALSE(cs2->enabled());

  // The copy is independent of the original.
  DestroyImmediate(root);
  EXPECT_TRUE(Handle<GameObject>(copy).alive());
  // A target that still named the original fin would give null now.
  EXPECT_EQ(cs->target.get(), cfin);
}

TEST_F(InstantiateTest, UnderAParentAndThroughAComponent) {
  auto* proto = GameObject::Create("Coin");
  proto->transform()->set_position({5, 0, 0});
  auto* s = proto->AddComponent<Spinner>();
  proto->AddComponent<Uncopyable>();
  auto* parent = GameObject::Create("Pool")->transform();
  parent->set_position({0, 10, 0});

  GameObject* local = Instantiate(proto, parent);
  EXPECT_EQ(local->transform()->parent(), parent);
  EXPECT_TRUE(local->transform()->position() == Vector3(5, 10, 0));  // local placement kept
  // Passing true keeps the world position instead: the copy stays at (5, 0, 0) although its parent
  // is at (0, 10, 0).
  GameObject* world_kept = Instantiate(proto, parent, true);
  EXPECT_TRUE(world_kept->transform()->position() == Vector3(5, 0, 0));
  GameObject* placed = Instantiate(proto, Vector3(0, 0, 9), Quaternion::identity());
  EXPECT_TRUE(placed->transform()->position() == Vector3(0, 0, 9));

  // Given a component, Instantiate copies the whole object that carries it and returns the
  // matching component of the copy. A component without Clone() is reported and left out, but does
  // not stop the copy.
  Spinner* cs = Instantiate(s);
  ASSERT_NE(cs, nullptr);
  EXPECT_NE(cs->gameObject(), proto);
  EXPECT_EQ(cs->gameObject()->GetComponent<Uncopyable>(), nullptr);
  EXPECT_TRUE(log.HasError("the Uncopyable of 'Coin' can't be copied"));
  EXPECT_EQ(Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
}

// Records the messages it receives.
struct Listener : Behaviour {
  // Still null when Awake runs, because AddComponent wakes the listener before Make() can set it.
  // The handler therefore reads it through this when a message arrives.
  std::vector<std::string>* out = nullptr;
  void Awake() override {
    OnMessage("Hit", [this](const std::any& arg) {
      // any_cast throws unless the argument holds exactly an int, so tests that reach this handler
      // must send an int.
      out->push_back(gameObject()->name() + ":" + std::to_string(std::any_cast<int>(arg)));
    });
  }
};

class MessageTest : public test::WorldTest {
 protected:
  GameObject* Make(const char* name, Transform* parent = nullptr) {
    auto* go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent);
    go->AddComponent<Listener>()->out = &got;
    return go;
  }
  std::vector<std::string> got;
};

TEST_F(MessageTest, SendReachesTheObjectBroadcastItsActiveDescendants) {
  auto* root = Make("root");
  auto* a = Make("a", root->transform());
  Make("a1", a->transform());
  auto* off = Make("off", root->transform());
  off->SetActive(false);
  root->GetComponent<Listener>()->set_enabled(false);  // disabled behaviours still hear messages

  root->SendMessage("Hit", 1);
  EXPECT_EQ(got, (std::vector<std::string>{"root:1"}));
  got.clear();
  root->BroadcastMessage("Hit", 2);
  // Parents are reached before their children, and "off" is missing because it is inactive.
  EXPECT_EQ(got, (std::vector<std::string>{"root:2", "a:2", "a1:2"}));
}

TEST_F(MessageTest, NoReceiverIsAnErrorUnlessNotRequired) {
  auto* go = Make("a");
  go->SendMessage("Nobody", 0, SendMessageOptions::DontRequireReceiver);
  // Checked before the next send, which does log an error.
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  go->SendMessage("Nobody");
  EXPECT_TRUE(log.HasError("SendMessage Nobody has no receiver!"));
  go->SetActive(false);
  go->SendMessage("Hit", 3, SendMessageOptions::DontRequireReceiver);
  EXPECT_TRUE(got.empty());  // inactive objects receive nothing
}

TEST_F(MessageTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  auto* go = Make("a");
  go->AddComponent<Listener>()->out = &got;
  // Registering the same message again replaces the handler this listener set in Awake. Of the two
  // listeners one now throws, so a single "a:4" is expected.
  go->GetComponent<Listener>()->OnMessage("Hit", [](const std::any&) { throw std::runtime_error("bad"); });
  go->SendMessage("Hit", 4);
  EXPECT_EQ(got, (std::vector<std::string>{"a:4"}));
  EXPECT_TRUE(log.HasError("Exception in Listener.Hit: bad"));
}

}  // namespace
}  // namespace hestrel
