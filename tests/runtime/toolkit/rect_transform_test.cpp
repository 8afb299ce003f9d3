/*
 * Checks how rects are placed from anchors, pivot, size and anchored position, how screen points
 * map onto them, and how canvases scale and sort. The placement tests share a parent rect set up
 * by the fixture and compare corners or positions worked out by hand. Screen tests pass either no
 * camera, where pixels are world units, or a camera whose ray must meet the rect's plane. Screen
 * size and sorting layers are static settings, so the tests that change them reset them at the
 * end.
 */
#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

constexpr float kEps = 1e-3f;

// Compares one component at a time with a tolerance, and what names the table row in a failure.
void ExpectNear(Vector3 want, Vector3 got, const char* what) {
  EXPECT_NEAR(want.x, got.x, kEps) << what;
  EXPECT_NEAR(want.y, got.y, kEps) << what;
  EXPECT_NEAR(want.z, got.z, kEps) << what;
}

class RectTransformTest : public test::WorldTest {
 protected:
  // The parent sits away from the origin, so mixing up local and world coordinates gives visibly
  // wrong numbers.
  RectTransformTest() {
    // A 400 x 200 parent, pivot at its centre, placed at (1000, 500).
    parent = GameObject::Create("parent")->AddComponent<RectTransform>();
    parent->set_sizeDelta({400, 200});
    parent->set_position({1000, 500, 0});
  }
  // The object is parented before its RectTransform is added, so the component takes over a
  // transform that already has the parent. World placement is not kept, and the child starts in
  // the parent's space.
  RectTransform* Child() {
    auto* go = GameObject::Create("child");
    go->transform()->SetParent(parent, false);
    return go->AddComponent<RectTransform>();
  }
  RectTransform* parent;
};

struct CornerCase {
  const char* name;
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  Vector3 bottomLeft, topRight;  // world corners
};

