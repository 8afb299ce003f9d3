#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

class Texture2D;

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// A glyph as the text code reads it: whole pixels, relative to the pen on
// the baseline, y up; the four corners of its picture in the font's atlas.
struct CharacterInfo {
  char32_t index = 0;
  int size = 0;
  FontStyle style = FontStyle::Normal;
  int advance = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  Vector2 uvBottomLeft, uvBottomRight, uvTopRight, uvTopLeft;
  int glyphWidth() const { return maxX - minX; }
  int glyphHeight() const { return maxY - minY; }
};

// A glyph's coverage, rows from the top (one byte a pixel).
struct GlyphBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;
};

// A font: glyph metrics at a pixel size and style, and an atlas texture with
// the glyphs asked for so far. Like the engine's dynamic fonts, a glyph has
// to be requested (RequestCharactersInTexture) before GetCharacterInfo finds
// it; when a request does not fit, the atlas grows and every glyph moves,
// and the texture-rebuilt listeners hear about it. A character the font does
// not have answers false with zeros. Main thread only.
class Font : public Object {
 public:
  ~Font() override;

  const std::string& fontName() const { return font_name_; }
  // The size used when a request asks for size 0.
  virtual int fontSize() const { return 16; }
  // Distance between baselines and from the top of a line to its baseline, in pixels.
  virtual int lineHeight(int size) const = 0;
  virtual int ascent(int size) const = 0;
  virtual bool HasCharacter(char32_t c) const = 0;

  // `characters` is UTF-8.
  void RequestCharactersInTexture(std::string_view characters, int size = 0, FontStyle style = FontStyle::Normal);
  void RequestCharacter(char32_t c, int size, FontStyle style) { Glyph(c, size, style); }
  // Requests one glyph and answers where its info lives (zeros when the font
  // does not have it). The address stays valid for the font's life; a later
  // request that grows the atlas changes the UVs found there.
  const CharacterInfo& Glyph(char32_t c, int size, FontStyle style);
  bool GetCharacterInfo(char32_t c, CharacterInfo& info, int size = 0, FontStyle style = FontStyle::Normal) const;

  // The atlas: white pixels, the glyphs' coverage in alpha.
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  int atlasRebuilds() const { return rebuilds_; }

  // Called with the font each time its atlas is rebuilt.
  using RebuiltListener = std::function<void(Font*)>;
  static int AddTextureRebuiltListener(RebuiltListener listener);
  static void RemoveTextureRebuiltListener(int id);

  // A FreeType font from a file; a file that is missing or no font gives the
  // fixed-metric font instead, with one line in the log.
  static std::shared_ptr<Font> Load(const std::string& path);
  // The engine's built-in fonts by name: "Arial.ttf" is Liberation Sans
  // (metric-compatible with Arial), else DejaVu Sans, else the fixed font.
  static std::shared_ptr<Font> GetBuiltin(std::string_view name);
  // Where GetBuiltin looks for font files, in order.
  static std::vector<std::string>& searchFolders();

 protected:
  explicit Font(std::string name);
  // Measures (and draws, when `bitmap` is given) one glyph. False when the
  // font does not have it.
  virtual bool RenderGlyph(char32_t c, int size, FontStyle style, CharacterInfo& metrics,
                           GlyphBitmap* bitmap) = 0;

 private:
  struct Slot {
    CharacterInfo info;
    bool present = false;
  };
  static std::uint64_t Key(char32_t c, int size, FontStyle style) {
    return (static_cast<std::uint64_t>(c) << 24) | (static_cast<std::uint64_t>(size & 0x3FFFFF) << 2) |
           static_cast<std::uint64_t>(style);
  }
  int SizeOr(int size) const { return size > 0 ? size : fontSize(); }
  // Places a glyph in the atlas; false when it does not fit.
  bool Place(Slot& slot, const GlyphBitmap& bitmap);
  void RebuildAtlas(int width, int height);

  std::string font_name_;
  std::unordered_map<std::uint64_t, Slot> glyphs_;
  // The ASCII glyphs already requested at the last size and style asked for,
  // by character: a label's text mostly asks for those. They point into
  // `glyphs_`, whose entries never move.
  struct AsciiPage {
    int size = 0;
    FontStyle style = FontStyle::Normal;
    std::array<const CharacterInfo*, 128> glyphs{};
  };
  AsciiPage ascii_;
  std::shared_ptr<Texture2D> texture_;
  int pen_x_ = 0, pen_y_ = 0, shelf_height_ = 0;
  int rebuilds_ = 0;
};

// Every glyph a box of known size: advance size / 2 (at least 1), from 0 to
// the advance across and from -(size / 5) to size * 4 / 5 up; lines size
// apart. Characters below U+0020 and U+007F are missing; a space has its
// advance and an empty box. For tests and as the fallback font.
class FixedFont : public Font {
 public:
  FixedFont() : Font("Fixed") {}
  int lineHeight(int size) const override { return size; }
  int ascent(int size) const override { return size * 4 / 5; }
  bool HasCharacter(char32_t c) const override { return c >= 0x20 && c != 0x7F && c <= 0x10FFFF; }

 protected:
  bool RenderGlyph(char32_t c, int size, FontStyle style, CharacterInfo& metrics, GlyphBitmap* bitmap) override;
};

}  // namespace hestrel
