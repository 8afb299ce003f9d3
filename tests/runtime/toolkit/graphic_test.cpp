/*
 * Checks the drawing side of the toolkit: building meshes, graphics and their images, shadow
 * effects, fades, curves, gradients and the texture size limit. The mesh tests change a property
 * and read the result back through mesh(), which is where a stale mesh is rebuilt. Positions are
 * relative to the rect's pivot, and in a simple quad vertex 0 is the bottom-left corner and vertex
 * 2 the top-right. The fade test advances the fixture's frames in fixed steps instead. The time
 * scale and the texture limit are static settings, so the tests that change them set them again
 * before they end.
 */
#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/curves.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/mesh_effect.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "support/log_capture.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// Sets the position alone; colour and uvs keep UIVertex's defaults, so vertices made here differ
// only by where they are.
UIVertex Vert(float x, float y) {
  UIVertex v;
  v.position = {x, y, 0};
  return v;
}

// Drops z, colour and uvs so that two streams can be compared by corner order alone.
std::vector<Vector2> Positions(const std::vector<UIVertex>& vs) {
  std::vector<Vector2> out;
  for (const auto& v : vs) out.emplace_back(v.position.x, v.position.y);
  return out;
}

// A quad costs four vertices and six indices, so two give 8 and 12. Reading them back as a stream
// undoes the sharing: an index becomes a vertex of its own, hence 12 vertices.
TEST(VertexHelper, QuadsJoinAsTwoTrianglesAndReadBackAsASixVertexStream) {
  VertexHelper vh;
  const UIVertex quad[] = {Vert(0, 1), Vert(1, 1), Vert(1, 0), Vert(0, 0)};  // TL TR BR BL
  vh.AddUIVertexQuad(quad);
  vh.AddUIVertexQuad(quad);
  EXPECT_EQ(vh.currentVertCount(), 8);
  EXPECT_EQ(vh.currentIndexCount(), 12);
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  ASSERT_EQ(stream.size(), 12u);
  // TL, TR, BR, BR, BL, TL for each quad.
  std::vector<Vector2> want{{0, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {0, 1}};
  std::vector<Vector2> got = Positions(stream);
  EXPECT_EQ(std::vector<Vector2>(got.begin(), got.begin() + 6), want);
  EXPECT_EQ(std::vector<Vector2>(got.begin() + 6, got.end()), want);

  // Back in as a stream: three vertices a triangle, a trailing partial one dropped.
  stream.push_back(Vert(9, 9));
  // The stream takes the place of the two quads. Its 13 vertices hold four whole triangles, so
  // both counts end at 12; appending would have left 8 + 12 = 20 vertices.
  vh.AddUIVertexTriangleStream(stream);
  EXPECT_EQ(vh.currentVertCount(), 12);
  EXPECT_EQ(vh.currentIndexCount(), 12);
}

// An index must lie between 0 and the vertex count less one. With three vertices both 3 and -1 are
// refused, and the index list keeps just the one accepted triangle.
TEST(VertexHelper, TrianglesAndStreamsThatPointPastTheVerticesAreRefused) {
  VertexHelper vh;
  vh.AddVert({0, 0, 0}, Color32(255, 0, 0, 255), {0.5f, 0.5f, 0, 0});
  vh.AddVert({1, 0, 0}, Color32(), {});
  vh.AddVert({1, 1, 0}, Color32(), {});
  EXPECT_TRUE(vh.AddTriangle(0, 1, 2));
  EXPECT_FALSE(vh.AddTriangle(0, 1, 3));
  EXPECT_FALSE(vh.AddTriangle(-1, 1, 2));
  EXPECT_EQ(vh.currentIndexCount(), 3);

  const UIVertex more[] = {Vert(5, 5), Vert(6, 5)};
  const int indices[] = {0, 1, 0, 0, 1, 2};  // the second triangle points past the two vertices
  // Stream indices count from the stream's own first vertex. Three vertices are already held, so
  // {0, 1, 0} is stored as {3, 4, 3}. Both new vertices stay even though the second triangle is
  // dropped, which makes 5.
  vh.AddUIVertexStream(more, indices);
  EXPECT_EQ(vh.currentVertCount(), 5);
  EXPECT_EQ(std::vector<std::uint32_t>(vh.mesh().indices.begin() + 3, vh.mesh().indices.end()),
            (std::vector<std::uint32_t>{3, 4, 3}));

  UIVertex v = vh.PopulateUIVertex(0);
  EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
  EXPECT_EQ(v.uv0, Vector4(0.5f, 0.5f, 0, 0));
  // v is a copy, so this change reaches the helper only through SetUIVertex.
  v.uv3 = {1, 2, 3, 4};
  vh.SetUIVertex(v, 0);
  vh.SetUIVertex(v, 99);  // ignored
  EXPECT_EQ(vh.PopulateUIVertex(0).uv3, Vector4(1, 2, 3, 4));
  // Reading past the end gives a default vertex rather than a failure.
  EXPECT_EQ(vh.PopulateUIVertex(99).position, Vector3());
}

class GraphicTest : public test::WorldTest {
 protected:
  // The RectTransform goes on before T, so T finds a rect from the start. No canvas is made. The
  // pivot is centred, so the default 100 x 50 spans -50..50 by -25..25.
  template <class T>
  T* Make(Vector2 size = {100, 50}) {
    auto* go = GameObject::Create("g");
    go->AddComponent<RectTransform>()->set_sizeDelta(size);
    return go->AddComponent<T>();
  }
};

TEST_F(GraphicTest, TheMeshRebuildsOnlyWhenDirtyOrWhenColourOrRectChanged) {
  auto* g = Make<Graphic>();
  int calls = 0;
  // Counts explicit SetVerticesDirty calls. The colour and size changes below rebuild the mesh
  // without going through it, which is why the count is still 1 at the end.
  g->RegisterDirtyVerticesCallback([&] { ++calls; });
  const UIMesh& m = g->mesh();
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.vertices[0].position, Vector3(-50, -25, 0));
  EXPECT_EQ(m.vertices[2].position, Vector3(50, 25, 0));
  // The baseline is taken after the first mesh() call, so the later checks do not depend on how
  // many builds the setup took.
  int built = g->rebuildCount();
  g->mesh();
  EXPECT_EQ(g->rebuildCount(), built);  // clean: no rebuild

  g->color = Color::red();
  EXPECT_EQ(g->mesh().vertices[1].color, Color32(255, 0, 0, 255));
  g->rectTransform()->set_sizeDelta({10, 10});
  EXPECT_EQ(g->mesh().vertices[2].position, Vector3(5, 5, 0));
  // One rebuild for the colour and one for the size, each found when mesh() was next called.
  EXPECT_EQ(g->rebuildCount(), built + 2);

  g->SetVerticesDirty();
  EXPECT_EQ(calls, 1);
  // Rebuilds the dirty graphic without a mesh() call, although it sits under no canvas.
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(g->rebuildCount(), built + 3);
}

