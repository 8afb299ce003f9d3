#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/software_renderer.h"
#include "runtime/toolkit/text.h"
#include "support/temp_dir.h"
#include "support/golden_picture.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class RendererTest : public test::WorldTest {
 protected:
  RendererTest() { Screen::SetSize(64, 32); }
  ~RendererTest() override { Screen::Reset(); }

  template <class T>
  T* Element(Transform* parent, Vector2 anchoredPosition, Vector2 size) {
    auto* go = GameObject::Create("e");
    go->transform()->SetParent(parent, false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(anchoredPosition);
    return go->AddComponent<T>();
  }

  // A 64 x 32 screen: a grey panel, a half-transparent red square over it, a
  // 2 x 2 checker texture stretched to 8 x 8, and "Hi" in the fixed font.
  void BuildScene() {
    auto* canvas = GameObject::Create("canvas")->AddComponent<Canvas>();
    Transform* root = canvas->transform();
    Element<Graphic>(root, {0, 0}, {60, 28})->color = Color(0.5f, 0.5f, 0.5f, 1);
    Element<Graphic>(root, {-16, 0}, {16, 16})->color = Color(1, 0, 0, 0.5f);
    auto checker = std::make_shared<Texture2D>(2, 2);
    checker->SetPixel32(0, 0, {255, 255, 255, 255});
    checker->SetPixel32(1, 1, {255, 255, 255, 255});
    checker->SetPixel32(1, 0, {0, 0, 255, 255});
    checker->SetPixel32(0, 1, {0, 0, 255, 255});
    Element<RawImage>(root, {4, 4}, {8, 8})->texture = checker;
    auto* label = Element<Text>(root, {20, 0}, {20, 12});
    label->set_font(std::make_shared<FixedFont>());
    label->fontSize = 10;
    label->color = Color::yellow();
    label->set_text("Hi");
    frames.Frame();
  }
};

TEST_F(RendererTest, ASmallCanvasMatchesItsGoldenPicture) {
  BuildScene();
  auto picture = SoftwareRenderer::RenderScreen();
  ASSERT_EQ(picture->width(), 64);
  // Hand-checked pixels (x, y from the top): background, panel, red over grey, checker.
  EXPECT_EQ(picture->GetPixel32(0, 0), Color32(0, 0, 0, 255));
  EXPECT_EQ(picture->GetPixel32(40, 5), Color32(128, 128, 128, 255));
  EXPECT_EQ(picture->GetPixel32(16, 16), Color32(192, 64, 64, 255));
  EXPECT_EQ(picture->GetPixel32(33, 9), Color32(255, 255, 255, 255));  // the checker's top row: white, blue
  EXPECT_EQ(picture->GetPixel32(38, 9), Color32(0, 0, 255, 255));
  EXPECT_EQ(picture->GetPixel32(33, 13), Color32(0, 0, 255, 255));

  test::ExpectMatchesGolden(*picture, "tests/runtime/toolkit/golden/small_canvas.png");
}

TEST_F(RendererTest, CanvasAlphaGroupsAndDrawOrderAreApplied) {
  auto* back = GameObject::Create("back")->AddComponent<Canvas>();
  back->sortingOrder = 1;
  auto* front = GameObject::Create("front")->AddComponent<Canvas>();
  front->sortingOrder = 2;
  auto* g1 = Element<Graphic>(front->transform(), {0, 0}, {64, 32});
  g1->color = Color::blue();
  auto* g2 = Element<Graphic>(back->transform(), {0, 0}, {64, 32});
  g2->color = Color::green();
  EXPECT_EQ(SoftwareRenderer::RenderScreen()->GetPixel32(10, 10), Color32(0, 0, 255, 255));  // front wins
  g1->SetCanvasAlpha(0.5f);
  front->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
  EXPECT_EQ(SoftwareRenderer::RenderScreen()->GetPixel32(10, 10), Color32(0, 191, 64, 255));
  front->sortingOrder = 0;
  EXPECT_EQ(SoftwareRenderer::RenderScreen()->GetPixel32(10, 10), Color32(0, 255, 0, 255));
}

TEST_F(RendererTest, APngWrittenReadsBackAsThePicture) {
  BuildScene();
  auto picture = SoftwareRenderer::RenderScreen();
  test::TempDir dir;
  std::string path = (dir / "shots/screen.png").string();
  ASSERT_TRUE(SoftwareRenderer::WritePng(*picture, path));
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(test::ReadFileBytes(path)));
  EXPECT_EQ(back.pixels(), picture->pixels());
}

}  // namespace
}  // namespace hestrel
