/*
 * Checks two mesh effects at the level of vertices: one colours glyphs along a gradient, the other
 * spaces and bends them. The gradient tests mostly build quads by hand, pass them to ModifyMesh
 * and compare the resulting triangle stream, in which a quad's corners 0, 1, 2, 3 come out as 0,
 * 1, 2, 2, 3, 0. The spacing tests compare a live label's mesh with the effect on and off. Where a
 * label is involved, the effect's fields are written first and a rebuild follows, through new
 * text, a dirty mark or a change of enabled, before the mesh is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "support/world_fixture.h"
#include "ui/text_extend.h"
#include "ui/text_gradient.h"

namespace hestrel {
namespace {

constexpr Color32 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// A glyph quad 10 wide and 10 high with its lower-left corner at (x, 0),
// uv0 0..1 across it.
void AddGlyph(VertexHelper& vh, float x, Color32 color = kWhite) {
  // Corners run clockwise from the top left: (0, 10), (10, 10), (10, 0), (0, 0), before x is
  // added. The expected streams below depend on this order.
  UIVertex q[4];
  const float xs[4] = {0, 10, 10, 0}, ys[4] = {10, 10, 0, 0};
  for (int i = 0; i < 4; ++i) {
    q[i].position = {x + xs[i], ys[i], 0};
    q[i].color = color;
    // The 7s in uv0 and the ones in uv2 act as markers: a vertex made by a cut must show 0 in
    // those places, while an original corner keeps its uv2.
    q[i].uv0 = {xs[i] / 10, ys[i] / 10, 7, 7};
    q[i].uv2 = {1, 1, 1, 1};
  }
  vh.AddUIVertexQuad(q);
}

// Unfolds the mesh into six vertices a quad, so that glyph g starts at g * 6 as long as nothing
// has cut it.
std::vector<UIVertex> Stream(const VertexHelper& vh) {
  std::vector<UIVertex> s;
  vh.GetUIVertexStream(s);
  return s;
}

struct Corner {
  float x, y;
  Color32 color;
};

void ExpectStream(const std::vector<UIVertex>& got, const std::vector<Corner>& want) {
  // A failed ASSERT leaves only this helper, not the calling test, but it keeps the loop from
  // reading past the end of a shorter stream.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    EXPECT_FLOAT_EQ(got[i].position.x, want[i].x);
    EXPECT_FLOAT_EQ(got[i].position.y, want[i].y);
    EXPECT_EQ(got[i].color, want[i].color);
  }
}

class TextGradientTest : public test::WorldTest {
 protected:
  // The middle key at 0.5 puts the cut at half the glyph, and each edge falls exactly on a key, so
  // the expected colours are pure and need no tolerance. The object has no Text, so callers hand
  // ModifyMesh a mesh themselves.
  TextGradient* Gradient3(bool vertical) {
    auto* g = GameObject::Create("label")->AddComponent<TextGradient>();
    g->isVertical = vertical;
    g->gradientColor.SetKeys({{Color::white(), 0}, {Color::red(), 0.5f}, {Color::blue(), 1}}, {{1, 0}});
    return g;
  }
};

// Two glyphs, each cut in two bands at the middle key's time; the second
// glyph's bands follow its own corners.
TEST_F(TextGradientTest, ThreeKeysCutEveryGlyphIntoTwoBands) {
  const float o = 20;  // the second glyph's x
  struct Case {
    bool vertical;
    std::vector<Corner> second_glyph;
  };
  const Case cases[] = {
      // Top edge white, middle red, bottom edge blue.
      {true,
       {{o, 10, kWhite}, {o + 10, 10, kWhite}, {o + 10, 5, kRed}, {o + 10, 5, kRed}, {o, 5, kRed}, {o, 10, kWhite},
        {o, 5, kRed}, {o + 10, 5, kRed}, {o + 10, 0, kBlue}, {o + 10, 0, kBlue}, {o, 0, kBlue}, {o, 5, kRed}}},
      // Left edge white, middle red, right edge blue.
      {false,
       {{o, 10, kWhite}, {o, 0, kWhite}, {o + 5, 0, kRed}, {o + 5, 0, kRed}, {o + 5, 10, kRed}, {o, 10, kWhite},
        {o + 5, 10, kRed}, {o + 5, 0, kRed}, {o + 10, 0, kBlue}, {o + 10, 0, kBlue}, {o + 10, 10, kBlue},
        {o + 5, 10, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    VertexHelper vh;
    AddGlyph(vh, 0);
    AddGlyph(vh, o);
    Gradient3(c.vertical)->ModifyMesh(vh);
    std::vector<UIVertex> s = Stream(vh);
    // Two glyphs, two bands each and six vertices a band make 24, so the second glyph starts at
    // 12.
    ASSERT_EQ(s.size(), 24u) << "6 x (keys - 1) a glyph";
    EXPECT_EQ(vh.currentIndexCount(), 24);
    ExpectStream({s.begin() + 12, s.end()}, c.second_glyph);
    // A cut vertex: texture coordinates halfway in x and y, the rest cleared.
    const UIVertex& cut = s[2];
    EXPECT_EQ(cut.uv0, c.vertical ? Vector4(1, 0.5f, 0, 0) : Vector4(0.5f, 0, 0, 0));
    EXPECT_EQ(cut.uv2, Vector4());
    EXPECT_EQ(s[0].uv2, Vector4(1, 1, 1, 1)) << "corners keep theirs";
  }
}

TEST_F(TextGradientTest, MultiplyTruncatesPerChannel) {
  struct Case {
    Color32 a, b, want;
  };
  // The wanted values fit a product divided by 256 with the fraction dropped: 255 * 255 = 65025
  // gives 254, and 128 * 255 = 32640 gives 127. Full white is therefore not neutral, and each
  // multiplication darkens a little.
  const Case cases[] = {
      {{255, 255, 255, 255}, {255, 255, 255, 255}, {254, 254, 254, 254}},
      {{128, 255, 1, 0}, {255, 128, 255, 255}, {127, 127, 0, 0}},
      {{0, 0, 0, 255}, {200, 100, 50, 255}, {0, 0, 0, 254}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextGradient::Multiply(c.a, c.b), c.want);
}

// Black text under a multiplied gradient stays black, cuts included.
TEST_F(TextGradientTest, MultipliedBlackTextStaysBlack) {
  for (bool vertical : {true, false}) {
    VertexHelper vh;
    AddGlyph(vh, 0, {0, 0, 0, 255});
    TextGradient* g = Gradient3(vertical);
    g->isMultiplyTextColor = true;
    g->ModifyMesh(vh);
    std::vector<UIVertex> s = Stream(vh);
    ASSERT_EQ(s.size(), 12u);
    // Alpha is blanked on both sides because multiplying takes it from 255 to 254; only the three
    // colour channels have to be 0.
    for (const UIVertex& v : s) EXPECT_EQ(Color32(v.color.r, v.color.g, v.color.b, 0), Color32(0, 0, 0, 0));
  }
}

TEST_F(TextGradientTest, FewKeysAndKeysOutsideTheGlyph) {
  // One key: the glyph keeps its shape, in the key's colour.
  VertexHelper one;
  AddGlyph(one, 0, kRed);
  const std::vector<UIVertex> before = Stream(one);
  TextGradient* g = Gradient3(true);
  g->gradientColor.SetKeys({{Color::blue(), 0.3f}}, {{1, 0}});
  g->ModifyMesh(one);
  std::vector<UIVertex> s = Stream(one);
  ASSERT_EQ(s.size(), 6u) << "the text stays visible";
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s[i].position, before[i].position);
    EXPECT_EQ(s[i].color, kBlue);
  }
  g->isMultiplyTextColor = true;
  VertexHelper tinted;
  AddGlyph(tinted, 0, kRed);
  g->ModifyMesh(tinted);
  // No channel but alpha is set in both colours, and alpha drops from 255 to 254 by the
  // truncation.
  EXPECT_EQ(Stream(tinted)[0].color, Color32(0, 0, 0, 254)) << "red times blue";

  // No keys: the mesh is left alone.
  g->gradientColor.SetKeys({}, {});
  VertexHelper none;
  AddGlyph(none, 0, kRed);
  g->ModifyMesh(none);
  // The vertex count tells an untouched mesh from a rewritten one: a quad stores 4 vertices, the
  // unfolded stream has 6.
  EXPECT_EQ(none.currentVertCount(), 4) << "still the quad";

  // A middle key past the end cuts at the end edge.
  g->isMultiplyTextColor = false;
  g->gradientColor.SetKeys({{Color::white(), 0}, {Color::red(), 1.5f}, {Color::blue(), 1}}, {{1, 0}});
  VertexHelper late;
  AddGlyph(late, 0);
  g->ModifyMesh(late);
  // Taken literally, 1.5 of the way down a glyph 10 high would be y = -5, outside the quad.
  EXPECT_FLOAT_EQ(Stream(late)[2].position.y, 0);
}

// On a label: the toolkit runs the effect after the label built its quads.
TEST_F(TextGradientTest, RunsInTheLabelsRebuild) {
  auto* go = GameObject::Create("label");
  go->AddComponent<RectTransform>()->set_sizeDelta({200, 40});
  auto* label = go->AddComponent<Text>();
  label->set_font(std::make_shared<FixedFont>());
  label->set_text("ab c");
  auto* g = go->AddComponent<TextGradient>();
  g->gradientColor.SetKeys({{Color::white(), 0}, {Color::red(), 0.5f}, {Color::blue(), 1}}, {{1, 0}});
  // The keys were written to the field after the component was added, so the label is marked dirty
  // here to build its mesh with them.
  label->SetVerticesDirty();
  // The space draws no quad, which leaves three glyphs: 12 vertices each when cut in two bands, 4
  // each as plain quads. Disabling the effect rebuilds the mesh without another dirty mark.
  EXPECT_EQ(label->mesh().vertices.size(), 3u * 12);
  g->set_enabled(false);
  EXPECT_EQ(label->mesh().vertices.size(), 3u * 4);
}

class TextExtendTest : public test::WorldTest {
 protected:
  // The box is wide enough for the short test lines, and a spacing of 10 makes a glyph's expected
  // move ten times its column offset.
  void SetUp() override {
    auto* go = GameObject::Create("label");
    go->AddComponent<RectTransform>()->set_sizeDelta({400, 100});
    label = go->AddComponent<Text>();
    label->set_font(std::make_shared<FixedFont>());
    label->fontSize = 10;
    extend = go->AddComponent<TextExtend>();
    extend->_useColSpacing = true;
    extend->_colSpacing = 10;
  }
  // How far spacing moves each drawn glyph (all six of its vertices alike).
  std::vector<float> Moves() {
    // Changing enabled makes the label rebuild, so the same text is measured without and with the
    // effect and the glyphs' own positions cancel out. The effect is enabled again on return,
    // which callers count on.
    extend->set_enabled(false);
    std::vector<UIVertex> plain;
    VertexHelper(label->mesh()).GetUIVertexStream(plain);
    extend->set_enabled(true);
    std::vector<UIVertex> spaced;
    VertexHelper(label->mesh()).GetUIVertexStream(spaced);
    EXPECT_EQ(spaced.size(), plain.size());
    std::vector<float> out;
    // The size check above does not stop the function, so the loop is bounded by both streams.
    for (std::size_t g = 0; g * 6 < spaced.size() && g * 6 < plain.size(); ++g) {
      const float dx = spaced[g * 6].position.x - plain[g * 6].position.x;
      for (std::size_t v = g * 6; v < g * 6 + 6; ++v)
        EXPECT_FLOAT_EQ(spaced[v].position.x - plain[v].position.x, dx) << "glyph " << g;
      out.push_back(dx);
    }
    return out;
  }
  Text* label = nullptr;
  TextExtend* extend = nullptr;
};

TEST_F(TextExtendTest, SpacingFollowsTheAlignment) {
  struct Case {
    const char* name;
    TextAnchor anchor;
    std::string text;
    std::vector<float> moves;  // per drawn glyph
  };
  // With n columns in a line, column i moves by 10 * i when left aligned, 10 * (i - (n - 1)) when
  // right aligned and 10 * (i - (n - 1) / 2) when centred. For "abcd" centred that is -15, -5, 5,
  // 15. In "ab c" the c is in column 3 of 4, hence 30 on the left and 0 on the right.
  const Case cases[] = {
      {"left", TextAnchor::UpperLeft, "abc", {0, 10, 20}},
      {"right", TextAnchor::MiddleRight, "abc", {-20, -10, 0}},
      {"centre, odd", TextAnchor::LowerCenter, "abc", {-10, 0, 10}},
      {"centre, even", TextAnchor::UpperCenter, "abcd", {-15, -5, 5, 15}},
      {"lines each from their own start", TextAnchor::UpperLeft, "ab\ncde", {0, 10, 0, 10, 20}},
      {"right, per line", TextAnchor::LowerRight, "abc\nd\nef", {-20, -10, 0, 0, -10, 0}},
      // Blanks keep their column though they draw nothing.
      {"a space", TextAnchor::UpperLeft, "ab c", {0, 10, 30}},
      {"a space, right", TextAnchor::UpperRight, "ab c", {-30, -20, 0}},
      {"markup takes no column", TextAnchor::UpperLeft, "<b>ab</b>c", {0, 10, 20}},
      {"an empty line", TextAnchor::UpperLeft, "a\n\nbc", {0, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label->alignment = c.anchor;
    label->set_text(c.text);
    EXPECT_EQ(Moves(), c.moves);
  }
  EXPECT_EQ(extend->_alignment, TextExtend::Align::Left) << "taken from the label";
}

// Lines the label cut off draw nothing; spacing stays within the stream.
TEST_F(TextExtendTest, TruncatedLinesAreNotIndexed) {
  // A height of 15 leaves room for one line at size 10. The text has eight letters but the mesh
  // only two quads, so walking the text without regard to the stream's length would run past the
  // vertices.
  label->GetComponent<RectTransform>()->set_sizeDelta({400, 15});
  label->verticalOverflow = VerticalWrapMode::Truncate;
  label->set_text("ab\ncdef\ngh");
  EXPECT_EQ(Moves(), (std::vector<float>{0, 10}));
}

TEST_F(TextExtendTest, WarpRaisesTheMiddleMost) {
  extend->_useColSpacing = false;
  extend->_useWarp = true;
  extend->_warp = 20;
  // Stream x from -100 to 100, so the middle is 0.
  const float xs[] = {-100, -50, 0, 50, 100, 75};
  // The lifts follow a parabola, 20 * (1 - (x / 100)^2): x = 50 gives 20 * 0.75 = 15 and x = 75
  // gives 20 * 0.4375 = 8.75. Both ends stay where they are.
  const float lifts[] = {0, 15, 20, 15, 0, 8.75f};
  VertexHelper vh;
  std::vector<UIVertex> in(6);
  for (int i = 0; i < 6; ++i) in[i].position = {xs[i], 0, 0};
  vh.AddUIVertexTriangleStream(in);
  extend->ModifyMesh(vh);
  std::vector<UIVertex> out = Stream(vh);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_FLOAT_EQ(extend->_middleX, 0);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i].position.y, lifts[i]) << "x " << xs[i];

  // A warp length of 0 raises nothing and makes no NaN.
  extend->_warpLength = 0;
  // The second pass runs on the mesh that is already bent. Vertex 2 lies on the middle, where
  // dividing by a zero length would be 0 / 0; it has to keep its 20 rather than rise to 40.
  extend->ModifyMesh(vh);
  for (const UIVertex& v : Stream(vh)) EXPECT_FALSE(std::isnan(v.position.y));
  EXPECT_FLOAT_EQ(Stream(vh)[2].position.y, 20);
}

TEST_F(TextExtendTest, WarpAndSpacingOnALabel) {
  extend->_useWarp = true;
  extend->_warp = 20;
  label->set_text("abc");
  // Bending changes y only, so the horizontal moves are those of spacing alone.
  std::vector<float> moves = Moves();
  EXPECT_EQ(moves, (std::vector<float>{0, 10, 20}));
  std::vector<UIVertex> s;
  VertexHelper(label->mesh()).GetUIVertexStream(s);
  float top = -1e9f;
  for (const UIVertex& v : s) top = std::fmax(top, v.position.y);
  extend->set_enabled(false);
  std::vector<UIVertex> plain;
  VertexHelper(label->mesh()).GetUIVertexStream(plain);
  float plain_top = -1e9f;
  for (const UIVertex& v : plain) plain_top = std::fmax(plain_top, v.position.y);
  // The middle glyph's corners lie to the sides of the exact middle and may get less than the full
  // 20, so half of it is asked for.
  EXPECT_GT(top, plain_top + 10) << "the middle glyph rose";
  // Nothing to do for an empty label.
  extend->set_enabled(true);
  label->set_text("");
  EXPECT_EQ(label->mesh().vertices.size(), 0u);
}

}  // namespace
}  // namespace hestrel