// The anchors pick a point or span in the parent, the anchored position moves the pivot from
// there, and sizeDelta is added to the span. Top-right: the pivot lands at (1200 - 5, 600 - 5),
// and a 100 x 50 rect hangs down and left of it to (1095, 545). The 20 inset: 400 - 40 = 360 wide,
// centred, so 820..1180. A pivot of (2, -1) on a 10 x 10 rect puts the left edge at 1000 - 20 and
// the bottom at 500 + 10.
TEST_F(RectTransformTest, AnchorsAndPivotPlaceTheWorldCorners) {
  // The parent spans x 800..1200, y 400..600.
  const CornerCase cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {950, 475, 0}, {1050, 525, 0}},
      {"centred, moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, -20}, {960, 455, 0}, {1060, 505, 0}},
      {"bottom-left anchor, pivot bottom-left", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {5, 5}, {805, 405, 0}, {905, 455, 0}},
      {"top-right anchor, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-5, -5}, {1095, 545, 0}, {1195, 595, 0}},
      {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {800, 400, 0}, {1200, 600, 0}},
      {"stretched with a 20 inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {820, 420, 0}, {1180, 580, 0}},
      {"stretched across, top edge", {0, 1}, {1, 1}, {0.5f, 1}, {0, 30}, {0, 0}, {800, 570, 0}, {1200, 600, 0}},
      {"pivot off the rect", {0.5f, 0.5f}, {0.5f, 0.5f}, {2, -1}, {10, 10}, {0, 0}, {980, 510, 0}, {990, 520, 0}},
  };
  for (const auto& c : cases) {
    RectTransform* rt = Child();
    rt->set_anchorMin(c.anchorMin);
    rt->set_anchorMax(c.anchorMax);
    rt->set_pivot(c.pivot);
    rt->set_sizeDelta(c.sizeDelta);
    rt->set_anchoredPosition(c.anchoredPosition);
    // Corners come in the order bottom-left, top-left, top-right, bottom-right; the two not in the
    // table are put together from the two that are.
    auto corners = rt->GetWorldCorners();
    ExpectNear(c.bottomLeft, corners[0], c.name);
    ExpectNear({c.bottomLeft.x, c.topRight.y, 0}, corners[1], c.name);
    ExpectNear(c.topRight, corners[2], c.name);
    ExpectNear({c.topRight.x, c.bottomLeft.y, 0}, corners[3], c.name);
  }
}

TEST_F(RectTransformTest, TheAnchoredPositionStaysWhenTheParentOrTheAnchorsChange) {
  RectTransform* rt = Child();
  rt->set_anchorMin({1, 1});
  rt->set_anchorMax({1, 1});
  rt->set_anchoredPosition({-10, -10});
  // The parent's top-right corner is at (200, 100) from its centre, and -10 on both axes gives
  // (190, 90). After the resize that corner is at (300, 150).
  EXPECT_EQ(rt->localPosition(), Vector3(190, 90, 0));

  parent->set_sizeDelta({600, 300});  // the child follows its corner
  EXPECT_EQ(rt->anchoredPosition(), Vector2(-10, -10));
  EXPECT_EQ(rt->localPosition(), Vector3(290, 140, 0));

  // The stored anchored position must be worked back from the anchor: 0 - 300 and 0 - 150. z has
  // no anchor and passes straight through.
  rt->set_localPosition({0, 0, 7});  // the local position writes through
  EXPECT_EQ(rt->anchoredPosition(), Vector2(-300, -150));
  EXPECT_FLOAT_EQ(rt->anchoredPosition3D().z, 7);

  rt->SetParent(nullptr, true);  // the world placement kept, against no rect
  ExpectNear({1000, 500, 7}, rt->position(), "unparented");
  // Without a parent rect there is no anchor offset, so the anchored position equals the position
  // itself.
  EXPECT_EQ(rt->anchoredPosition(), Vector2(1000, 500));
}

TEST_F(RectTransformTest, ReplacingThePlainTransformKeepsThePlacementAndCopiesKeepTheRect) {
  auto* go = GameObject::Create("plain");
  go->transform()->SetParent(parent, false);
  go->transform()->set_localPosition({30, 40, 0});
  // Takes the place of the plain transform and must carry over its parent and local position. With
  // centred anchors and a centred parent pivot, the anchored position is the same (30, 40).
  auto* rt = go->AddComponent<RectTransform>();
  EXPECT_EQ(rt->localPosition(), Vector3(30, 40, 0));
  EXPECT_EQ(rt->anchoredPosition(), Vector2(30, 40));

  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({0, 0});
  rt->set_anchoredPosition({12, 34});
  // The cast checks that the copy also has a RectTransform and not a plain one. Both sit under the
  // same parent, so equal rect settings must give equal world corners.
  auto* copy = dynamic_cast<RectTransform*>(Instantiate(go, parent)->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->anchoredPosition(), Vector2(12, 34));
  EXPECT_EQ(copy->GetWorldCorners()[0], rt->GetWorldCorners()[0]);
}

TEST_F(RectTransformTest, OffsetsAndEdgeInsetsResizeAgainstTheParent) {
  RectTransform* rt = Child();
  rt->set_anchorMin({0, 0});
  rt->set_anchorMax({1, 1});
  rt->set_offsetMin({10, 20});
  rt->set_offsetMax({-30, -40});
  // Offsets are measured from the anchors at the parent's corners: 400 - 10 - 30 = 360 and 200 -
  // 20 - 40 = 140.
  EXPECT_EQ(rt->rect().size(), Vector2(360, 140));
  ExpectNear({810, 420, 0}, rt->GetWorldCorners()[0], "offset corners");

  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 50);
  EXPECT_FLOAT_EQ(rt->rect().width, 50);
  // The anchors still span the parent's 400, so a width of 50 has to be stored as 50 - 400 = -350.
  EXPECT_FLOAT_EQ(rt->sizeDelta().x, -350);

  rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 15, 60);
  auto corners = rt->GetWorldCorners();
  // The parent's top is at 600, so an inset of 15 gives 585, and the height of 60 puts the bottom
  // at 525.
  EXPECT_NEAR(corners[1].y, 585, kEps);  // 15 below the parent's top
  EXPECT_NEAR(corners[0].y, 525, kEps);
  rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 5, 20);
  EXPECT_NEAR(rt->GetWorldCorners()[0].x, 805, kEps);
  EXPECT_NEAR(rt->GetWorldCorners()[2].x, 825, kEps);
}

