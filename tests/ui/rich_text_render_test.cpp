#include <gtest/gtest.h>

#include "rich_text_fixture.h"
#include "runtime/core/screen.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/software_renderer.h"
#include "support/golden_picture.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

class RichTextRenderTest : public test::WorldTest, public test::RichTextLabels {
 protected:
  RichTextRenderTest() { Screen::SetSize(96, 48); }
  ~RichTextRenderTest() override { Screen::Reset(); }
};

// A 96 x 48 screen with one label in the fixed font at size 10 (glyphs are
// 5 x 10 boxes): red and two-colour glyphs, an underline, a strike, a grey
// outline and an inline 2 x 2 checker picture shown at 8 x 8.
TEST_F(RichTextRenderTest, ALabelWithMarkupMatchesItsGoldenPicture) {
  auto checker = std::make_shared<Texture2D>(2, 2);
  checker->SetPixel32(0, 0, {0, 0, 255, 255});
  checker->SetPixel32(1, 1, {0, 0, 255, 255});
  checker->SetPixel32(1, 0, {255, 255, 255, 255});
  checker->SetPixel32(0, 1, {255, 255, 255, 255});
  textures["ui:dot"] = checker;
  auto* canvas = GameObject::Create("canvas")->AddComponent<Canvas>();
  RichText* label = Label({92, 44}, {0.5f, 0.5f}, canvas->transform());
  label->set_fontSize(10);
  label->m_OffCharX = 1;
  label->m_LineHeght = 13;
  label->m_TColor = Color32(255, 255, 255, 255);
  label->m_IsNeedOutLine = true;
  label->m_OutLineColor = Color32(96, 96, 96, 255);
  label->set_text(
      "<color=ff0000ff>Hi</color> <u><color=00ffffff>ok</u><r><color=ffff00ff0000ffff>grad</color> <res=ui:dot size=4><r>"
      "<color=ff00ffff><d>cut</d></color> <url=x><color=00ff00ff>go</url>");
  frames.Frames(2);  // the image child comes the frame after the mesh
  auto picture = SoftwareRenderer::RenderScreen();
  ASSERT_EQ(picture->width(), 96);
  // Hand-checked pixels (x, y from the top).
  const struct {
    int x, y;
    Color32 c;
  } pixels[] = {
      {0, 0, {0, 0, 0, 255}},          // background
      {1, 4, {96, 96, 96, 255}},       // outline
      {4, 6, {255, 0, 0, 255}},        // a red glyph
      {25, 12, {0, 255, 255, 255}},    // the cyan underline in the gap between two glyphs
      {25, 8, {96, 96, 96, 255}},      // above it, the outline of the glyphs
      {2, 18, {242, 242, 13, 255}},    // the gradient near its top (pixel centres interpolate)
      {2, 27, {13, 13, 242, 255}},     // and near its bottom
      {32, 20, {0, 0, 255, 255}},      // the checker, 8 x 8
      {36, 20, {255, 255, 255, 255}},
      {39, 27, {0, 0, 255, 255}},
      {8, 33, {255, 255, 255, 255}},   // the strike in the label colour across a gap
      {8, 38, {255, 0, 255, 255}},     // below it, a magenta glyph
      {26, 31, {0, 255, 0, 255}},      // the green link text
  };
  for (const auto& p : pixels) EXPECT_EQ(picture->GetPixel32(p.x, p.y), p.c) << p.x << "," << p.y;

  test::ExpectMatchesGolden(*picture, "tests/ui/golden/rich_text_label.png");
}

}  // namespace
}  // namespace hestrel
