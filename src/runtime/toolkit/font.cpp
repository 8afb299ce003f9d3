/*
 * Caches glyphs by character, size and style, and packs their pictures into one texture per font,
 * left to right on shelves that stack down from the top. A request goes through Glyph, which
 * returns a stored slot or has the subclass's RenderGlyph measure and draw a new one; Place then
 * copies the coverage in and writes the UVs. When Place finds no room, RebuildAtlas draws the
 * stored glyphs again into a larger texture, and the rebuilt listeners are called. Load and
 * GetBuiltin try FreeType first and fall back to FixedFont, which draws plain boxes.
 */
#include "runtime/toolkit/font.h"

#include <algorithm>
#include <filesystem>

#include "runtime/assets/texture.h"
#include "runtime/core/log.h"
#include "runtime/core/unicode.h"
#include "runtime/toolkit/freetype_font.h"

namespace hestrel {

namespace {

constexpr int kPadding = 1;  // empty pixels between glyphs, so sampling does not bleed
constexpr int kFirstAtlas = 256;

struct Listeners {
  int next_id = 1;
  std::vector<std::pair<int, Font::RebuiltListener>> list;
};
// One list serves all fonts, so a listener tells them apart by the pointer it receives. Ids count
// up from 1, and a removed id is not handed out again.
Listeners& RebuiltListeners() {
  static Listeners listeners;
  return listeners;
}

}  // namespace

Font::Font(std::string name) : font_name_(std::move(name)), texture_(std::make_shared<Texture2D>(kFirstAtlas, kFirstAtlas)) {}

Font::~Font() = default;

int Font::AddTextureRebuiltListener(RebuiltListener listener) {
  auto& l = RebuiltListeners();
  l.list.emplace_back(l.next_id, std::move(listener));
  return l.next_id++;
}

void Font::RemoveTextureRebuiltListener(int id) {
  auto& list = RebuiltListeners().list;
  std::erase_if(list, [id](const auto& p) { return p.first == id; });
}

void Font::RequestCharactersInTexture(std::string_view characters, int size, FontStyle style) {
  unicode::DecodeUtf8(characters, [&](char32_t c) { RequestCharacter(c, size, style); });
}

const CharacterInfo& Font::Glyph(char32_t c, int size, FontStyle style) {
  size = SizeOr(size);
  const bool ascii = c < ascii_.glyphs.size();
  if (ascii && size == ascii_.size && style == ascii_.style && ascii_.glyphs[c]) return *ascii_.glyphs[c];
  auto [it, fresh] = glyphs_.try_emplace(Key(c, size, style));
  Slot& slot = it->second;
  if (ascii) {
    // The page holds one size and style at a time. Another pair empties it first, or a character
    // could answer with metrics of the old size.
    if (size != ascii_.size || style != ascii_.style) ascii_ = {size, style, {}};
    ascii_.glyphs[c] = &slot.info;
  }
  // A character the font lacks keeps its slot with present false, so asking again returns the
  // stored zeros without another RenderGlyph call.
  if (!fresh) return slot.info;
  GlyphBitmap bitmap;
  CharacterInfo info;
  slot.present = RenderGlyph(c, size, style, info, &bitmap);
  if (!slot.present) {
    slot.info = CharacterInfo{};
    return slot.info;
  }
  info.index = c;
  info.size = size;
  info.style = style;
  slot.info = info;
  if (Place(slot, bitmap)) return slot.info;
  // Full: grow (keeping it within the texture limit) and lay every glyph out again.
  int w = texture_->width(), h = texture_->height();
  // The shorter side doubles, width first on a tie: 256x256 becomes 512x256, then 512x512.
  while (true) {
    if (w <= h) w *= 2; else h *= 2;
    if (w > Texture2D::maxSize() || h > Texture2D::maxSize()) {
      Log::Error("Font " + font_name_ + ": the glyph atlas is full; a glyph is drawn empty");
      slot.info.uvBottomLeft = slot.info.uvBottomRight = slot.info.uvTopRight = slot.info.uvTopLeft = {};
      return slot.info;
    }
    RebuildAtlas(w, h);
    if (Place(slot, bitmap)) break;
  }
  // Iterates over a copy, so a listener may add or remove listeners while it runs.
  for (auto& [id, fn] : std::vector(RebuiltListeners().list)) fn(this);
  return slot.info;
}

bool Font::GetCharacterInfo(char32_t c, CharacterInfo& info, int size, FontStyle style) const {
  auto it = glyphs_.find(Key(c, SizeOr(size), style));
  if (it == glyphs_.end() || !it->second.present) {
    info = CharacterInfo{};
    return false;
  }
  info = it->second.info;
  return true;
}

bool Font::Place(Slot& slot, const GlyphBitmap& bitmap) {
  int w = bitmap.width, h = bitmap.height;
  int tw = texture_->width(), th = texture_->height();
  // Past the right edge, the pen returns to the left and drops below the tallest glyph of the
  // shelf it leaves.
  if (pen_x_ + w + kPadding > tw) {
    pen_x_ = 0;
    pen_y_ += shelf_height_;
    shelf_height_ = 0;
  }
  if (w + kPadding > tw || pen_y_ + h + kPadding > th) return false;
  int x0 = pen_x_ + kPadding, y0 = pen_y_ + kPadding;  // y0 from the top
  auto& px = texture_->mutablePixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::size_t at = (static_cast<std::size_t>(y0 + y) * tw + (x0 + x)) * 4;
      px[at] = px[at + 1] = px[at + 2] = 255;
      px[at + 3] = bitmap.coverage[static_cast<std::size_t>(y) * w + x];
    }
  // Pixel rows count down from the top while v counts up, hence the 1 minus. In a 256x256 atlas, a
  // first glyph of 8x12 sits at (1, 1): u runs from 1/256 to 9/256 and v from 243/256 up to
  // 255/256.
  float u0 = static_cast<float>(x0) / tw, u1 = static_cast<float>(x0 + w) / tw;
  float vTop = 1 - static_cast<float>(y0) / th, vBottom = 1 - static_cast<float>(y0 + h) / th;
  slot.info.uvBottomLeft = {u0, vBottom};
  slot.info.uvBottomRight = {u1, vBottom};
  slot.info.uvTopRight = {u1, vTop};
  slot.info.uvTopLeft = {u0, vTop};
  pen_x_ += w + kPadding;
  shelf_height_ = std::max(shelf_height_, h + kPadding);
  return true;
}

