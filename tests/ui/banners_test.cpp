#include "ui/banners.h"

#include <gtest/gtest.h>

#include <vector>

#include "list_fixture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// A banner object with a strip "Container" and an item `width` wide.
class BannerTest : public test::WorldTest {
 protected:
  template <class T>
  T* Make(float width) {
    GameObject* banner = GameObject::Create("Banner");
    test::AddRect(banner, {width, 100});
    strip = GameObject::Create("Container")->transform();
    strip->SetParent(banner->transform(), false);
    item = GameObject::Create("Item");
    test::AddRect(item, {width, 100});
    item->transform()->SetParent(strip, false);
    T* mover = banner->AddComponent<T>();
    mover->moveItem = item->transform();
    frames.Frame();  // Start
    return mover;
  }
  std::vector<float> Xs(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      frames.Frame();
      out.push_back(strip->localPosition().x);
    }
    return out;
  }
  Transform* strip = nullptr;
  GameObject* item = nullptr;
};

TEST_F(BannerTest, ADragSnapsBackOrOnToTheNextItemBoundary) {
  frames.set_step(0.25);  // at speed 1: four frames a move
  struct Case {
    float drag;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {-200, {50, 100, 150, 200}},     // less than half: back right by 200
      {-400, {-50, -100, -150, -200}}, // more than half: on left by 200
      {700, {-25, -50, -75, -100}},    // remainder +100: back left by 100
      {300, {-75, -150, -225, -300}},  // exactly half to the right: back
      {-300, {-75, -150, -225, -300}}, // exactly half to the left: on as well
      {-1200, {0, 0, 0, 0}},           // whole items: nothing to finish
  };
  auto* banner = Make<BannerMove>(600);
  EXPECT_FLOAT_EQ(banner->itemWitgh, 600);
  banner->moveSpeed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    strip->set_localPosition({0, 7, 0});
    PointerEventData data;
    data.position = {1000, 0};
    banner->OnBeginDrag(data);
    data.position.x += c.drag;
    banner->OnEndDrag(data);
    EXPECT_EQ(Xs(4), c.xs);
    EXPECT_FLOAT_EQ(strip->localPosition().y, 7);
    EXPECT_FALSE(banner->canMove);
    EXPECT_FLOAT_EQ(banner->moveTime, 0);
    EXPECT_EQ(Xs(2), (std::vector<float>{c.xs.back(), c.xs.back()})) << "and rests there";
  }
  EXPECT_EQ(log.Count("start:1000"), 6);
  EXPECT_EQ(log.Count("end:800"), 1);
}

TEST_F(BannerTest, StepMovesRunOverFramesAndIgnoreRequestsMeanwhile) {
  frames.set_step(0.125);
  auto* mover = Make<ScrollViewMove>(300);
  EXPECT_FLOAT_EQ(mover->distance, 300);
  mover->moveSpeed = 2;
  mover->MoveRight();
  mover->MoveLeft();  // ignored: a move runs
  EXPECT_TRUE(mover->isMoving);
  // moveTime starts at one frame time, then grows by 2 frame times a frame.
  EXPECT_EQ(Xs(4), (std::vector<float>{-112.5f, -187.5f, -262.5f, -300}));
  EXPECT_FALSE(mover->isMoving);
  mover->MoveLeft();
  EXPECT_EQ(Xs(5), (std::vector<float>{-187.5f, -112.5f, -37.5f, 0, 0}));
}

TEST_F(BannerTest, TheStripChangingWhileItMovesStillEndsOneStepOn) {
  frames.set_step(0.125);
  auto* mover = Make<ScrollViewMove>(300);
  mover->moveSpeed = 2;
  GameObject* second = GameObject::Create("Item2");
  second->transform()->SetParent(strip, false);
  mover->MoveRight();
  frames.Frame();
  DestroyImmediate(item);  // the measured item goes
  GameObject::Create("Item3")->transform()->SetParent(strip, false);
  frames.Frames(3);
  EXPECT_FLOAT_EQ(strip->localPosition().x, -300);
  mover->MoveRight();
  frames.Frames(4);
  EXPECT_FLOAT_EQ(strip->localPosition().x, -600);

  auto* banner = Make<BannerMove>(0);  // no item width: nothing to snap to
  PointerEventData data;
  banner->OnBeginDrag(data);
  data.position.x = -50;
  banner->OnEndDrag(data);
  EXPECT_FALSE(banner->canMove);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no item width"), 1);
}

}  // namespace
}  // namespace hestrel
