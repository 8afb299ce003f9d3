/*
 * Draws glyphs with FreeType from a regular font file and, where they exist beside it, the
 * family's bold, italic and bold italic files. Open loads the faces once into Impl; a style
 * without its own file is synthesised from the regular face when RenderGlyph runs. A face carries
 * one current size and one glyph slot, which the measuring and drawing methods share, so each sets
 * the size before it reads anything.
 */
#include "runtime/toolkit/freetype_font.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

namespace hestrel {

// Owns the library and the faces opened from it. Faces are released first, because closing the
// library destroys any face still open and a later FT_Done_Face would free it twice.
struct FreeTypeFont::Impl {
  FT_Library library = nullptr;
  std::array<FT_Face, 4> faces{};  // by style; null: the regular face, synthesised
  std::array<std::string, 4> paths;
  mutable int sized = -1;  // the pixel size the regular face is set to

  ~Impl() {
    for (FT_Face f : faces)
      if (f) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
  FT_Face Regular() const { return faces[0]; }
  // A width of 0 tells FreeType to use the height for both.
  bool SetSize(FT_Face face, int size) const { return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0; }
};

namespace {

FT_Face OpenFace(FT_Library lib, const std::string& path) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) return nullptr;
  // Fonts with only fixed bitmap sizes are refused, since callers ask for arbitrary pixel sizes
  // and synthesised styles need outlines.
  if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
    FT_Done_Face(face);
    return nullptr;
  }
  return face;
}

// The family's file for a style beside `path`, or "".
std::string StyleFile(const std::string& path, FontStyle style) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::string stem = p.stem().string();
  // "LiberationSans-Regular" becomes "LiberationSans", so bold looks for "LiberationSans-Bold"
  // with the same extension. A stem without such a suffix is used whole.
  for (const char* suffix : {"-Regular", "-Roman", "-Book"})
    if (stem.size() > std::strlen(suffix) && stem.ends_with(suffix)) stem.resize(stem.size() - std::strlen(suffix));
  std::vector<const char*> names;
  if (style == FontStyle::Bold) names = {"-Bold"};
  if (style == FontStyle::Italic) names = {"-Italic", "-Oblique"};
  if (style == FontStyle::BoldAndItalic) names = {"-BoldItalic", "-BoldOblique"};
  for (const char* n : names) {
    fs::path candidate = p.parent_path() / (stem + n + p.extension().string());
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate.string();
  }
  return {};
}

// FreeType measures in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel, so 95
// gives 1 and 100 gives 2.
int Pixels(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

}  // namespace

std::shared_ptr<FreeTypeFont> FreeTypeFont::Open(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  impl->faces[0] = OpenFace(impl->library, path);
  // Only the regular face is required. On this return Impl's destructor closes the library.
  if (!impl->faces[0]) return nullptr;
  for (FontStyle s : {FontStyle::Bold, FontStyle::Italic, FontStyle::BoldAndItalic}) {
    std::string file = StyleFile(path, s);
    if (file.empty()) continue;
    if (FT_Face f = OpenFace(impl->library, file)) {
      impl->faces[static_cast<int>(s)] = f;
      impl->paths[static_cast<int>(s)] = file;
    }
  }
  impl->paths[0] = path;
  std::string name = impl->faces[0]->family_name ? impl->faces[0]->family_name : std::filesystem::path(path).stem().string();
  return std::shared_ptr<FreeTypeFont>(new FreeTypeFont(std::move(name), std::move(impl)));
}

FreeTypeFont::FreeTypeFont(std::string name, std::unique_ptr<Impl> impl) : Font(std::move(name)), impl_(std::move(impl)) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
FreeTypeFont::~FreeTypeFont() = default;

// Empty for a style that has no file of its own and is synthesised.
const std::string& FreeTypeFont::facePath(FontStyle style) const { return impl_->paths[static_cast<int>(style)]; }

int FreeTypeFont::lineHeight(int size) const {
  if (size <= 0 || !impl_->SetSize(impl_->Regular(), size)) return 0;
  return Pixels(impl_->Regular()->size->metrics.height);
}

int FreeTypeFont::ascent(int size) const {
  if (size <= 0 || !impl_->SetSize(impl_->Regular(), size)) return 0;
  return Pixels(impl_->Regular()->size->metrics.ascender);
}

bool FreeTypeFont::HasCharacter(char32_t c) const { return FT_Get_Char_Index(impl_->Regular(), c) != 0; }

bool FreeTypeFont::RenderGlyph(char32_t c, int size, FontStyle style, CharacterInfo& m, GlyphBitmap* bitmap) {
  if (size <= 0 || size > 4096) return false;
  FT_Face face = impl_->faces[static_cast<int>(style)];
  bool synthetic = face == nullptr;
  if (synthetic) face = impl_->Regular();
  FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0 || !impl_->SetSize(face, size)) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Slant and weight are applied to the loaded outline, so both must come before FT_Render_Glyph
  // turns it into pixels. Bold italic gets both.
  if (synthetic && (style == FontStyle::Italic || style == FontStyle::BoldAndItalic)) FT_GlyphSlot_Oblique(slot);
  if (synthetic && (style == FontStyle::Bold || style == FontStyle::BoldAndItalic)) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& b = slot->bitmap;
  // Read only now, because emboldening changes the advance and rendering sets the bitmap's
  // position. With left 1, width 7, top 10 and 13 rows, the box is 1 to 8 across and -3 to 10 up.
  m.advance = Pixels(slot->advance.x);
  m.minX = slot->bitmap_left;
  m.maxX = slot->bitmap_left + static_cast<int>(b.width);
  m.maxY = slot->bitmap_top;
  m.minY = slot->bitmap_top - static_cast<int>(b.rows);
  if (bitmap) {
    bitmap->width = static_cast<int>(b.width);
    bitmap->height = static_cast<int>(b.rows);
    bitmap->coverage.resize(static_cast<std::size_t>(b.width) * b.rows);
    // The slot's bitmap is overwritten by the next glyph loaded, so it is copied out. Its rows are
    // pitch bytes apart, which can exceed the width; the copy is packed tight, as Font::Place
    // indexes it.
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x)
        bitmap->coverage[y * b.width + x] = b.buffer[static_cast<std::ptrdiff_t>(y) * b.pitch + x];
  }
  return true;
}

}  // namespace hestrel