// canvas() and rectTransform() keep what they found until something in the
// world changes; each change below must show at once.
TEST_F(GraphicTest, ItsCanvasAndRectTransformFollowTheHierarchy) {
  // Not built with Make, because the graphic has to start without a RectTransform.
  auto* g = GameObject::Create("g")->AddComponent<Graphic>();
  EXPECT_EQ(g->rectTransform(), nullptr);
  EXPECT_EQ(g->canvas(), nullptr);
  auto* rt = g->gameObject()->AddComponent<RectTransform>();
  EXPECT_EQ(g->rectTransform(), rt);

  auto* outer = GameObject::Create("outer")->AddComponent<Canvas>();
  EXPECT_EQ(g->canvas(), nullptr);
  g->transform()->SetParent(outer->transform(), false);
  EXPECT_EQ(g->canvas(), outer);
  // A parent without a canvas is passed over, so the search goes on up to outer.
  auto* middle = GameObject::Create("middle");
  middle->transform()->SetParent(outer->transform(), false);
  g->transform()->SetParent(middle->transform(), false);
  EXPECT_EQ(g->canvas(), outer);
  // Adding a canvas moves nothing in the hierarchy, so a cache refreshed only on reparenting would
  // still answer outer here. The nearest enabled canvas wins; a disabled one is skipped as if
  // absent.
  auto* inner = middle->AddComponent<Canvas>();
  EXPECT_EQ(g->canvas(), inner);
  inner->set_enabled(false);
  EXPECT_EQ(g->canvas(), outer);
  inner->set_enabled(true);
  EXPECT_EQ(g->canvas(), inner);
  DestroyImmediate(inner);
  EXPECT_EQ(g->canvas(), outer);
  outer->set_enabled(false);
  EXPECT_EQ(g->canvas(), nullptr);
}

