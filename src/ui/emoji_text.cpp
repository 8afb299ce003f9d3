/*
 * Turns label text with link markup and bracketed keys into a mesh of glyph and picture quads,
 * plus clickable boxes for the links. GetOutputText rewrites the links when vertices become dirty;
 * OnPopulateMesh then generates glyphs, finds keys, builds quads, and maps each link from code
 * points to glyphs to vertices to boxes. That order matters, since the vertex count depends on
 * which pictures were really drawn. ClickHrefAt reads the boxes of the last build. The key table
 * is static and shared by all labels, while links and found keys belong to one label.
 */
#include "ui/emoji_text.h"

#include <algorithm>
#include <optional>

#include "runtime/core/log.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/text_fields.h"

namespace hestrel {
namespace {

// The optional separates "not loaded" from "loaded but empty", so a table without usable lines is
// not parsed again on each build.
std::optional<EmojiText::Table>& SharedIndex() {
  static std::optional<EmojiText::Table> index;
  return index;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
int CountCodePoints(std::string_view s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The byte length of the white space character (as a regular expression's
// `\s` knows it) at `at`, or 0.
std::size_t SpaceAt(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
  unsigned char c = byte(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // U+1680
  if (c == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8A || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF))
    return 3;                                                      // U+2000-200A, 2028, 2029, 202F
  if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

// One match of "<a href=([^>\n\s]+)>(.*?)(</a>)" with the dot matching line
// feeds: the target and the link text as byte ranges.
struct HrefMatch {
  std::size_t begin, targetBegin, targetEnd, textBegin, textEnd, end;
};

// For "<a href=x>hi</a>" the ranges are target 8 to 9, text 10 to 12 and end 16. The text runs to
// the first "</a>", so another opening tag inside it is plain link text.
bool NextHref(std::string_view s, std::size_t from, HrefMatch& m) {
  constexpr std::string_view kOpen = "<a href=", kClose = "</a>";
  for (std::size_t i = s.find(kOpen, from); i != std::string_view::npos; i = s.find(kOpen, i + 1)) {
    std::size_t target = i + kOpen.size(), j = target;
    while (j < s.size() && s[j] != '>' && SpaceAt(s, j) == 0) ++j;
    // An empty target, or one cut off by white space or the end of the text, is no link; the
    // search resumes one byte further on.
    if (j == target || j >= s.size() || s[j] != '>') continue;
    std::size_t close = s.find(kClose, j + 1);
    if (close == std::string_view::npos) return false;  // nothing later can close either
    m = {i, target, j, j + 1, close, close + kClose.size()};
    return true;
  }
  return false;
}

// Removes every match of `prefix` + "(.+?)>" where the dot stops at a line feed.
void RemoveLazyTag(std::string& s, std::string_view prefix) {
  std::string out;
  std::size_t at = 0, copied = 0;
  while ((at = s.find(prefix, at)) != std::string::npos) {
    std::size_t k = at + prefix.size();
    // The search starts at k + 1 because the pattern needs at least one character: in "<size=>a>"
    // the first '>' is content and the second closes the tag.
    std::size_t q = k < s.size() && s[k] != '\n' ? s.find_first_of(">\n", k + 1) : std::string::npos;
    if (q == std::string::npos || s[q] != '>') {
      ++at;
      continue;
    }
    out.append(s, copied, at - copied);
    at = copied = q + 1;
  }
  // Each match moves `copied` past at least the prefix, so 0 means no match and the string stays
  // untouched.
  if (copied == 0) return;
  out.append(s, copied);
  s = std::move(out);
}

// `literal` must not be empty: the search would then match at the same place forever.
void RemoveAll(std::string& s, std::string_view literal) {
  std::string out;
  std::size_t at = 0, copied = 0;
  while ((at = s.find(literal, at)) != std::string::npos) {
    out.append(s, copied, at - copied);
    at = copied = at + literal.size();
  }
  if (copied == 0) return;
  out.append(s, copied);
  s = std::move(out);
}


std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  std::size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

float QuadTop(const std::vector<UIVertex>& verts, int first) {
  float top = verts[static_cast<std::size_t>(first)].position.y;
  for (int k = 1; k < 4 && static_cast<std::size_t>(first + k) < verts.size(); ++k)
    top = std::max(top, verts[static_cast<std::size_t>(first + k)].position.y);
  return top;
}

// ASCII only, which lets FindEmoji narrow a key's characters to char without loss.
bool IsKeyChar(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

EmojiText::EmojiText() {
  // Keeps m_OutputText and the link list in step with the text, so that OnPopulateMesh can use
  // them without rewriting.
  RegisterDirtyVerticesCallback([this] { m_OutputText = GetOutputText(text()); });
}

EmojiText::EmojiText(const EmojiText& other)
    : Text(other),
      onHrefClick(other.onHrefClick),
      m_EmojiOffsetY(other.m_EmojiOffsetY),
      m_EmojiOffsetX(other.m_EmojiOffsetX),
      m_Emoji(other.m_Emoji),
      m_OutputText(other.m_OutputText),
      m_HrefInfos(other.m_HrefInfos) {
  // The copy needs a callback of its own, because the lambda captures `this`. The generator and
  // the found keys are not copied; the next mesh build fills them.
  RegisterDirtyVerticesCallback([this] { m_OutputText = GetOutputText(text()); });
}

void EmojiText::set_Emoji(TextAsset* asset) {
  // This only requests a redraw. Once the shared table is loaded, another asset does not replace
  // it until ResetEmojiIndex is called.
  if (PropertyUtility::SetClass(m_Emoji, Handle<TextAsset>(asset))) SetAllDirty();
}

// Null until a build has loaded the table; ResetEmojiIndex ends the life of what the pointer
// refers to.
const EmojiText::Table* EmojiText::emojiIndex() {
  auto& index = SharedIndex();
  return index ? &*index : nullptr;
}

void EmojiText::ResetEmojiIndex() { SharedIndex().reset(); }

EmojiText::Table EmojiText::ParseEmojiTable(std::string_view text) {
  Table table;
  std::vector<std::string_view> lines = Split(text, '\n');
  for (std::size_t n = 1; n < lines.size(); ++n) {  // line 0 is the header
    std::string_view line = lines[n];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    auto skip = [&](std::string_view why) {
      Log::Warning("EmojiText: emoji table line " + std::to_string(n + 1) + " skipped (" + std::string(why) +
                   "): " + std::string(line));
    };
    std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() < 6) {
      skip("fewer than six fields");
      continue;
    }
    EmojiInfo info;
    if (!ParseInvariantFloat(Trim(fields[3]), info.x) || !ParseInvariantFloat(Trim(fields[4]), info.y) ||
        !ParseInvariantFloat(Trim(fields[5]), info.size)) {
      skip("x, y or size is not a number");
      continue;
    }
    // The first line with a key wins. The key is stored untrimmed and must include its brackets,
    // as in "[a1]", because FindEmoji looks it up that way.
    if (!table.emplace(std::string(fields[1]), info).second) skip("repeated key");
  }
  return table;
}

std::string EmojiText::GetOutputText(std::string_view text) {
  // The call replaces this label's link list, even for empty text, so it is more than a string
  // conversion.
  m_HrefInfos.clear();
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() + 32);
  constexpr std::string_view kOpen = "<color=blue>", kClose = "</color>";
  std::size_t at = 0;
  int chars = 0;  // code points written so far
  auto append = [&](std::string_view part) {
    out += part;
    chars += CountCodePoints(part);
  };
  HrefMatch m{};
  while (NextHref(text, at, m)) {
    append(text.substr(at, m.begin - at));
    append(kOpen);
    HrefInfo& href = m_HrefInfos.emplace_back();
    href.name = std::string(text.substr(m.targetBegin, m.targetEnd - m.targetBegin));
    // Indices count code points of the output, markup included: "Hi <a href=x>you</a>!" becomes
    // "Hi <color=blue>you</color>!" with start 3 + 12 = 15 and end 18.
    href.startIndex = chars;
    append(text.substr(m.textBegin, m.textEnd - m.textBegin));
    href.endIndex = chars;
    append(kClose);
    at = m.end;
  }
  out += text.substr(at);
  return out;
}

std::string EmojiText::ReplaceRichText(std::string_view text) {
  std::string s(text);
  RemoveLazyTag(s, "<color=");
  RemoveAll(s, "</color>");
  RemoveLazyTag(s, "<size=");
  RemoveAll(s, "</size>");
  RemoveLazyTag(s, "<a href=");
  // Blanks go last: "<a href=" itself contains a space, and the tag patterns above must still see
  // line feeds in order to stop at them.
  for (std::string_view literal : {"</a>", "<b>", "</b>", "<i>", "</i>", "\n", "\t", "\r", " "}) RemoveAll(s, literal);
  return s;
}

void EmojiText::OnPopulateMesh(VertexHelper& vh) {
  MarkSettingsBuilt();
  if (!font()) return;
  if (!SharedIndex() && m_Emoji) SharedIndex() = ParseEmojiTable(m_Emoji->text());

  const RectTransform* rt = rectTransform();
  Rect rect = rt ? rt->rect() : Rect();
  bool suppressed = disableFontTextureRebuiltCallback;
  // Raised only while the generator runs; restoring the former value, not false, keeps a setting
  // made by an outer caller.
  disableFontTextureRebuiltCallback = true;
  generator_.Populate(m_OutputText, GetGenerationSettings(rect.size()));
  disableFontTextureRebuiltCallback = suppressed;

  // The glyphs (the visible characters that take a quad), and for each
  // visible character how many glyphs come before it: the generator's own
  // count, so glyph indices match its quads whatever the markup.
  const std::u32string& visible = generator_.visibleText();
  std::vector<char32_t> glyphs;
  // One entry more than there are visible characters, so a link that ends with the text has a
  // boundary to look up. For "a b", with the space blank, the entries are 0, 1, 1, 2.
  std::vector<int> glyphsBefore(visible.size() + 1);
  for (std::size_t i = 0; i < visible.size(); ++i) {
    glyphsBefore[i] = static_cast<int>(glyphs.size());
    if (!IsBlankForText(visible[i])) glyphs.push_back(visible[i]);
  }
  glyphsBefore[visible.size()] = static_cast<int>(glyphs.size());

  // Cleared even when rich text is off, so keys from an earlier build cannot affect the link
  // vertices.
  emoji_.clear();
  if (supportRichText) FindEmoji(glyphs);

  // The reference point the toolkit's text snaps to the pixel grid.
  int column = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  // Alignment counts across, then down from the top: 4 gives column 1, row 1, the centre, and 7
  // gives the middle of the bottom edge.
  Vector2 ref{rect.x + rect.width * static_cast<float>(column) / 2,
              rect.y + rect.height * static_cast<float>(2 - row) / 2};
  Vector2 snapped = PixelAdjustPoint(ref);
  vh.Clear();
  BuildQuads(vh, {snapped.x - ref.x, snapped.y - ref.y});

  // Link ranges, from code points of the output text to glyphs to vertices.
  const std::vector<std::uint32_t>& sources = generator_.visibleSources();
  std::vector<int> before(m_HrefInfos.size() * 2);
  for (std::size_t k = 0; k < m_HrefInfos.size(); ++k) {
    for (int side = 0; side < 2; ++side) {
      auto index = static_cast<std::uint32_t>(side == 0 ? m_HrefInfos[k].startIndex : m_HrefInfos[k].endIndex);
      // Finds the first visible character at or after the link boundary, since markup has no
      // visible character. In "Hi <color=blue>you</color>!" with rich text on, start 15 gives
      // visible index 3 and end 18 gives index 6; with the space blank, that is glyphs 2 to 5.
      auto at = std::lower_bound(sources.begin(), sources.end(), index) - sources.begin();
      before[k * 2 + side] = glyphsBefore[static_cast<std::size_t>(at)];
    }
  }
  CountHrefVertices(before);
  BuildHrefBoxes(vh);
}

void EmojiText::FindEmoji(const std::vector<char32_t>& glyphs) {
  const Table* table = emojiIndex();
  if (!table || table->empty()) return;
  std::string key;
  const std::size_t n = glyphs.size();
  // Looks for '[', one or more letters or digits, then ']'. Blank characters are already gone from
  // `glyphs`, so one inside the brackets does not prevent a match.
  for (std::size_t g = 0; g < n;) {
    std::size_t end = g + 1;
    if (glyphs[g] == '[') {
      while (end < n && IsKeyChar(glyphs[end])) ++end;
    }
    if (glyphs[g] != '[' || end == g + 1 || end >= n || glyphs[end] != ']') {
      // Only one glyph is passed, so in "[[a1]" the second bracket can still open a key.
      ++g;
      continue;
    }
    ++end;  // past ']'
    key.clear();
    for (std::size_t i = g; i < end; ++i) key += static_cast<char>(glyphs[i]);
    if (auto it = table->find(key); it != table->end()) {
      EmojiInfo info = it->second;
      // Length in glyphs with both brackets, 4 for "[a1]"; BuildQuads skips that many quads.
      info.len = static_cast<int>(end - g);
      emoji_.push_back({static_cast<int>(g), info});
    }
    g = end;  // matches do not overlap, whether the key is in the table or not
  }
}

void EmojiText::BuildQuads(VertexHelper& vh, Vector2 snap) {
  const std::vector<UIVertex>& v = generator_.verts();
  // Rounded down to whole quads, so reading four corners from q stays inside the generated
  // vertices.
  const int n = generator_.vertexCount() / 4 * 4;
  vh.ReserveQuads(n / 4);
  if (snap.x != 0 || snap.y != 0) {
    emoji_.clear();  // off the pixel grid, keys stay text
    for (int q = 0; q < n; q += 4) {
      UIVertex quad[4] = {v[q], v[q + 1], v[q + 2], v[q + 3]};
      for (UIVertex& corner : quad) {
        corner.position.x += snap.x;
        corner.position.y += snap.y;
      }
      vh.AddUIVertexQuad(quad);
    }
    return;
  }
  const Canvas* c = canvas();
  // Converts the offsets from generator pixels to local units: at scale factor 2, an offset of 10
  // moves the picture by 5.
  const float unit = c && c->scaleFactor() > 0 ? 1 / c->scaleFactor() : 1;
  std::vector<EmojiAt> drawn;
  std::size_t next = 0;
  for (int q = 0; q < n;) {
    // A single cursor is enough because emoji_ is in ascending glyph order.
    if (next < emoji_.size() && emoji_[next].glyph * 4 == q) {
      const EmojiAt& e = emoji_[next++];
      // From the opening bracket's glyph: TL, TR, BR, BL.
      float left = v[q].position.x, top = v[q].position.y, bottom = v[q + 3].position.y;
      // The width is taken from the bracket glyph's height, which makes the picture square
      // whatever the key's own width.
      float right = left + (top - bottom);
      // The texture rectangle is drawn in by 1/64 of its side at each edge: x 0.25 with size 0.125
      // samples from about 0.252 to 0.373.
      float ex = e.info.size / 64, x = e.info.x, y = e.info.y, s = e.info.size;
      // Copying the bracket's vertices keeps their other attributes, such as colour; only x, y and
      // uv0 are overwritten.
      UIVertex quad[4] = {v[q + 3], v[q + 2], v[q + 1], v[q]};  // BL, BR, TR, TL
      const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
      const Vector2 uvs[4] = {{x + ex, y + ex}, {x + s - ex, y + ex}, {x + s - ex, y + s - ex}, {x + ex, y + s - ex}};
      for (int k = 0; k < 4; ++k) {
        quad[k].position.x = corners[k].x + m_EmojiOffsetX * unit;
        quad[k].position.y = corners[k].y + m_EmojiOffsetY * unit;
        quad[k].uv0.x = uvs[k].x;
        quad[k].uv0.y = uvs[k].y;
      }
      vh.AddUIVertexQuad(quad);
      drawn.push_back(e);
      q = 4 * (e.glyph + e.info.len);
      continue;
    }
    vh.AddUIVertexQuad(std::span<const UIVertex>(v.data() + q, 4));
    q += 4;
  }
  // Keys past the generated vertices got no quad and are dropped here; CountHrefVertices would
  // otherwise subtract for them.
  emoji_ = std::move(drawn);
}

void EmojiText::CountHrefVertices(const std::vector<int>& glyphBefore) {
  // The quad index of glyph boundary `g`: every drawn emoji before it is one
  // quad for its whole key; a boundary inside a key takes the key's quad in
  // (as the range's start) or up to it (as the range's end).
  auto vertexAt = [&](int g, bool end) {
    int fewer = 0;
    for (const EmojiAt& e : emoji_) {
      if (e.glyph >= g) break;
      int stop = e.glyph + e.info.len;
      if (stop <= g) {
        fewer += e.info.len - 1;
      } else {
        fewer += g - e.glyph - (end ? 1 : 0);
        break;
      }
    }
    // With "[a1]" at glyph 2, boundary 8 has 3 fewer quads and gives vertex 20. Boundary 4, inside
    // the key, gives vertex 8 as a start and 12 as an end, so the range covers the whole picture.
    return 4 * (g - fewer);
  };
  for (std::size_t k = 0; k < m_HrefInfos.size(); ++k) {
    m_HrefInfos[k].newStartIndex = vertexAt(glyphBefore[k * 2], false);
    m_HrefInfos[k].newEndIndex = vertexAt(glyphBefore[k * 2 + 1], true);
  }
}

void EmojiText::BuildHrefBoxes(const VertexHelper& vh) {
  const auto& verts = vh.mesh().vertices;
  const int count = static_cast<int>(verts.size());
  for (HrefInfo& href : m_HrefInfos) {
    href.boxes.clear();
    // A link that starts past the last vertex, for instance because its text was not generated,
    // gets no box and cannot be clicked.
    if (href.newStartIndex >= count || href.newStartIndex < 0) continue;
    Vector2 first{verts[static_cast<std::size_t>(href.newStartIndex)].position.x,
                  verts[static_cast<std::size_t>(href.newStartIndex)].position.y};
    Vector2 lo = first, hi = first;
    for (int i = href.newStartIndex; i < href.newEndIndex && i < count; ++i) {
      Vector2 p{verts[static_cast<std::size_t>(i)].position.x, verts[static_cast<std::size_t>(i)].position.y};
      // Back to the left, or a quad wholly below the box: the link went on to
      // the next line (a line may start at the same x as the one above).
      if (p.x < lo.x || (i > href.newStartIndex && (i - href.newStartIndex) % 4 == 0 && QuadTop(verts, i) <= lo.y)) {
        href.boxes.push_back(Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y));
        // The vertex that broke the line starts the next box. With a box from x 10 to 50 and y 0
        // to 20, a quad at x 10 whose top is -2 opens a new one.
        lo = hi = p;
        continue;
      }
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    href.boxes.push_back(Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y));
  }
}

bool EmojiText::ClickHrefAt(Vector2 localPoint) {
  for (const HrefInfo& href : m_HrefInfos) {
    for (const Rect& box : href.boxes) {
      if (!box.Contains(localPoint)) continue;
      std::string name = href.name;  // the handler may change the text and so the links
      if (onHrefClick) onHrefClick(name);
      Log::Info("点击了:" + name);
      // Must leave both loops at once: the handler may have rebuilt m_HrefInfos, which invalidates
      // `href` and `box`.
      return true;
    }
  }
  return false;
}

void EmojiText::OnPointerClick(PointerEventData& data) {
  const RectTransform* rt = rectTransform();
  Vector2 local;
  // The boxes are in the label's local space, so the screen position is converted first, using the
  // camera of the press; a failed conversion ignores the click.
  if (!rt || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, data.position, data.pressEventCamera.get(),
                                                                       local))
    return;
  ClickHrefAt(local);
}

}  // namespace hestrel
