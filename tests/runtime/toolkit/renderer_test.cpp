/*
 * Paints canvases and raw meshes in software and checks the pixels that come out. Some tests build
 * a scene of game objects, render the whole screen, and compare it with known colours, with a
 * golden picture or with its own PNG read back. The others bypass the canvas and hand a mesh
 * straight to DrawTriangles on a 16 x 16 picture, where the order of the indices decides whether a
 * quad is drawn by rows or as two triangles. The screen size is shared static state, so the
 * fixture sets it before each test body and resets it afterwards.
 */
#include <gtest/gtest.h>

#include <array>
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
  // Pixel positions in the tests assume this size, so it has to be set before any canvas is
  // created.
  RendererTest() { Screen::SetSize(64, 32); }
  ~RendererTest() override { Screen::Reset(); }

  // Adds a T on a new rect whose centre lies `anchoredPosition` away from the parent's centre,
  // with y pointing up. On the 64 x 32 screen, {-16, 0} with size {16, 16} covers x 8..24 and rows
  // 8..24. Siblings paint in the order they are added, so later calls land on top.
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
    // The centre is at (32 + 4, 16 + 4) counted upwards, so the picture covers x 32..40 and, from
    // the top, rows 8..16. Each texel becomes a 4 x 4 block.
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
  // Inside the panel (x 2..62, rows 2..30) but clear of the square, the checker and the label.
  EXPECT_EQ(picture->GetPixel32(40, 5), Color32(128, 128, 128, 255));
  // Red at alpha 0.5 over grey 128 gives about 255 / 2 + 128 / 2 = 192 in red and 128 / 2 = 64 in
  // the other channels.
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
  // The element's own alpha and the group's multiply to 0.25, so blue gives 255 * 0.25 = 64 and
  // the green beneath keeps 255 * 0.75 = 191.
  front->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
  EXPECT_EQ(SoftwareRenderer::RenderScreen()->GetPixel32(10, 10), Color32(0, 191, 64, 255));
  // Now below the other canvas's 1, so the opaque green is painted last and hides the blue
  // completely.
  front->sortingOrder = 0;
  EXPECT_EQ(SoftwareRenderer::RenderScreen()->GetPixel32(10, 10), Color32(0, 255, 0, 255));
}

// Draws `quad` (top-left, top-right, bottom-right, bottom-left) on a black
// 16 x 16 picture, joined as the vertex helper joins a quad or, with
// `asTriangles`, as (TL, TR, BR) and (TL, BR, BL), which no rectangle fast
// path takes.
std::shared_ptr<Texture2D> DrawQuad(const std::array<Vector2, 4>& quad, Color32 color, const Texture2D* texture,
                                    bool asTriangles) {
  UIMesh mesh;
  // v is 1 at the top corners, because texture coordinates run upwards.
  const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    UIVertex v;
    v.position = {quad[i].x, quad[i].y, 0};
    v.color = color;
    v.uv0 = {uv[i].x, uv[i].y, 0, 0};
    mesh.vertices.push_back(v);
  }
  // Both lists describe the same two triangles with the same winding. Only the vertex that starts
  // the second one differs, which is enough to steer the renderer to the other path.
  mesh.indices = asTriangles ? std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0};
  auto picture = std::make_shared<Texture2D>(16, 16);
  // Sets just the alpha byte of each four-byte pixel, so blending happens over opaque black.
  for (std::size_t i = 0; i < picture->pixels().size(); i += 4) picture->mutablePixels()[i + 3] = 255;
  SoftwareRenderer::DrawTriangles(mesh, texture, Color::white(), *picture);
  return picture;
}