TEST_F(GraphicTest, ImagesMapTheSpriteAndFillAFraction) {
  auto texture = std::make_shared<Texture2D>(200, 100);
  // The sprite covers x 50..150 of 200 and y 0..50 of 100, so its uvs run from 0.25 to 0.75 and
  // from 0 to 0.5. The next one would end at x 150 + 100 = 250, past the width of 200, and Create
  // returns null.
  auto sprite = Sprite::Create(texture, Rect(50, 0, 100, 50), {0.5f, 0.5f});
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(Sprite::Create(texture, Rect(150, 0, 100, 50), {0.5f, 0.5f}), nullptr);  // not inside the texture
  auto* image = Make<Image>({100, 100});
  image->set_sprite(sprite);
  EXPECT_EQ(image->mainTexture(), texture);
  const auto& v = image->mesh().vertices;
  EXPECT_EQ(v[0].uv0, Vector4(0.25f, 0, 0, 0));
  EXPECT_EQ(v[2].uv0, Vector4(0.75f, 0.5f, 0, 0));

  image->preserveAspect = true;  // a 2:1 sprite in a square: 100 x 50, centred
  EXPECT_EQ(image->mesh().vertices[0].position, Vector3(-50, -25, 0));
  EXPECT_EQ(image->mesh().vertices[2].position, Vector3(50, 25, 0));

  image->preserveAspect = false;
  image->type = Image::Type::Filled;
  // Filling cuts position and uv by the same share, so the picture is cropped and not squeezed: a
  // quarter of 100 puts the right edge at -50 + 25 = -25, and a quarter of the uv width 0.5 gives
  // 0.25 + 0.125 = 0.375.
  image->fillAmount = 0.25f;
  EXPECT_EQ(image->mesh().vertices[2].position, Vector3(-25, 50, 0));
  EXPECT_EQ(image->mesh().vertices[2].uv0, Vector4(0.375f, 0.5f, 0, 0));
  // Origin 1 fills from the right, so the left edge moves to 50 - 25 = 25.
  image->fillOrigin = 1;
  EXPECT_EQ(image->mesh().vertices[0].position, Vector3(25, -50, 0));
  // An empty fill gives no vertices at all, not a quad of zero width.
  image->fillAmount = 0;
  EXPECT_TRUE(image->mesh().vertices.empty());

  // The size comes from the sprite's own rect, not from the 200 x 100 texture.
  image->SetNativeSize();
  EXPECT_EQ(image->rectTransform()->rect().size(), Vector2(100, 50));

  auto* raw = Make<RawImage>();
  raw->texture = texture;
  // uvRect is in fractions of the texture. Native size scales by it: 0.5 * 200 by 1 * 100 gives
  // 100 x 100.
  raw->uvRect = Rect(0.5f, 0, 0.5f, 1);
  EXPECT_EQ(raw->mesh().vertices[0].uv0, Vector4(0.5f, 0, 0, 0));
  raw->SetNativeSize();
  EXPECT_EQ(raw->rectTransform()->rect().size(), Vector2(100, 100));
}

