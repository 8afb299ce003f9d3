#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/toolkit/font.h"
#include "runtime/toolkit/vertex_helper.h"

namespace hestrel {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextGenerationSettings {
  Font* font = nullptr;
  Color color = Color::white();
  int fontSize = 14;
  float lineSpacing = 1;
  bool richText = true;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 generationExtents;        // the rectangle's size
  Vector2 pivot{0.5f, 0.5f};        // the rectangle's pivot: vertices are relative to it
  float scaleFactor = 1;            // glyphs are generated at fontSize * scaleFactor, then scaled back
};

// One line of a generated text.
struct UILineInfo {
  int startCharIdx = 0;  // index of its first character in the visible text
  int height = 0;
  float topY = 0;
};

// One character of the visible text (markup removed).
struct UICharInfo {
  Vector2 cursorPos;  // the pen's position before it, on the baseline
  float charWidth = 0;
};

// Lays a text out in a rectangle and emits its glyph quads. The contract the
// interface code relies on is written down in docs/toolkit.md.
class TextGenerator {
 public:
  // False (and no output) when the settings have no font.
  bool Populate(std::string_view text, const TextGenerationSettings& settings);

  // One drawn glyph: its edges, relative to the pivot in the rectangle's
  // units, its corners in the font's atlas and its colour.
  struct GlyphQuad {
    float left, right, top, bottom;
    Vector2 uvTopLeft, uvTopRight, uvBottomRight, uvBottomLeft;
    Color32 color;
  };
  const std::vector<GlyphQuad>& quads() const { return quads_; }
  // The quads as vertices, four a quad: top-left, top-right, bottom-right,
  // bottom-left (written out on first use after a Populate).
  const std::vector<UIVertex>& verts() const;
  int vertexCount() const { return static_cast<int>(quads_.size() * 4); }
  // Appends those vertices to `out`.
  void AppendVerts(std::vector<UIVertex>& out) const;
  const std::vector<UICharInfo>& characters() const { return characters_; }
  const std::vector<UILineInfo>& lines() const { return lines_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // The visible text: the text with its markup taken out, as code points.
  const std::u32string& visibleText() const { return visible_; }
  // For each character of the visible text, its index among the code points
  // of the text given to Populate (so a caller can find its own spans).
  const std::vector<std::uint32_t>& visibleSources() const { return sources_; }
  // How many characters of the visible text were laid out (not truncated).
  int characterCountVisible() const { return visible_count_; }
  // The width and height the laid-out text takes.
  Vector2 extents() const { return extents_; }

  // The size the text takes without wrapping (width) or wrapped to the
  // settings' width (height).
  float GetPreferredWidth(std::string_view text, TextGenerationSettings settings);
  float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

 private:
  struct Glyph {
    char32_t c;
    int size;
    FontStyle style;
    Color32 color;
  };
  void Parse(std::string_view text, const TextGenerationSettings& s);

  struct LineRange {
    std::size_t start, end;
    int size, height, ascent, width;
  };
  // Working buffers, kept between calls so a rebuild allocates nothing.
  std::u32string cps_;
  std::vector<Color32> colors_;
  std::vector<int> sizes_;
  std::vector<const CharacterInfo*> info_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
  std::vector<LineRange> kept_;

  std::vector<Glyph> glyphs_;
  std::u32string visible_;
  std::vector<std::uint32_t> sources_;
  std::vector<GlyphQuad> quads_;
  mutable std::vector<UIVertex> verts_;
  mutable bool verts_written_ = true;
  std::vector<UICharInfo> characters_;
  std::vector<UILineInfo> lines_;
  int visible_count_ = 0;
  Vector2 extents_;
};

// True for the characters that take no quad: space, tab, line feed and
// carriage return.
inline bool IsBlankForText(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A rich-text colour value: "#RRGGBB", "#RRGGBBAA" or a colour name
// (black, blue, cyan, gray/grey, green, magenta, red, white, yellow, and the
// engine's others). False for anything else.
bool ParseRichTextColor(std::string_view value, Color32& out);

}  // namespace hestrel
