/*
 * Turns a UTF-8 string into positioned glyph quads. Populate resets the last result, has Parse
 * strip the markup into one glyph record a character, asks the font for the glyph infos, cuts the
 * characters into lines, drops lines that do not fit and then places the quads. It measures in
 * scaled pixels and divides by the scale as it stores the results. The preferred-size methods run
 * the same Populate with changed settings, so they overwrite the quads, lines and extents the
 * generator held. Vertices are written from the quads when they are asked for.
 */
#include "runtime/toolkit/text_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/core/unicode.h"

namespace hestrel {

namespace {

// The colour is packed with red in the top byte and alpha in the lowest: orange, 0xffa500ff, is
// 255, 165, 0 at alpha 255.
struct NamedColor {
  std::string_view name;
  std::uint32_t rgba;
};
constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffffff},     {"black", 0x000000ff},     {"blue", 0x0000ffff},   {"brown", 0xa52a2aff},
    {"cyan", 0x00ffffff},     {"darkblue", 0x0000a0ff},  {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},
    {"grey", 0x808080ff},     {"gray", 0x808080ff},      {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff},  {"maroon", 0x800000ff},    {"navy", 0x000080ff},   {"olive", 0x808000ff},
    {"orange", 0xffa500ff},   {"purple", 0x800080ff},    {"red", 0xff0000ff},    {"silver", 0xc0c0c0ff},
    {"teal", 0x008080ff},     {"white", 0xffffffff},     {"yellow", 0xffff00ff},
};

// Each cast keeps the low eight bits, so the shifted values need no masking.
Color32 FromRgba(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A tag's text between '<' and '>', as ASCII, or "" when it holds anything else.
std::string AsciiTag(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    // The empty result matches no tag in Parse, so such a tag is drawn as plain text.
    if (c >= 0x80 || c < 0x20) return {};
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

// Writes `out` only on success. One pair of matching quotes is taken off first, and the length
// test keeps a lone quote from pairing with itself.
bool ParseRichTextColor(std::string_view value, Color32& out) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (!value.empty() && value[0] == '#') {
    std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // from_chars stops at the first character that is not a hex digit, so the end test is what
    // refuses a value such as "#12345g".
    if (ec != std::errc() || end != hex.data() + hex.size()) return false;
    // Six digits carry no alpha, so it is made opaque: "#ff0000" becomes 0xff0000ff.
    if (hex.size() == 6) v = (v << 8) | 0xff;
    out = FromRgba(v);
    return true;
  }
  // Names match exactly, case included: "red" is found, "Red" is not.
  for (const auto& named : kNamedColors)
    if (named.name == value) {
      out = FromRgba(named.rgba);
      return true;
    }
  return false;
}

// Fills glyphs_, visible_ and sources_ in step, so one index means the same character in all
// three. The colour and size stacks start with the settings' own values, which closing tags cannot
// pop, so back() always has an entry.
void TextGenerator::Parse(std::string_view text, const TextGenerationSettings& s) {
  glyphs_.clear();
  visible_.clear();
  sources_.clear();
  std::u32string& cps = cps_;
  cps.clear();
  unicode::DecodeUtf8(text, [&](char32_t c) { cps += c; });
  std::vector<Color32>& colors = colors_;
  std::vector<int>& sizes = sizes_;
  colors.assign(1, s.color);
  sizes.assign(1, s.fontSize);
  // Counters rather than flags, so nested tags work: in "<b><b>x</b>y</b>" the y is still bold.
  int bold = 0, italic = 0;
  int baseStyle = static_cast<int>(s.fontStyle);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (s.richText && cps[i] == '<') {
      std::size_t close = cps.find('>', i + 1);
      if (close != std::u32string::npos) {
        // When the tag is not taken, just the '<' is drawn and the scan goes on right after it. In
        // "<<b>x" the first '<' is drawn with the tag read as "<b", then the second opens a real
        // bold tag.
        std::string tag = AsciiTag(std::u32string_view(cps).substr(i + 1, close - i - 1));
        bool taken = true;
        Color32 c;
        if (tag == "b") {
          ++bold;
        } else if (tag == "/b" && bold > 0) {
          --bold;
        } else if (tag == "i") {
          ++italic;
        } else if (tag == "/i" && italic > 0) {
          --italic;
        } else if (tag.starts_with("color=") && ParseRichTextColor(std::string_view(tag).substr(6), c)) {
          colors.push_back(c);
        } else if (tag == "/color" && colors.size() > 1) {
          colors.pop_back();
        } else if (tag.starts_with("size=")) {
          int v = 0;
          std::string_view n = std::string_view(tag).substr(5);
          auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
          // The whole value must be a number from 1 to 1000; "20px", "0" and a number too large
          // for int leave the tag as visible text.
          taken = ec == std::errc() && end == n.data() + n.size() && v > 0 && v <= 1000;
          if (taken) sizes.push_back(v);
        } else if (tag == "/size" && sizes.size() > 1) {
          sizes.pop_back();
        } else {
          taken = false;  // not markup: drawn as it is
        }
        if (taken) {
          i = close;
          continue;
        }
      }
    }
    // Bit 1 is bold and bit 2 italic. They are added to the base style, so markup cannot take away
    // a style the settings ask for.
    int style = baseStyle | (bold > 0 ? 1 : 0) | (italic > 0 ? 2 : 0);
    glyphs_.push_back({cps[i], sizes.back(), static_cast<FontStyle>(style), colors.back()});
    visible_ += cps[i];
    // Counts code points, not bytes, with the markup included: for "<b>A</b>" the A has source 3.
    sources_.push_back(static_cast<std::uint32_t>(i));
  }
}