TEST_F(GraphicTest, ShadowAndOutlineDrawTintedCopiesBehindTheMesh) {
  auto* g = Make<Graphic>({2, 2});
  // Half alpha on the graphic shows that the shadow multiplies alphas: 1 * 0.5 * 255 = 127.5,
  // rounded to 128.
  g->color = Color(1, 1, 1, 0.5f);
  auto* shadow = g->gameObject()->AddComponent<Shadow>();
  shadow->effectColor = Color(0, 0, 1, 1);
  shadow->effectDistance = {3, -4};
  const UIMesh& m = g->mesh();
  ASSERT_EQ(m.vertices.size(), 12u);  // two six-vertex streams
  EXPECT_EQ(m.vertices[0].position, Vector3(-1 + 3, -1 - 4, 0));
  EXPECT_EQ(m.vertices[0].color, Color32(0, 0, 255, 128));  // the shadow's alpha times the vertex's
  EXPECT_EQ(m.vertices[6].position, Vector3(-1, -1, 0));     // the original, drawn last
  EXPECT_EQ(m.vertices[6].color, Color32(Color(1, 1, 1, 0.5f)));

  shadow->set_enabled(false);
  // With the effect off the mesh is back to four shared vertices, not a six-vertex stream.
  EXPECT_EQ(g->mesh().vertices.size(), 4u);
  DestroyImmediate(shadow);
  g->gameObject()->AddComponent<Outline>();
  // Four tinted copies and the original, five streams of six vertices.
  EXPECT_EQ(g->mesh().vertices.size(), 30u);
}

TEST_F(GraphicTest, CrossFadesRunOnScaledOrUnscaledTimeAndReplaceEachOther) {
  auto* g = Make<Graphic>();
  frames.set_step(0.25);
  // Two frames of 0.25 are half of the one second fade, so white falls to 0.5 while alpha stays at
  // 1.
  g->CrossFadeColor(Color(0, 0, 0, 0), 1, false, false);  // colour only
  frames.Frames(2);
  EXPECT_EQ(g->canvasColor(), Color(0.5f, 0.5f, 0.5f, 1));
  Time::set_timeScale(0);
  frames.Frame();  // scaled time stands still
  EXPECT_EQ(g->canvasColor(), Color(0.5f, 0.5f, 0.5f, 1));
  g->CrossFadeAlpha(0, 1, true);  // replaces the colour fade, runs on real time
  frames.Frames(2);
  EXPECT_EQ(g->canvasColor(), Color(0.5f, 0.5f, 0.5f, 0.5f));
  // Six frames make 1.5 seconds, past the end: the fade stops exactly on its target and turns
  // inactive.
  frames.Frames(4);
  EXPECT_FLOAT_EQ(g->canvasAlpha(), 0);
  EXPECT_FALSE(g->crossFade().active);
  g->CrossFadeColor(Color(1, 0, 0, 1), 0, false, true);  // at once
  EXPECT_EQ(g->canvasColor(), Color(1, 0, 0, 1));
  Time::set_timeScale(1);
}

TEST_F(GraphicTest, CanvasGroupsMultiplyAlphaUpToOneThatIgnoresItsParents) {
  auto* outer = GameObject::Create("outer");
  outer->AddComponent<CanvasGroup>()->alpha = 0.5f;
  auto* middle = GameObject::Create("middle");
  middle->transform()->SetParent(outer->transform());
  auto* group = middle->AddComponent<CanvasGroup>();
  group->alpha = 0.5f;
  auto* g = Make<Graphic>();
  g->transform()->SetParent(middle->transform());
  g->SetCanvasAlpha(0.5f);
  // Its own 0.5 times both groups' 0.5 gives 0.125. Once middle ignores its parents, outer drops
  // out but middle itself still counts: 0.25.
  EXPECT_FLOAT_EQ(g->inheritedAlpha(), 0.125f);
  group->ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(g->inheritedAlpha(), 0.25f);
}

