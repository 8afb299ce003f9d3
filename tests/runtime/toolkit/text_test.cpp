/*
 * Checks text from the glyph up: the metrics and atlas of fonts, then the quads a generator lays
 * out from them, then a label that turns those quads into a mesh. Real font files are compared
 * with FreeType called directly, while the layout tests use the fixed font, whose simple metrics
 * let positions be worked out by hand. A font's glyphs share one atlas texture, and when it grows
 * their texture coordinates change, so listeners are told and labels on that font must rebuild.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/assets/texture.h"
#include "runtime/core/game_object.h"
#include "runtime/toolkit/freetype_font.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/text.h"
#include "support/log_capture.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

// This file has to be installed on the machine running the tests; when it can't be opened the
// metrics test fails instead of being skipped.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads a glyph's metrics with FreeType itself, as the font must report them.
CharacterInfo ReadWithFreeType(const char* path, char32_t c, int size) {
  FT_Library lib;
  FT_Face face;
  CharacterInfo m;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, path, 0, &face), 0);
  // A width of 0 tells FreeType to use the same value as the height.
  FT_Set_Pixel_Sizes(face, 0, size);
  EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
  // The advance is in 64ths of a pixel, so adding 32 before the shift rounds to the nearest whole
  // pixel: 1433 / 64 is about 22.4 and gives 22.
  m.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  m.minX = face->glyph->bitmap_left;
  m.maxX = m.minX + static_cast<int>(face->glyph->bitmap.width);
  m.maxY = face->glyph->bitmap_top;
  // bitmap_top is measured upwards from the baseline, and rows run down from it. A glyph that
  // reaches below the baseline therefore gets a negative minY.
  m.minY = m.maxY - static_cast<int>(face->glyph->bitmap.rows);
  // The glyph's numbers are already copied out, since they belong to the face. The face goes
  // before the library, because closing the library destroys its remaining faces as well.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return m;
}

TEST(FreeTypeFont, GlyphMetricsAreFreeTypesOwn) {
  auto font = FreeTypeFont::Open(kDejaVu);
  ASSERT_NE(font, nullptr);
  // The set takes in a descender, a glyph that sits low on the line, a wide block, a blank with no
  // bitmap, and a character the font lacks.
  for (char32_t c : {U'A', U'g', U'_', U'\u2587', U' ', U'中'}) {
    SCOPED_TRACE(static_cast<int>(c));
    font->RequestCharacter(c, 28, FontStyle::Normal);
    CharacterInfo got;
    bool has = font->GetCharacterInfo(c, got, 28);
    if (c == U'中') {  // DejaVu Sans has no CJK: zeros and false
      EXPECT_FALSE(has);
      EXPECT_EQ(got.advance, 0);
      EXPECT_EQ(got.maxY, 0);
      continue;
    }
    ASSERT_TRUE(has);
    CharacterInfo want = ReadWithFreeType(kDejaVu, c, 28);
    EXPECT_EQ(got.advance, want.advance);
    EXPECT_EQ(got.minX, want.minX);
    EXPECT_EQ(got.maxX, want.maxX);
    EXPECT_EQ(got.minY, want.minY);
    EXPECT_EQ(got.maxY, want.maxY);
  }
  // The few values the rich-text label's layout was checked against.
  CharacterInfo block, under;
  // Both characters were requested at size 28 in the loop above, so their metrics can be read
  // without another request.
  font->GetCharacterInfo(U'\u2587', block, 28);
  font->GetCharacterInfo(U'_', under, 28);
  EXPECT_EQ(block.advance, 22);
  EXPECT_EQ(under.advance, 14);
  EXPECT_EQ(font->facePath(FontStyle::Bold), "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  font->RequestCharacter(U'A', 28, FontStyle::Bold);
  CharacterInfo bold;
  ASSERT_TRUE(font->GetCharacterInfo(U'A', bold, 28, FontStyle::Bold));
  // Bold metrics have to come from the separate bold file, not from the regular face.
  EXPECT_EQ(bold.advance, ReadWithFreeType("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", U'A', 28).advance);
}

TEST(FreeTypeFont, ArialIsLiberationSansAndABadFileFallsBackToTheFixedFontWithOneLine) {
  auto arial = Font::GetBuiltin("Arial.ttf");
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(arial->fontName(), "Liberation Sans");
  // A second lookup returns the very same font object.
  EXPECT_EQ(Font::GetBuiltin("Arial.ttf"), arial);

  // Capturing starts only after the builtin font is loaded, so the counts below cover just the two
  // failed loads.
  test::LogCapture log;
  auto missing = Font::Load("/no/such/font.ttf");
  EXPECT_EQ(missing->fontName(), "Fixed");
  // This file exists but holds no font, so it exercises a failed parse, where the path above
  // exercises a failed open. HESTREL_SOURCE_DIR must be set, since a std::string can't be built
  // from a null pointer.
  auto notFont = Font::Load(std::string(std::getenv("HESTREL_SOURCE_DIR")) + "/CMakeLists.txt");
  EXPECT_EQ(notFont->fontName(), "Fixed");
  EXPECT_EQ(log.Count(LogLevel::Warning, "fixed-metric font stands in"), 2);
  // Two lines in total, so neither failure logs anything besides its single warning.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Font, AGrownAtlasKeepsEveryGlyphAndTellsItsListeners) {
  FixedFont font;
  int heard = 0;
  // The listener list is shared by all fonts, so only calls about this font are counted.
  int id = Font::AddTextureRebuiltListener([&](Font* f) { heard += f == &font; });
  int before = font.texture()->width();
  // 300 glyphs of 40 x 80 pixels do not fit 256 x 256.
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) font.RequestCharacter(c, 80, FontStyle::Normal);
  // The lambda refers to locals of this test, so it must be gone before they are. Removing it
  // ahead of the ASSERT lines means an early return can't leave it registered.
  Font::RemoveTextureRebuiltListener(id);
  EXPECT_GT(heard, 0);
  EXPECT_EQ(heard, font.atlasRebuilds());
  EXPECT_GT(font.texture()->width() * font.texture()->height(), before * before);
  // Every glyph's corners still frame its own opaque pixels in the new atlas.
  for (char32_t c : {char32_t(0x4E00), char32_t(0x4E00 + 299)}) {
    CharacterInfo ci;
    ASSERT_TRUE(font.GetCharacterInfo(c, ci, 80));
    const Texture2D& t = *font.texture();
    int x = static_cast<int>((ci.uvTopLeft.x + ci.uvTopRight.x) / 2 * t.width());
    // Texture coordinates run upwards while pixel rows count from the top, hence the 1 - v.
    int y = static_cast<int>((1 - (ci.uvTopLeft.y + ci.uvBottomLeft.y) / 2) * t.height());
    EXPECT_EQ(t.GetPixel32(x, y).a, 255);
    // Coordinates left over from a smaller atlas would fail here: 40 / 256 read against a width of
    // 512 comes out as 80 pixels.
    EXPECT_NEAR((ci.uvTopRight.x - ci.uvTopLeft.x) * t.width(), 40, 1e-3);
  }
  CharacterInfo none;
  EXPECT_FALSE(font.GetCharacterInfo(U'\x01', none, 80));  // never requested, and missing
}

// Glyph() answers ASCII characters from a small table kept for the last size
// and style; switching sizes and styles, and growing the atlas, must still
// give each request its own glyph with its current corners.
TEST(Font, GlyphsOfEachSizeAndStyleStayApartAndFollowTheAtlas) {
  FixedFont font;
  struct Ask {
    char32_t c;
    int size;
    FontStyle style;
    int advance;
  } asks[] = {{'A', 10, FontStyle::Normal, 5}, {'A', 20, FontStyle::Normal, 10}, {'A', 10, FontStyle::Normal, 5},
              {'B', 30, FontStyle::Bold, 15},  {'A', 30, FontStyle::Bold, 15},    {'A', 30, FontStyle::Normal, 15},
              {'A', 20, FontStyle::Normal, 10}, {0x4E00, 20, FontStyle::Normal, 10}, {'\x01', 20, FontStyle::Normal, 0}};
  // The second round asks again for glyphs that the first has already placed, still switching size
  // and style between requests.
  for (int round = 0; round < 2; ++round)
    for (const auto& a : asks) {
      const CharacterInfo& ci = font.Glyph(a.c, a.size, a.style);
      EXPECT_EQ(ci.advance, a.advance) << static_cast<int>(a.c) << " at " << a.size;
      // The missing character has advance 0, and nothing is expected of its size.
      if (a.advance) {
        EXPECT_EQ(ci.size, a.size);
      }
    }
  // This reference is kept across the atlas growth below, to see whether the entry behind it is
  // updated in place.
  const CharacterInfo& a10 = font.Glyph('A', 10, FontStyle::Normal);
  for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) font.RequestCharacter(c, 80, FontStyle::Normal);
  ASSERT_GT(font.atlasRebuilds(), 0);
  CharacterInfo now;
  ASSERT_TRUE(font.GetCharacterInfo('A', now, 10));
  const CharacterInfo& again = font.Glyph('A', 10, FontStyle::Normal);
  // The same address with fresh corners: the table entry was refreshed, not replaced or left
  // stale.
  EXPECT_EQ(&again, &a10);
  EXPECT_EQ(again.uvTopLeft, now.uvTopLeft);
  EXPECT_EQ(again.uvBottomRight, now.uvBottomRight);
}

// Glyph quads of the fixed font at size 10: advance 5, box x 0..5, y -2..8, lines 10 apart.
struct LayoutCase {
  const char* name;
  const char* text;
  TextAnchor anchor;
  HorizontalWrapMode wrap;
  Vector2 extents;
  // With extents {40, 40} the rect runs from -20 to 20 on both axes, so upper-left text starts at
  // {-20, 20}, and "ab", 10 wide, starts at {10, -10} when aligned lower right.
  std::vector<Vector2> topLefts;  // of each quad, in the rect's space (pivot at its centre)
  int lines;
};

TEST(TextGenerator, TheFixedFontLaysOutAsTheContractSays) {
  FixedFont font;
  // In 20 units "ab cd" would need 25, so it breaks at the space. In 15 units three letters fit on
  // a line. A height of 25 holds two lines of 10, and the third is dropped. Blanks still advance:
  // in "a b" the b stands 10 to the right of the a.
  const LayoutCase cases[] = {
      {"upper left", "ab", TextAnchor::UpperLeft, HorizontalWrapMode::Wrap, {40, 40}, {{-20, 20}, {-15, 20}}, 1},
      {"blanks take no quad", "a b\tc\r\n", TextAnchor::UpperLeft, HorizontalWrapMode::Overflow, {40, 40},
       {{-20, 20}, {-10, 20}, {0, 20}}, 2},
      {"middle centre", "ab", TextAnchor::MiddleCenter, HorizontalWrapMode::Wrap, {40, 40}, {{-5, 5}, {0, 5}}, 1},
      {"lower right", "ab", TextAnchor::LowerRight, HorizontalWrapMode::Wrap, {40, 40}, {{10, -10}, {15, -10}}, 1},
      {"line feed", "a\nb", TextAnchor::UpperLeft, HorizontalWrapMode::Wrap, {40, 40}, {{-20, 20}, {-20, 10}}, 2},
      {"wraps at the last space", "ab cd ef", TextAnchor::UpperLeft, HorizontalWrapMode::Wrap, {20, 40},
       {{-10, 20}, {-5, 20}, {-10, 10}, {-5, 10}, {-10, 0}, {-5, 0}}, 3},
      {"a long word breaks", "abcdefg", TextAnchor::UpperLeft, HorizontalWrapMode::Wrap, {15, 40},
       {{-7.5f, 20}, {-2.5f, 20}, {2.5f, 20}, {-7.5f, 10}, {-2.5f, 10}, {2.5f, 10}, {-7.5f, 0}}, 3},
      {"overflow does not wrap", "abcdefg", TextAnchor::UpperLeft, HorizontalWrapMode::Overflow, {15, 40},
       {{-7.5f, 20}, {-2.5f, 20}, {2.5f, 20}, {7.5f, 20}, {12.5f, 20}, {17.5f, 20}, {22.5f, 20}}, 1},
      {"lines that do not fit are cut", "a\nb\nc", TextAnchor::UpperLeft, HorizontalWrapMode::Wrap, {40, 25},
       {{-20, 12.5f}, {-20, 2.5f}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextGenerator gen;
    TextGenerationSettings s;
    s.font = &font;
    s.fontSize = 10;
    s.textAnchor = c.anchor;
    s.horizontalOverflow = c.wrap;
    s.generationExtents = c.extents;
    ASSERT_TRUE(gen.Populate(c.text, s));
    ASSERT_EQ(gen.vertexCount(), static_cast<int>(c.topLefts.size()) * 4);
    for (std::size_t q = 0; q < c.topLefts.size(); ++q) {
      const auto& v = gen.verts();
      Vector2 tl = c.topLefts[q];
      // Corners come in the order top-left, top-right, bottom-right, bottom-left, with y falling
      // by the 10 units of the box.
      EXPECT_EQ(Vector2(v[q * 4].position.x, v[q * 4].position.y), tl) << "quad " << q;
      EXPECT_EQ(Vector2(v[q * 4 + 1].position.x, v[q * 4 + 1].position.y), tl + Vector2(5, 0));
      EXPECT_EQ(Vector2(v[q * 4 + 2].position.x, v[q * 4 + 2].position.y), tl + Vector2(5, -10));
      EXPECT_EQ(Vector2(v[q * 4 + 3].position.x, v[q * 4 + 3].position.y), tl + Vector2(0, -10));
    }
    EXPECT_EQ(gen.lineCount(), c.lines);
  }
}

TEST(TextGenerator, RichTextTagsColourSizeAndStyleAndAreNotDrawn) {
  FixedFont font;
  TextGenerator gen;
  TextGenerationSettings s;
  s.font = &font;
  s.fontSize = 10;
  s.color = Color::white();
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  s.generationExtents = {100, 100};
  ASSERT_TRUE(gen.Populate("a<color=blue>b<color=#ff000080>c</color></color><size=20>d</size><b>e</b></i>", s));
  EXPECT_EQ(gen.visibleText(), U"abcde</i>");  // an unmatched closing tag is text
  // Nine visible characters: five letters and the four of the stray tag. Matched tags produce no
  // vertices.
  ASSERT_EQ(gen.vertexCount(), 9 * 4);
  const auto& v = gen.verts();
  EXPECT_EQ(v[0].color, Color32(255, 255, 255, 255));
  EXPECT_EQ(v[4].color, Color32(0, 0, 255, 255));
  // The inner colour wins while it is open, and its last two hex digits are the alpha: 80 is 128.
  EXPECT_EQ(v[8].color, Color32(255, 0, 0, 128));
  EXPECT_EQ(v[14].position.y - v[12].position.y, -20);  // d at size 20: a box 20 high
  EXPECT_FLOAT_EQ(v[13].position.x - v[12].position.x, 10);

  s.richText = false;
  gen.Populate("<b>x</b>", s);
  // With rich text off the tags are ordinary characters, so all eight get quads. The quads of the
  // previous call are gone.
  EXPECT_EQ(gen.vertexCount(), 8 * 4);
  EXPECT_EQ(gen.Populate("x", TextGenerationSettings{}), false);  // no font
}

class TextLabelTest : public test::WorldTest {};

TEST_F(TextLabelTest, ALabelBuildsFourVerticesADrawnGlyphAndFollowsItsSettings) {
  auto font = std::make_shared<FixedFont>();
  auto* go = GameObject::Create("label");
  go->AddComponent<RectTransform>()->set_sizeDelta({200, 40});
  auto* label = go->AddComponent<Text>();
  label->set_font(font);
  label->fontSize = 10;
  label->set_text("Hello, world");
  EXPECT_EQ(label->mesh().vertices.size(), 11u * 4);  // the space takes none
  EXPECT_EQ(label->mesh().indices.size(), 11u * 6);
  EXPECT_EQ(label->mainTexture(), font->texture());
  label->alignment = TextAnchor::UpperRight;
  // Vertex 41 is the top-right corner of the eleventh quad, the final d. The rect is 200 wide
  // around its centre, so right-aligned text ends at 100.
  EXPECT_FLOAT_EQ(label->mesh().vertices[1 + 10 * 4].position.x, 100);
  // The blank counts here although it has no quad: 12 characters of 5 make 60.
  EXPECT_FLOAT_EQ(label->preferredWidth(), 60);

  // An atlas rebuild makes labels on that font rebuild, unless they opted out.
  int built = label->rebuildCount();
  for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) font->RequestCharacter(c, 60, FontStyle::Normal);
  ASSERT_GT(font->atlasRebuilds(), 0);
  EXPECT_TRUE(label->verticesDirty());
  // Asking for the mesh is what carries out the pending rebuild. It also leaves the label clean,
  // so the check after opting out starts from a known state.
  label->mesh();
  EXPECT_EQ(label->rebuildCount(), built + 1);
  label->disableFontTextureRebuiltCallback = true;
  // A different range of characters, so these requests are for new glyphs and not ones already in
  // the atlas.
  for (char32_t c = 0x5000; c < 0x5000 + 800; ++c) font->RequestCharacter(c, 60, FontStyle::Normal);
  EXPECT_FALSE(label->verticesDirty());
}

}  // namespace
}  // namespace hestrel