struct ScreenCase {
  const char* name;
  Vector2 screen;
  bool inside;
  Vector2 local;
};

// After the turn the rect's x axis points up the screen and its y axis points left, so a point 50
// above the centre is local (50, 0). An edge counts as inside: 200 is in, 201 is out. A point 150
// to the right becomes y -150, beyond the half height of 100.
TEST_F(RectTransformTest, ScreenPointsWithoutACameraArePixelsOnTheRectsPlane) {
  // Over the screen, world units are pixels; the parent is rotated 90 degrees.
  parent->set_localEulerAngles({0, 0, 90});
  const ScreenCase cases[] = {
      {"centre", {1000, 500}, true, {0, 0}},
      {"above the centre", {1000, 550}, true, {50, 0}},
      {"left of the centre", {950, 500}, true, {0, 50}},
      {"on the rotated edge", {1000, 700}, true, {200, 0}},
      {"past the rotated edge", {1000, 701}, false, {201, 0}},
      {"inside unrotated, outside rotated", {1150, 500}, false, {0, -150}},
  };
  for (const auto& c : cases) {
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, c.screen, nullptr, local)) << c.name;
    EXPECT_NEAR(local.x, c.local.x, kEps) << c.name;
    EXPECT_NEAR(local.y, c.local.y, kEps) << c.name;
    EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(*parent, c.screen, nullptr), c.inside) << c.name;
  }
}

TEST_F(RectTransformTest, ScreenPointsThroughACameraMeetTheRectsPlane) {
  Screen::SetSize(200, 100);
  auto* camGo = GameObject::Create("camera");
  auto* cam = camGo->AddComponent<Camera>();
  // orthographicSize is half the view height, so one world unit is one pixel and pixel (100, 50)
  // is the world origin. Seen from the panel at (10, 5), that is (-10, -5).
  cam->orthographicSize = 50;  // 200 x 100 world units over 200 x 100 pixels
  camGo->transform()->set_position({0, 0, -10});
  auto* rt = GameObject::Create("panel")->AddComponent<RectTransform>();
  rt->set_sizeDelta({40, 20});
  rt->set_position({10, 5, 0});

  const ScreenCase ortho[] = {
      {"screen centre: the panel's bottom-left corner", {100, 50}, true, {-10, -5}},
      {"the panel's centre", {110, 55}, true, {0, 0}},
      {"near its top-right corner", {129.5f, 64.5f}, true, {19.5f, 9.5f}},
      {"just past it", {131, 65}, false, {21, 10}},
      {"below it", {110, 40}, false, {0, -15}},
  };
  for (const auto& c : ortho) {
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, c.screen, cam, local)) << c.name;
    EXPECT_NEAR(local.x, c.local.x, kEps) << c.name;
    EXPECT_NEAR(local.y, c.local.y, kEps) << c.name;
    EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(*rt, c.screen, cam), c.inside) << c.name;
  }
  // The way back: the screen centre (100, 50) plus (30, 15).
  Vector2 back = RectTransformUtility::WorldToScreenPoint(cam, {30, 15, 0});
  EXPECT_NEAR(back.x, 130, kEps);
  EXPECT_NEAR(back.y, 65, kEps);

  // A perspective camera: at 10 units with a 90 degree view, half the height is 10 units.
  cam->orthographic = false;
  cam->fieldOfView = 90;
  Vector2 local;
  // Pixel (150, 100) is halfway from the centre to the right edge and at the very top, so the ray
  // meets z = 0 at world (10, 10), and the panel's position is then taken off.
  ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {150, 100}, cam, local));
  EXPECT_NEAR(local.x, 10 - 10, kEps);  // a quarter of the width right: 10 units at aspect 2
  EXPECT_NEAR(local.y, 10 - 5, kEps);

  rt->set_localEulerAngles({0, 90, 0});  // edge-on to the view
  cam->orthographic = true;
  // The ray now runs inside the panel's plane and never crosses it at one point, so there is no
  // local point to give and the call returns false.
  EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {110, 55}, cam, local));
  Screen::Reset();
}

