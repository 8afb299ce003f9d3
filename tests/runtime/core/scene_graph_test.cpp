/*
 * Checks how game objects and their transforms form a tree: sibling order, placement through
 * parents, activity, lookup by name, tag or type, and the swap of one transform for another.
 * Objects are made with GameObject::Create, linked through SetParent on their transforms and then
 * read back. The calls take effect at once, so a frame is run just in the transform replacement
 * test. Refused calls show up as a return value or an unchanged property, and leave an error in
 * the fixture's log.
 */
#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class SceneGraphTest : public test::WorldTest {};

// Compares number by number within 0.001, which leaves room for rounding in rotations. Angles are
// not wrapped, so 359.9999 and 0 count as different here although they turn an object the same
// way.
void ExpectNear(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST_F(SceneGraphTest, ChildrenKeepTheirOrderAndSiblingIndex) {
  auto* p = GameObject::Create("p")->transform();
  auto* a = GameObject::Create("a")->transform();
  auto* b = GameObject::Create("b")->transform();
  auto* c = GameObject::Create("c")->transform();
  for (auto* t : {a, b, c}) t->SetParent(p);
  EXPECT_EQ(p->childCount(), 3);
  EXPECT_EQ(p->GetChild(2), c);
  EXPECT_EQ(p->GetChild(3), nullptr);
  c->SetAsFirstSibling();
  EXPECT_EQ(c->GetSiblingIndex(), 0);
  EXPECT_EQ(a->GetSiblingIndex(), 1);
  // The order is c, a, b at this point. Index 99 ends up as the last place, 2, and the others
  // close up to c, b, a.
  a->SetSiblingIndex(99);  // clamped
  EXPECT_EQ(p->GetChild(2), a);
  b->SetParent(nullptr);
  EXPECT_EQ(p->childCount(), 2);
  EXPECT_EQ(b->parent(), nullptr);
}

TEST_F(SceneGraphTest, WorldPlacementThroughRotatedScaledParents) {
  auto* p = GameObject::Create("p")->transform();
  p->set_localPosition({10, 0, 0});
  p->set_localEulerAngles({0, 90, 0});
  p->set_localScale({2, 2, 2});
  auto* c = GameObject::Create("c")->transform();
  c->SetParent(p, false);  // keeps local placement
  c->set_localPosition({1, 0, 0});
  // Local placement goes through scale, then rotation, then translation: (1,0,0) doubles to
  // (2,0,0), the 90 degree turn about y takes +x to -z, giving (0,0,-2), and the parent's position
  // makes it (10,0,-2).
  ExpectNear(c->position(), {10, 0, -2});
  ExpectNear(p->TransformPoint({0, 0, 1}), {12, 0, 0});
  ExpectNear(p->InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  ExpectNear(c->eulerAngles(), {0, 90, 0});
  ExpectNear(c->lossyScale(), {2, 2, 2});
  c->set_position({0, 0, 0});
  // The inverse path: the world origin is (-10,0,0) from the parent. Undoing the turn gives
  // (0,0,-10), and halving for the scale gives -5.
  ExpectNear(c->localPosition(), {0, 0, -5});
  c->set_eulerAngles({0, 0, 0});
  // A world angle of 0 under a parent turned by 90 needs a local turn of -90, which is reported in
  // the 0 to 360 range as 270.
  ExpectNear(c->localEulerAngles(), {0, 270, 0});
}

TEST_F(SceneGraphTest, SetParentKeepsWorldOrLocalPlacement) {
  auto* p = GameObject::Create("p")->transform();
  p->set_position({5, 5, 5});
  p->set_localScale({2, 1, 1});
  auto* keep_world = GameObject::Create("w")->transform();
  keep_world->set_position({1, 1, 1});
  keep_world->SetParent(p);
  ExpectNear(keep_world->position(), {1, 1, 1});
  // The offset from the parent is (-4,-4,-4), and the parent's x scale of 2 halves the x part. The
  // local x scale has to become 0.5 as well, or the world scale checked next would be 2.
  ExpectNear(keep_world->localPosition(), {-2, -4, -4});
  ExpectNear(keep_world->lossyScale(), {1, 1, 1});
  auto* keep_local = GameObject::Create("l")->transform();
  keep_local->set_position({1, 1, 1});
  keep_local->SetParent(p, false);
  ExpectNear(keep_local->localPosition(), {1, 1, 1});
  // Local (1,1,1) is reinterpreted under the new parent: x is 1*2+5 and the other two are 1+5, so
  // the object moves in the world.
  ExpectNear(keep_local->position(), {7, 6, 6});
}

TEST_F(SceneGraphTest, ParentingUnderADescendantIsRefused) {
  auto* a = GameObject::Create("a")->transform();
  auto* b = GameObject::Create("b")->transform();
  b->SetParent(a);
  EXPECT_FALSE(a->SetParent(b));
  // A transform counts as its own descendant here, so a cycle of length one is refused too.
  EXPECT_FALSE(a->SetParent(a));
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_TRUE(log.HasError("under its own descendant"));
}

TEST_F(SceneGraphTest, ActiveInHierarchyFollowsTheParents) {
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c");
  c->transform()->SetParent(p->transform());
  p->SetActive(false);
  // A parent's state does not overwrite the child's own flag, which is why the child can come back
  // without a SetActive call of its own.
  EXPECT_TRUE(c->activeSelf());
  EXPECT_FALSE(c->activeInHierarchy());
  c->transform()->SetParent(nullptr);  // leaving an inactive parent activates it
  EXPECT_TRUE(c->activeInHierarchy());
}

TEST_F(SceneGraphTest, FindByNameAndByPath) {
  auto* ui = GameObject::Create("UI");
  auto* panel = GameObject::Create("Panel");
  auto* button = GameObject::Create("Button");
  panel->transform()->SetParent(ui->transform());
  button->transform()->SetParent(panel->transform());
  auto* other = GameObject::Create("Panel");  // a second root with the same name
  (void)other;
  EXPECT_EQ(GameObject::Find("Button"), button);
  EXPECT_EQ(GameObject::Find("UI/Panel/Button"), button);
  EXPECT_EQ(GameObject::Find("/UI/Panel/Button"), button);
  // Without a leading slash the path may start at any depth. The search also has to go on past a
  // Panel that has no Button, since two objects bear that name.
  EXPECT_EQ(GameObject::Find("Panel/Button"), button);
  EXPECT_EQ(GameObject::Find("/Panel/Button"), nullptr);  // the root Panel has no Button
  EXPECT_EQ(ui->transform()->Find("Panel/Button"), button->transform());
  EXPECT_EQ(ui->transform()->Find("Nope"), nullptr);
  panel->SetActive(false);
  EXPECT_EQ(GameObject::Find("Button"), nullptr);  // finds active objects only
  EXPECT_EQ(ui->transform()->Find("Panel/Button"), button->transform());  // children: inactive too
}

TEST_F(SceneGraphTest, FindByTag) {
  auto* cam = GameObject::Create("cam");
  cam->set_tag("UICamera");
  auto* other = GameObject::Create("other");
  other->set_tag("UICamera");
  EXPECT_EQ(GameObject::FindWithTag("UICamera"), cam);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("UICamera").size(), 2u);
  cam->SetActive(false);
  // With two active matches the one created first was returned; an inactive object is passed over
  // and the next match takes its place.
  EXPECT_EQ(GameObject::FindWithTag("UICamera"), other);
  EXPECT_EQ(GameObject::FindWithTag("Nope"), nullptr);
  EXPECT_TRUE(other->CompareTag("UICamera"));
}

TEST_F(SceneGraphTest, ComponentsByTypeAndTypeName) {
  struct Marker : Behaviour {};
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c");
  c->transform()->SetParent(p->transform());
  auto* m = c->AddComponent<Marker>();
  EXPECT_EQ(p->GetComponentInChildren<Marker>(), m);
  // The name lookup uses the bare type name, even though Marker is local to this function.
  EXPECT_EQ(c->GetComponent("Marker"), m);
  EXPECT_EQ(c->GetComponent("Transform"), c->transform());
  EXPECT_EQ(m->GetComponent<Transform>(), c->transform());
  c->SetActive(false);
  EXPECT_EQ(p->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(p->GetComponentsInChildren<Marker>(true).size(), 1u);
}

TEST_F(SceneGraphTest, ATypeNameIsWorkedOutOncePerComponent) {
  struct Counted : Behaviour {
    mutable int asked = 0;
    std::string TypeName() const override {
      ++asked;
      return "Counted";
    }
  };
  auto* go = GameObject::Create("g");
  auto* c = go->AddComponent<Counted>();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(go->GetComponent("Counted"), c);
    // A failed lookup also compares type names, so six lookups run in total. The count of 1 below
    // holds only if the name is kept after the first of them.
    EXPECT_EQ(go->GetComponent("Missing"), nullptr);
  }
  EXPECT_EQ(c->asked, 1);
}

// Stands for the toolkit's rect transform.
struct SizedTransform : Transform {
  Vector2 size;
  // Copies through the derived type, so that size survives Instantiate and the cast on the copied
  // child succeeds.
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

TEST_F(SceneGraphTest, ASpecialTransformReplacesThePlainOneInPlace) {
  auto* p = GameObject::Create("p");
  auto* go = GameObject::Create("go");
  auto* kid = GameObject::Create("kid");
  auto* sibling = GameObject::Create("sibling");
  go->transform()->SetParent(p->transform());
  sibling->transform()->SetParent(p->transform());
  kid->transform()->SetParent(go->transform());
  go->transform()->set_localPosition({1, 2, 3});
  // Replacing the transform destroys the old object. Pointers taken before the swap must not be
  // used after it, while a handle can still report the loss.
  Handle<Transform> old(go->transform());

  auto* st = go->AddComponent<SizedTransform>();
  ASSERT_NE(st, nullptr);
  st->size = {100, 50};
  EXPECT_EQ(go->transform(), st);
  EXPECT_TRUE(old.destroyed());
  EXPECT_TRUE(st->localPosition() == Vector3(1, 2, 3));
  EXPECT_EQ(st->parent(), p->transform());
  EXPECT_EQ(p->transform()->GetChild(0), st);  // same sibling place
  EXPECT_EQ(kid->transform()->parent(), st);
  EXPECT_EQ(go->GetComponent<SizedTransform>(), st);

  EXPECT_EQ(go->AddComponent<SizedTransform>(), nullptr);
  EXPECT_TRUE(log.HasError("'go' already has a SizedTransform"));

  GameObject* copy = Instantiate(p);
  // Index 0 is go's place, because it was parented before sibling and kept that place through the
  // swap.
  auto* cst = dynamic_cast<SizedTransform*>(copy->transform()->GetChild(0));
  ASSERT_NE(cst, nullptr);
  EXPECT_TRUE(cst->size == Vector2(100, 50));
  EXPECT_EQ(cst->GetChild(0)->gameObject()->name(), "kid");
  frames.Frame();
}

TEST_F(SceneGraphTest, LayersByName) {
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  LayerMask::SetLayerName(8, "Fish");
  EXPECT_EQ(LayerMask::GetMask({"UI", "Fish"}), (1 << 5) | (1 << 8));
  auto* go = GameObject::Create("a");
  // An out of range layer is refused rather than cut to the nearest valid one, so the layer stays
  // 0.
  go->set_layer(40);
  EXPECT_EQ(go->layer(), 0);
  EXPECT_TRUE(log.HasError("out of range"));
}

}  // namespace
}  // namespace hestrel
