/*
 * Checks where horizontal and vertical layout groups put their children. The first test runs a
 * table of cases through one routine that builds a group, calls SetLayout directly and measures
 * each child along the group's axis. The second lets a frame run, so the group lays itself out,
 * and looks at skipped children and at the cross axis. Lengths are compared with a small tolerance
 * because spare room is divided in floats.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/layout.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

struct Child {
  float min, preferred, flexible;  // along the group's axis; -1 says nothing
};

// One row describes a group, its children and the expected result. placed must have an entry for
// each child, since the checking loop indexes it by child number.
struct LayoutCase {
  const char* name;
  bool vertical;
  float size;  // the group's length along its axis; across it is always 50
  RectOffset padding;
  float spacing;
  TextAnchor alignment;
  bool control, expand;
  std::vector<Child> children;
  std::vector<std::pair<float, float>> placed;  // each child's start (from the left / top) and length
};

class LayoutGroupTest : public test::WorldTest {};

TEST_F(LayoutGroupTest, ChildrenArePlacedAlongTheAxisAsTheTableSays) {
  // Spare room is 200 less the preferred sizes. With flexibility 1 and 3, the spare 100 splits
  // into 25 and 75, giving 75 and 125. Force expand splits 120 evenly, giving 20 + 60 and 60 + 60.
  // When room is short, sizes sit between min and preferred: (100 - 40) / (160 - 40) = 0.5, so 20
  // + 0.5 * 60 = 50. Centring starts at (200 - 80) / 2 = 60, the spacing of 10 included.
  const LayoutCase cases[] = {
      {"preferred sizes from the left", false, 200, {10, 0, 0, 0}, 5, TextAnchor::UpperLeft, true, false,
       {{-1, 30, -1}, {-1, 40, -1}}, {{10, 30}, {45, 40}}},
      {"centred when nothing is flexible", false, 200, {}, 10, TextAnchor::MiddleCenter, true, false,
       {{-1, 30, -1}, {-1, 40, -1}}, {{60, 30}, {100, 40}}},
      {"aligned right", false, 200, {}, 0, TextAnchor::UpperRight, true, false, {{-1, 50, -1}}, {{150, 50}}},
      {"spare room shared by flexibility", false, 200, {}, 0, TextAnchor::UpperLeft, true, false,
       {{-1, 50, 1}, {-1, 50, 3}}, {{0, 75}, {75, 125}}},
      {"force expand shares it evenly", false, 200, {}, 0, TextAnchor::UpperLeft, true, true,
       {{-1, 20, -1}, {-1, 60, -1}}, {{0, 80}, {80, 120}}},
      {"too little room: between min and preferred", false, 100, {}, 0, TextAnchor::UpperLeft, true, false,
       {{20, 80, -1}, {20, 80, -1}}, {{0, 50}, {50, 50}}},
      {"not controlled: own sizes, spacing", false, 200, {}, 7, TextAnchor::UpperLeft, false, false,
       {{-1, 0, -1}, {-1, 0, -1}}, {{0, 33}, {40, 33}}},
      {"a column from the top with padding", true, 200, {0, 0, 4, 0}, 2, TextAnchor::UpperLeft, true, false,
       {{-1, 30, -1}, {-1, 30, -1}, {-1, 30, -1}}, {{4, 30}, {36, 30}, {68, 30}}},
      {"a column at the bottom", true, 200, {}, 0, TextAnchor::LowerCenter, true, false, {{-1, 50, -1}}, {{150, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* groupGo = GameObject::Create("group");
    auto* rt = groupGo->AddComponent<RectTransform>();
    rt->set_sizeDelta(c.vertical ? Vector2(50, c.size) : Vector2(c.size, 50));
    HorizontalOrVerticalLayoutGroup* group = nullptr;
    if (c.vertical) group = groupGo->AddComponent<VerticalLayoutGroup>();
    else group = groupGo->AddComponent<HorizontalLayoutGroup>();
    group->padding = c.padding;
    group->spacing = c.spacing;
    group->childAlignment = c.alignment;
    // Both axes get the same setting, so a row or a column can use the same table without caring
    // which flag belongs to its axis.
    group->childControlWidth = group->childControlHeight = c.control;
    group->childForceExpandWidth = group->childForceExpandHeight = c.expand;
    std::vector<RectTransform*> kids;
    for (const Child& k : c.children) {
      auto* go = GameObject::Create("child");
      go->transform()->SetParent(rt, false);
      auto* crt = go->AddComponent<RectTransform>();
      // 33 appears in the expected lengths only where the group does not control sizes, so a child
      // left unsized by mistake shows up in the other rows.
      crt->set_sizeDelta({33, 33});
      // The three numbers go to the height or the width fields to match the group's axis; the
      // other axis keeps the element's defaults.
      auto* e = go->AddComponent<LayoutElement>();
      (c.vertical ? e->minHeightValue : e->minWidthValue) = k.min;
      (c.vertical ? e->preferredHeightValue : e->preferredWidthValue) = k.preferred;
      (c.vertical ? e->flexibleHeightValue : e->flexibleWidthValue) = k.flexible;
      kids.push_back(crt);
    }
    group->SetLayout();
    Rect parent = rt->rect();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      auto corners = kids[i]->GetLocalCorners();
      // Corner 0 is the bottom-left and corner 2 the top-right, both relative to the child's
      // pivot. Adding the local position brings them into the group's space, where rt->rect() is
      // measured.
      Vector3 bl = kids[i]->localPosition() + corners[0], tr = kids[i]->localPosition() + corners[2];
      // y grows upwards but a column is filled from the top, so its start is the distance down
      // from the parent's top edge.
      float start = c.vertical ? parent.yMax() - tr.y : bl.x - parent.xMin();
      float length = c.vertical ? tr.y - bl.y : tr.x - bl.x;
      EXPECT_NEAR(start, c.placed[i].first, 1e-3) << "child " << i;
      EXPECT_NEAR(length, c.placed[i].second, 1e-3) << "child " << i;
    }
    // Removes the group before the next row builds its own.
    DestroyImmediate(groupGo);
  }
}

TEST_F(LayoutGroupTest, IgnoredAndInactiveChildrenAreLeftOutAndCrossAxisFollowsAlignment) {
  auto* groupGo = GameObject::Create("row");
  auto* rt = groupGo->AddComponent<RectTransform>();
  rt->set_sizeDelta({100, 40});
  auto* group = groupGo->AddComponent<HorizontalLayoutGroup>();
  group->childForceExpandWidth = group->childForceExpandHeight = false;
  // Height is left to the children, so they keep their own 10, while width follows the preferred
  // 20.
  group->childControlHeight = false;
  group->childAlignment = TextAnchor::LowerLeft;
  std::vector<RectTransform*> kids;
  for (int i = 0; i < 3; ++i) {
    auto* go = GameObject::Create("c");
    go->transform()->SetParent(rt, false);
    auto* crt = go->AddComponent<RectTransform>();
    crt->set_sizeDelta({10, 10});
    go->AddComponent<LayoutElement>()->preferredWidthValue = 20;
    kids.push_back(crt);
  }
  kids[0]->gameObject()->GetComponent<LayoutElement>()->ignoreLayout = true;
  kids[1]->gameObject()->SetActive(false);
  // A position no layout would choose; finding it unchanged after the frame proves the ignored
  // child was not touched.
  kids[0]->set_anchoredPosition({-99, -99});
  frames.Frame();  // the group lays out in LateUpdate
  EXPECT_EQ(kids[0]->anchoredPosition(), Vector2(-99, -99));
  // The group is centred on the origin, so it spans x -50..50 and y -20..20. With the first two
  // children left out, the third takes the first place.
  auto corners = kids[2]->GetWorldCorners();
  EXPECT_NEAR(corners[0].x, -50, 1e-3);  // first in the row
  EXPECT_NEAR(corners[2].x, -30, 1e-3);
  EXPECT_NEAR(corners[0].y, -20, 1e-3);  // at the bottom, its own 10 high
  EXPECT_NEAR(corners[2].y, -10, 1e-3);
  // Left-out children add nothing to the group's own preferred width either: one child of 20, not
  // three.
  EXPECT_FLOAT_EQ(group->preferredWidth(), 20);
}

}  // namespace
}  // namespace hestrel