// Factor 1 at 1136 x 640 for either match shows the reference size. At 2272 x 640 the width ratio
// is 2 and the height ratio 1: match 0 takes 2, match 1 takes 1, and 0.5 blends them by powers,
// 2^0.5 * 1^0.5 = 1.414. At 568 x 1280 the ratios 0.5 and 2 cancel to 1.
TEST_F(RectTransformTest, ACanvasScalerMatchesWidthOrHeightOfTheReferenceResolution) {
  struct Case {
    int w, h;
    float match, factor;
  } cases[] = {
      {1136, 640, 0, 1},      {2272, 1280, 0.5f, 2},   {2272, 640, 0, 2},
      {2272, 640, 1, 1},      {2272, 640, 0.5f, 1.41421356f}, {568, 1280, 0.5f, 1},
  };
  for (const auto& c : cases) {
    Screen::SetSize(c.w, c.h);
    auto* go = GameObject::Create("canvas");
    auto* canvas = go->AddComponent<Canvas>();
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->matchWidthOrHeight = c.match;
    // The scaler's settings reach the canvas when a frame runs, so the factor is read only after
    // it.
    frames.Frame();
    EXPECT_NEAR(canvas->scaleFactor(), c.factor, 1e-4) << c.w << "x" << c.h << " match " << c.match;
    // The test adds no RectTransform itself; the canvas components have to bring one.
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    ASSERT_NE(rt, nullptr);
    // The rect is in canvas units, so a width of 2272 at factor 2 is 1136 units, while the world
    // corners below stay in pixels.
    EXPECT_NEAR(rt->rect().width * canvas->scaleFactor(), c.w, 1e-2);
    auto corners = rt->GetWorldCorners();  // the screen, in pixels
    ExpectNear({0, 0, 0}, corners[0], "canvas bottom-left");
    ExpectNear({static_cast<float>(c.w), static_cast<float>(c.h), 0}, corners[2], "canvas top-right");
    DestroyImmediate(go);
  }
  Screen::Reset();
}

// Layers are compared before orders, so other comes last in spite of its -100. The nested canvas
// is not listed apart from its root until it overrides sorting; then its own -3 counts and puts it
// before root's 5.
TEST_F(RectTransformTest, NestedCanvasesSortWithTheirRootUnlessTheyOverride) {
  SortingLayer::Add("UI");
  auto* root = GameObject::Create("root")->AddComponent<Canvas>();
  root->sortingOrder = 5;
  auto* innerGo = GameObject::Create("inner");
  innerGo->transform()->SetParent(root->transform(), false);
  auto* inner = innerGo->AddComponent<Canvas>();
  inner->sortingOrder = -3;
  auto* other = GameObject::Create("other")->AddComponent<Canvas>();
  other->sortingLayerName = "UI";
  other->sortingOrder = -100;

  EXPECT_EQ(inner->rootCanvas(), root);
  EXPECT_EQ(inner->sortingCanvas(), root);
  EXPECT_EQ(Canvas::AllInDrawOrder(), (std::vector<Canvas*>{root, other}));
  inner->overrideSorting = true;
  EXPECT_EQ(Canvas::AllInDrawOrder(), (std::vector<Canvas*>{inner, root, other}));
  SortingLayer::Reset();
}

}  // namespace
}  // namespace hestrel