// Const, yet it refills the mutable cache on the first call after a Populate. The returned
// reference is to that cache, so a later refill changes what it shows.
const std::vector<UIVertex>& TextGenerator::verts() const {
  if (!verts_written_) {
    verts_.clear();
    AppendVerts(verts_);
    verts_written_ = true;
  }
  return verts_;
}

void TextGenerator::AppendVerts(std::vector<UIVertex>& out) const {
  out.reserve(out.size() + quads_.size() * 4);
  // Each vertex is made in its place, once: the position, colour and uv
  // from the quad, the rest as a default vertex has them.
  const UIVertex d{};
  for (const GlyphQuad& q : quads_) {
    auto put = [&](float x, float y, Vector2 uv) {
      out.emplace_back(Vector3(x, y, 0), d.normal, d.tangent, q.color, Vector4(uv.x, uv.y, 0, 0), d.uv1, d.uv2, d.uv3);
    };
    put(q.left, q.top, q.uvTopLeft);
    put(q.right, q.top, q.uvTopRight);
    put(q.right, q.bottom, q.uvBottomRight);
    put(q.left, q.bottom, q.uvBottomLeft);
  }
}

// The old output is cleared before the font is checked, so a call without a font leaves an empty
// result rather than the previous text's.
bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& s) {
  quads_.clear();
  verts_written_ = false;
  characters_.clear();
  lines_.clear();
  visible_count_ = 0;
  extents_ = {};
  if (!s.font) {
    glyphs_.clear();
    visible_.clear();
    sources_.clear();
    return false;
  }
  Font& font = *s.font;
  float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  Parse(text, s);
  const std::size_t n = glyphs_.size();
  // Rounds to whole pixels and never goes below 1: size 14 at scale 1.5 gives 21.
  auto pixelSize = [&](int size) { return std::max(1, static_cast<int>(std::lround(size * scale))); };
  // Most texts have one size throughout: its pixel size is worked out once.
  int lastSize = s.fontSize, lastPixels = pixelSize(s.fontSize);
  auto pixelSizeOf = [&](int size) {
    if (size != lastSize) {
      lastSize = size;
      lastPixels = pixelSize(size);
    }
    return lastPixels;
  };

  // Request everything first: a request may rebuild the atlas and move earlier glyphs.
  // (The infos are read only after all of them are requested.)
  static const CharacterInfo kNone{};
  // Holds addresses, so the infos that the font returns must stay in place while later glyphs are
  // requested.
  info_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs_[i];
    // Line breaks share the empty info and never reach the font. A tab borrows the space's glyph,
    // so it advances exactly as far as one space.
    info_[i] = g.c == '\n' || g.c == '\r' ? &kNone : &font.Glyph(g.c == '\t' ? U' ' : g.c, pixelSizeOf(g.size), g.style);
  }
  auto infoAt = [&](std::size_t i) -> const CharacterInfo& { return *info_[i]; };

  // Lines, as ranges of glyphs; a line feed ends (and belongs to) its line.
  const float width = s.generationExtents.x * scale, height = s.generationExtents.y * scale;
  // A width of zero turns wrapping off, as zero height below turns truncation off.
  const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && width > 0;
  auto& ranges = ranges_;
  ranges.clear();
  {
    std::size_t start = 0, i = 0;
    long lastSpace = -1;
    int x = 0;
    while (i < n) {
      char32_t c = glyphs_[i].c;
      if (c == '\n') {
        ranges.emplace_back(start, i + 1);
        start = ++i;
        x = 0;
        lastSpace = -1;
        continue;
      }
      int adv = infoAt(i).advance;
      // Blanks never start a new line, so they may run past the edge. Requiring i > start gives
      // each line at least one character, without which a glyph wider than the rectangle would
      // loop forever.
      if (wrap && x + adv > width && i > start && c != ' ' && c != '\t') {
        // Breaks after the last blank, or before this character when the line has none, then
        // measures again from there. With width 50 and advances of 10, "aaa bbbb" overflows at the
        // second b; the last blank is 3, so the line is [0, 4) and the next starts at 4.
        std::size_t end = lastSpace >= static_cast<long>(start) ? static_cast<std::size_t>(lastSpace) + 1 : i;
        ranges.emplace_back(start, end);
        start = i = end;
        x = 0;
        lastSpace = -1;
        continue;
      }
      if (c == ' ' || c == '\t') lastSpace = static_cast<long>(i);
      x += adv;
      ++i;
    }
    // Pushed even when empty: "" still has one line, and "a\n" has two, [0, 2) and [2, 2).
    ranges.emplace_back(start, n);
  }

  // Line heights and which lines fit.
  auto& lines = kept_;
  lines.clear();
  int used = 0;
  for (auto [a, b] : ranges) {
    int size = 0;
    for (std::size_t i = a; i < b; ++i) size = std::max(size, glyphs_[i].size);
    // The empty last line has no glyph to measure, so it takes the settings' size and still adds
    // height.
    if (size == 0) size = a < n ? glyphs_[a].size : s.fontSize;
    int px = pixelSize(size);
    int h = static_cast<int>(std::lround(font.lineHeight(px) * s.lineSpacing));
    // The first line that does not fit ends the text, even if a later one is shorter. With lines
    // of 16 in a height of 40, two are kept, since a third would need 48.
    if (s.verticalOverflow == VerticalWrapMode::Truncate && height > 0 && used + h > height) break;
    int w = 0, trailing = 0;
    for (std::size_t i = a; i < b; ++i) {
      if (glyphs_[i].c == '\n' || glyphs_[i].c == '\r') continue;
      w += infoAt(i).advance;
      // Trailing blanks are left out of the width so that they do not shift centred or
      // right-aligned text. "hi  " with advances of 10 measures 40 less 20.
      trailing = IsBlankForText(glyphs_[i].c) ? trailing + infoAt(i).advance : 0;
    }
    lines.push_back({a, b, px, h, font.ascent(px), w - trailing});
    used += h;
  }

  // The anchors are listed three to a row, so MiddleRight, 5, gives column 2 and row 1.
  int column = static_cast<int>(s.textAnchor) % 3, row = static_cast<int>(s.textAnchor) / 3;
  // The pivot is the origin and y grows upwards: a 200 by 100 rectangle with its pivot at the
  // centre has left -100 and top 50.
  float left = -s.pivot.x * width, top = (1 - s.pivot.y) * height;
  // Floored to stay on whole pixels. It goes negative when the text is taller than the rectangle,
  // so centred text sticks out above and below.
  float offY = row == 0 ? 0 : std::floor(row == 1 ? (height - used) / 2.0f : height - used);
  float lineTop = top - offY;
  int widest = 0;
  quads_.reserve(n);
  characters_.reserve(n);
  for (const LineRange& line : lines) {
    widest = std::max(widest, line.width);
    float offX = column == 0 ? 0 : std::floor(column == 1 ? (width - line.width) / 2.0f : width - line.width);
    lines_.push_back({static_cast<int>(line.start), static_cast<int>(std::lround(line.height / scale)), lineTop / scale});
    float baseline = lineTop - line.ascent;
    float pen = left + offX;
    for (std::size_t i = line.start; i < line.end; ++i) {
      const Glyph& g = glyphs_[i];
      const CharacterInfo& ci = infoAt(i);
      // Recorded for blanks and line feeds too, while quads skip them: "a b" has three characters
      // but two quads, so the two lists do not share an index.
      characters_.push_back({{pen / scale, baseline / scale}, ci.advance / scale});
      ++visible_count_;
      if (!IsBlankForText(g.c))
        quads_.push_back({(pen + ci.minX) / scale, (pen + ci.maxX) / scale, (baseline + ci.maxY) / scale,
                          (baseline + ci.minY) / scale, ci.uvTopLeft, ci.uvTopRight, ci.uvBottomRight,
                          ci.uvBottomLeft, g.color});
      pen += ci.advance;
    }
    lineTop -= line.height;
  }
  // Covers the kept lines only, with the width free of trailing blanks.
  extents_ = {widest / scale, used / scale};
  return true;
}

// Zero extents and both overflow modes leave the line feeds as the only breaks, so the result is
// the widest line. Without a font it is 0.
float TextGenerator::GetPreferredWidth(std::string_view text, TextGenerationSettings settings) {
  settings.horizontalOverflow = HorizontalWrapMode::Overflow;
  settings.verticalOverflow = VerticalWrapMode::Overflow;
  settings.generationExtents = {};
  settings.textAnchor = TextAnchor::UpperLeft;
  Populate(text, settings);
  return extents_.x;
}

// Keeps the caller's width and wrap mode, so the height is that of the wrapped text with no line
// dropped.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.verticalOverflow = VerticalWrapMode::Overflow;
  s.textAnchor = TextAnchor::UpperLeft;
  Populate(text, s);
  return extents_.y;
}

}  // namespace hestrel