TEST(AnimationCurve, HermiteBetweenKeysAndClampedEnds) {
  AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  AnimationCurve line = AnimationCurve::Linear(1, 10, 3, 30);
  AnimationCurve tangents({Keyframe(0, 0, 0, 2), Keyframe(2, 1, -1, 0)});
  AnimationCurve step({Keyframe(0, 1, 0, INFINITY), Keyframe(1, 5)});
  // Holds the curve by reference, so the curves above must outlive the table. EaseInOut at 0.25 is
  // 3 * 0.0625 - 2 * 0.015625 = 0.15625. An infinite tangent holds the left key's value until the
  // next key's time, where the curve jumps to 5.
  struct Case {
    const AnimationCurve& curve;
    float t, want;
  } cases[] = {
      {ease, -1, 0},     {ease, 0.25f, 0.15625f}, {ease, 0.5f, 0.5f}, {ease, 0.75f, 0.84375f}, {ease, 2, 1},
      {line, 0, 10},     {line, 2, 20},            {line, 2.5f, 25},   {line, 9, 30},
      // s = 0.5, dt = 2: 0.5*0 + 0.125*2*2 + 0.5*1 + (-0.125)*2*(-1)
      {tangents, 1, 1.25f},
      {step, 0.99f, 1},  {step, 1, 5},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.want, 1e-5) << "t " << c.t;
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.5f), 0);
  AnimationCurve c;
  // AddKey returns the index where the key landed, or -1 when refused; a refused key leaves the
  // stored value alone.
  EXPECT_EQ(c.AddKey(1, 1), 0);
  EXPECT_EQ(c.AddKey(0, 0), 0);  // kept in time order
  EXPECT_EQ(c.AddKey(1, 7), -1);  // a time already taken
  EXPECT_FLOAT_EQ(c.keys().back().value, 1);
}

TEST(Gradient, BlendsColourAndAlphaKeysApartOrHoldsThemWhenFixed) {
  Gradient g;
  // The colour keys are given out of order on purpose, and SetKeys has to sort them. At 0.25
  // colour is a quarter of the way to blue, while alpha is already halfway to its key at 0.5.
  g.SetKeys({{Color::blue(), 1}, {Color::red(), 0}}, {{1, 0}, {0, 0.5f}});
  struct Case {
    float t;
    Color want;
  } blend[] = {{-1, Color(1, 0, 0, 1)}, {0.25f, Color(0.75f, 0, 0.25f, 0.5f)}, {0.5f, Color(0.5f, 0, 0.5f, 0)},
               {0.75f, Color(0.25f, 0, 0.75f, 0)}, {2, Color(0, 0, 1, 0)}};
  for (const auto& c : blend) EXPECT_EQ(g.Evaluate(c.t), c.want) << "t " << c.t;
  g.mode = Gradient::Mode::Fixed;
  // Colour and alpha each look for their own next key: blue at 1 and alpha 0 at 0.5.
  EXPECT_EQ(g.Evaluate(0.25f), Color(0, 0, 1, 0));  // the next key's value
  EXPECT_EQ(Gradient().Evaluate(0.3f), Color::white());
}

// The limit is inclusive: 65 is refused with one logged error and an empty texture, 64 passes.
TEST(Texture2D, ATextureLargerThanTheLimitIsRefused) {
  test::LogCapture log;
  Texture2D::SetMaxSize(64);
  Texture2D big(65, 10);
  EXPECT_EQ(big.width(), 0);
  EXPECT_TRUE(big.pixels().empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  Texture2D ok(64, 64);
  EXPECT_EQ(ok.width(), 64);
  Texture2D::SetMaxSize(8192);
}

}  // namespace
}  // namespace hestrel