// Draws each quad along both paths and compares them byte by byte, so the row-by-row shortcut
// can't drift from the general triangle code in coverage, sampling or blending.
TEST_F(RendererTest, RectanglesDrawRowByRowAsTheirTwoTrianglesWould) {
  auto tex = std::make_shared<Texture2D>(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      tex->SetPixel32(x, y, Color32(static_cast<std::uint8_t>(80 * x), static_cast<std::uint8_t>(80 * y), 200, 160));
  struct Case {
    const char* name;
    // The corners are given in the order that receives the fixed texture coordinates, so
    // reordering them mirrors, flips or transposes the texture. The half-pixel case puts edges
    // exactly on pixel centres, where the fill rule decides, and the one past the edges must be
    // clipped to x 0..7.
    std::array<Vector2, 4> quad;
    const Texture2D* texture;
  } cases[] = {
      {"stretched texture", {{{2, 12}, {12, 12}, {12, 5}, {2, 5}}}, tex.get()},
      {"half-pixel edges", {{{2.5f, 11.5f}, {9.5f, 11.5f}, {9.5f, 3.5f}, {2.5f, 3.5f}}}, tex.get()},
      {"mirrored", {{{12, 12}, {2, 12}, {2, 5}, {12, 5}}}, tex.get()},
      {"upside down", {{{2, 5}, {12, 5}, {12, 12}, {2, 12}}}, tex.get()},
      {"corners listed upwards", {{{2, 12}, {2, 5}, {12, 5}, {12, 12}}}, tex.get()},
      {"past the picture's edges", {{{-3, 20}, {7, 20}, {7, -2}, {-3, -2}}}, tex.get()},
      {"plain colour", {{{1, 9}, {14, 9}, {14, 2}, {1, 2}}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spans = DrawQuad(c.quad, Color32(255, 255, 255, 128), c.texture, false);
    auto triangles = DrawQuad(c.quad, Color32(255, 255, 255, 128), c.texture, true);
    int drawn = 0;
    for (std::size_t i = 0; i < spans->pixels().size(); ++i) {
      // The triangles' interpolated colour may round a hair apart.
      ASSERT_LE(std::abs(spans->pixels()[i] - triangles->pixels()[i]), 1) << "byte " << i;
      // At each alpha byte, looks back at the pixel's red, green and blue, and counts the pixel if
      // it is no longer black.
      drawn += (i % 4 == 3 && spans->pixels()[i - 3] + spans->pixels()[i - 2] + spans->pixels()[i - 1] > 0) ? 1 : 0;
    }
    // Two untouched pictures would also agree, so something must have been drawn for the
    // comparison to mean anything.
    EXPECT_GT(drawn, 0);
  }
}

// A half-transparent quad, unturned (drawn by rows) or turned (by its
// triangles), blends each pixel once: no darker seam along its diagonal, and
// none where two quads meet side by side.
TEST_F(RendererTest, PixelsOnASharedEdgeAreBlendedOnce) {
  struct Case {
    const char* name;
    std::vector<std::array<Vector2, 4>> quads;
    bool asTriangles;
  } cases[] = {
      {"unturned", {{{{2, 14}, {14, 14}, {14, 2}, {2, 2}}}}, false},
      {"as two triangles", {{{{2, 14}, {14, 14}, {14, 2}, {2, 2}}}}, true},
      {"turned", {{{{8.5f, 15.5f}, {15.5f, 8.5f}, {8.5f, 1.5f}, {1.5f, 8.5f}}}}, false},
      {"side by side", {{{{2, 14}, {8.5f, 14}, {8.5f, 2}, {2, 2}}}, {{{8.5f, 14}, {14, 14}, {14, 2}, {8.5f, 2}}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UIMesh mesh;
    for (const auto& quad : c.quads) {
      // Indices are relative to each quad's first vertex. The second quad starts at 4, so its
      // triangles become 4, 5, 6 and 4, 6, 7.
      auto base = static_cast<std::uint32_t>(mesh.vertices.size());
      for (Vector2 p : quad) {
        UIVertex v;
        v.position = {p.x, p.y, 0};
        v.color = Color32(255, 255, 255, 128);
        mesh.vertices.push_back(v);
      }
      for (std::uint32_t i : c.asTriangles ? std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}
                                           : std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0})
        mesh.indices.push_back(base + i);
    }
    Texture2D picture(16, 16);
    SoftwareRenderer::DrawTriangles(mesh, nullptr, Color::white(), picture);
    int covered = 0;
    for (std::size_t i = 0; i < picture.pixels().size(); i += 4) {
      std::uint8_t r = picture.pixels()[i];
      // Red still at zero means no quad touched this pixel.
      if (r == 0) continue;
      ++covered;
      EXPECT_NEAR(r, 128, 1) << "pixel " << i / 4;  // once: 128; twice: 192
    }
    // Guards against a nearly empty picture. The smallest shape, the turned square, has an area of
    // 14 * 14 / 2 = 98 pixels.
    EXPECT_GT(covered, 40);
  }
}

TEST_F(RendererTest, APngWrittenReadsBackAsThePicture) {
  BuildScene();
  auto picture = SoftwareRenderer::RenderScreen();
  test::TempDir dir;
  // The test itself never creates `shots`, so writing has to succeed for a path whose folder it
  // has not made.
  std::string path = (dir / "shots/screen.png").string();
  ASSERT_TRUE(SoftwareRenderer::WritePng(*picture, path));
  // Starts at 1 x 1, so loading must also replace the size, not only the pixels.
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(test::ReadFileBytes(path)));
  EXPECT_EQ(back.pixels(), picture->pixels());
}

}  // namespace
}  // namespace hestrel