void Font::RebuildAtlas(int width, int height) {
  texture_ = std::make_shared<Texture2D>(width, height);
  pen_x_ = pen_y_ = shelf_height_ = 0;
  ++rebuilds_;
  // Bitmaps are not kept, so each glyph is rendered again. The fresh metrics are dropped: only the
  // UVs in the slot change, and references given out by Glyph stay valid.
  for (auto& [key, slot] : glyphs_) {
    if (!slot.present) continue;
    GlyphBitmap bitmap;
    CharacterInfo info;
    RenderGlyph(slot.info.index, slot.info.size, slot.info.style, info, &bitmap);
    Place(slot, bitmap);
  }
}

std::vector<std::string>& Font::searchFolders() {
  static std::vector<std::string> folders{"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                                          "/usr/share/fonts/truetype/dejavu"};
  return folders;
}

std::shared_ptr<Font> Font::Load(const std::string& path) {
  if (auto font = FreeTypeFont::Open(path)) return font;
  Log::Warning("Font: " + path + " is missing or not a font; the fixed-metric font stands in");
  return std::make_shared<FixedFont>();
}

std::shared_ptr<Font> Font::GetBuiltin(std::string_view name) {
  static std::unordered_map<std::string, std::shared_ptr<Font>> cache;
  std::string key(name);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<Font> font;
  // Tries the first file in all folders before the second file in any. The name serves only as
  // cache key and in the warning, and the fallback is cached too, so folders added later do not
  // affect a name already asked for.
  for (const char* file : {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"}) {
    for (const auto& folder : searchFolders()) {
      std::string path = folder + "/" + file;
      std::error_code ec;
      if (std::filesystem::exists(path, ec) && (font = FreeTypeFont::Open(path))) break;
    }
    if (font) break;
  }
  if (!font) {
    Log::Warning("Font: no font file found for " + key + "; the fixed-metric font stands in");
    font = std::make_shared<FixedFont>();
  }
  cache.emplace(key, font);
  return font;
}

bool FixedFont::RenderGlyph(char32_t c, int size, FontStyle, CharacterInfo& m, GlyphBitmap* bitmap) {
  if (!HasCharacter(c)) return false;
  m.advance = std::max(1, size / 2);
  bool blank = c == ' ' || c == 0xA0 || c == 0x3000;
  // At size 16 the advance is 8 and the box runs from -3 to 12, giving an 8x15 bitmap of full
  // coverage.
  m.minX = 0;
  m.maxX = blank ? 0 : m.advance;
  m.minY = blank ? 0 : -(size / 5);
  m.maxY = blank ? 0 : size * 4 / 5;
  if (bitmap) {
    bitmap->width = m.maxX - m.minX;
    bitmap->height = m.maxY - m.minY;
    bitmap->coverage.assign(static_cast<std::size_t>(bitmap->width) * bitmap->height, 255);
  }
  return true;
}

}  // namespace hestrel
