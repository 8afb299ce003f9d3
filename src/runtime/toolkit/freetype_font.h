#pragma once

#include <array>
#include <memory>
#include <string>

#include "runtime/toolkit/font.h"

namespace hestrel {

// A font file read with FreeType. Bold and italic come from the family's
// own faces when they sit beside the file (Name-Bold.ttf, Name-Italic.ttf or
// Name-Oblique.ttf, Name-BoldItalic.ttf or Name-BoldOblique.ttf), else
// FreeType emboldens or slants the regular face.
//
// Metrics are FreeType's for the hinted glyph at the pixel size: advance
// (rounded to whole pixels), minX = bitmap left, maxX = left + width,
// maxY = bitmap top, minY = top - rows.
class FreeTypeFont : public Font {
 public:
  // Null when the file is missing or no font.
  static std::shared_ptr<FreeTypeFont> Open(const std::string& path);
  ~FreeTypeFont() override;

  int lineHeight(int size) const override;
  int ascent(int size) const override;
  bool HasCharacter(char32_t c) const override;
  // The face file used for a style ("" when it is the regular face, slanted or emboldened).
  const std::string& facePath(FontStyle style) const;

 protected:
  bool RenderGlyph(char32_t c, int size, FontStyle style, CharacterInfo& metrics, GlyphBitmap* bitmap) override;

 private:
  struct Impl;
  explicit FreeTypeFont(std::string name, std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hestrel
