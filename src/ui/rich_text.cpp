/*
 * Lays out and draws a text label with inline tags for colour, size, style, lines, links and
 * images. Text is parsed into units and a tag mask, images are loaded, and UpdateLines walks the
 * units with a pen to build line records, which CalcAlign then moves to their final place. The
 * mesh is filled from those records, and the following Update creates child objects for the
 * images. Setters that affect tags must parse before laying out; others only lay out again. Glyph
 * rebuilds and size changes lead back to UpdateLines.
 */
#include "ui/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/resource_manager.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/transform.h"
#include "runtime/core/unicode.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/image.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui/text_fields.h"

namespace hestrel {
namespace {

using P = RichTextParser;
constexpr char32_t kBlock = U'\u2587';  // the solid block segments sample

std::string Narrow(std::u16string_view s) { return unicode::Utf16ToUtf8(s); }

// Hex pairs in red, green, blue, alpha order, each / 255.
Color HexColor(std::u16string_view hex) {
  auto pair = [&](std::size_t at) {
    // Setting bit 0x20 makes letters lower case, so both cases work. The text needs at least eight
    // hex digits, which callers ensure by length: "FF8000FF" gives 1, 128/255, 0, 1.
    auto digit = [](char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return static_cast<float>(digit(hex[at]) * 16 + digit(hex[at + 1])) / 255.0f;
  };
  return {pair(0), pair(2), pair(4), pair(6)};
}

// An invariant-culture decimal; false for anything else.
bool ParseDecimal(std::u16string_view text, float& out) { return ParseInvariantFloat(Narrow(text), out); }

bool ParseInt32(std::u16string_view text, int& out) {
  std::string s = Narrow(text);
  // The end test refuses trailing text. For "12px" `out` is already 12 when false is returned, so
  // use it only on success.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}


// Row (0 upper, 1 middle, 2 lower) and column (0 left, 1 centre, 2 right) of an anchor.
int AnchorRow(TextAnchor a) { return static_cast<int>(a) / 3; }
// Both helpers rely on the enum listing anchors row by row: value 5 is row 1, column 2.
int AnchorColumn(TextAnchor a) { return static_cast<int>(a) % 3; }

UIVertex Vert(float x, float y, Color32 color, Vector2 uv) {
  UIVertex v;
  v.position = {x, y, 0};
  v.normal = {0, 0, 0};
  v.tangent = {0, 0, 0, 0};
  v.color = color;
  v.uv0 = {uv.x, uv.y, 0, 0};
  return v;
}

}  // namespace

RichText::TextureSource& RichText::textureSource() {
  // One source serves the labels together, and the reference lets a caller replace it. An empty
  // function is allowed and makes images count as missing.
  static TextureSource source = &RichText::LoadBundleTexture;
  return source;
}

std::shared_ptr<Texture2D> RichText::LoadBundleTexture(std::string_view bundle, std::string_view asset) {
  Texture2D* texture = ResourceManager::LoadAsset<Texture2D>(bundle, asset);
  // Shared with the bundle that keeps it, so an unload marks it destroyed.
  return texture ? std::dynamic_pointer_cast<Texture2D>(AssetStore::Shared(texture)) : nullptr;
}

RichText::RichText(const RichText& other) : MaskableGraphic(other) {
  // Only settings are copied, and a new setting must be added here by hand. Line records point
  // back to the label that made them and the listener id belongs to one label, so neither may be
  // shared; the copy parses and lays out for itself in Start.
  onLinkClick = other.onLinkClick;
  m_Text = other.m_Text;
  m_Font = other.m_Font;
  m_FontSize = other.m_FontSize;
  m_LineHeght = other.m_LineHeght;
  m_LineSpacing = other.m_LineSpacing;
  m_OffCharX = other.m_OffCharX;
  m_MaxChars = other.m_MaxChars;
  m_IsCustomWidthToNewLine = other.m_IsCustomWidthToNewLine;
  m_CustomWidthToNewLine = other.m_CustomWidthToNewLine;
  m_IsNeedOutLine = other.m_IsNeedOutLine;
  m_OutLineColor = other.m_OutLineColor;
  m_TColor = other.m_TColor;
  m_IsAutoAdaptiveWidthHeight = other.m_IsAutoAdaptiveWidthHeight;
  m_HorizontalOverflow = other.m_HorizontalOverflow;
  m_VerticalOverflow = other.m_VerticalOverflow;
  m_Alignment = other.m_Alignment;
  m_EnableRichText = other.m_EnableRichText;
  m_RefHeightGoName = other.m_RefHeightGoName;
}

RichText::~RichText() {
  // OnDestroy sets the id to 0, so the listener is not removed twice.
  if (listener_) Font::RemoveTextureRebuiltListener(listener_);
}

// --- properties ---

void RichText::set_text(std::string value) {
  m_Text = std::move(value);
  // UpdateLines reads what ParseText stores in `m_Parse`, so the order matters.
  ParseText();
  UpdateLines();
}

void RichText::set_colorValue(Color32 value) {
  m_TColor = value;
  ParseText();
  UpdateLines();
}

void RichText::set_maxChars(int value) {
  // ParseText casts the limit to an unsigned size, where a negative one would turn into a huge
  // number.
  m_MaxChars = std::max(value, 0);
  ParseText();
  UpdateLines();
}

void RichText::set_enableRichText(bool value) {
  m_EnableRichText = value;
  ParseText();
  UpdateLines();
}

void RichText::set_font(std::shared_ptr<Font> value) {
  m_Font = std::move(value);
  UpdateLines();
}

void RichText::set_fontSize(int value) {
  m_FontSize = std::max(value, 1);
  UpdateLines();
}

void RichText::set_outLineColor(Color32 value) {
  m_OutLineColor = value;
  if (m_IsNeedOutLine) UpdateLines();
}

std::shared_ptr<Texture2D> RichText::mainTexture() const {
  if (m_Font && m_Font->texture()) return m_Font->texture();
  return Texture2D::whiteTexture();
}

// --- parse and images ---

void RichText::ParseText() {
  if (m_Text.empty()) {
    m_Parse = {};
    return;
  }
  std::u16string units = unicode::Utf8ToUtf16(m_Text);
  // The limit counts UTF-16 units of the raw text, so tags use it up as well.
  if (units.size() > static_cast<std::size_t>(m_MaxChars)) units.resize(static_cast<std::size_t>(m_MaxChars));
  m_Parse = RichTextParser::Parse(units, m_EnableRichText);
  PreLoadAsset();
}

void RichText::PreLoadAsset() {
  m_AssetDataDict.clear();  // drops the sprites the last parse made
  Transform* ref = transform() ? transform()->Find(m_RefHeightGoName) : nullptr;
  auto* refRect = ref ? dynamic_cast<RectTransform*>(ref) : nullptr;
  for (const auto& spec : m_Parse.images) {
    // The key is the whole spec with its options, so a repeated spec is loaded once, while the
    // same image with other options gets an entry of its own.
    if (m_AssetDataDict.count(spec)) continue;
    // The part before the first space is "bundle:path"; the options after it are left for
    // ApplyImageOptions.
    auto pieces = Split(Split(std::u16string_view(spec), u' ')[0], u':');
    if (pieces.size() < 2) continue;
    auto sprite = LoadAsset(Narrow(pieces[1]), Narrow(pieces[0]));
    if (!sprite) continue;
    AssetData asset;
    asset.assetPath = spec;
    asset.obj = sprite;
    asset.width = sprite->rect().width;
    asset.height = sprite->rect().height;
    if (refRect && asset.height > 0) {
      float refHeight = refRect->rect().height;
      // The width must be scaled before the height is overwritten. An image of 64 by 32 with a
      // reference height of 48 becomes 96 by 48.
      asset.width = asset.width * refHeight / asset.height;
      asset.height = refHeight;
    }
    m_AssetDataDict.emplace(spec, std::move(asset));
  }
}

std::shared_ptr<Sprite> RichText::LoadAsset(std::string_view assetPath, std::string_view bundle) {
  // The source gets the name after the last slash, "gold" for "icons/gold", while the log below
  // shows the full path.
  std::string_view name = assetPath.substr(assetPath.rfind('/') == std::string_view::npos ? 0 : assetPath.rfind('/') + 1);
  std::shared_ptr<Texture2D> texture;
  if (auto& source = textureSource()) texture = source(bundle, name);
  std::shared_ptr<Sprite> sprite;
  if (texture)
    sprite = Sprite::Create(texture, Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
                            {0.5f, 0.5f});
  if (!sprite) Log::Error(std::string(kMissingAssetLog) + std::string(assetPath));
  return sprite;
}

void RichText::ApplyImageOptions(std::u16string_view spec, AssetData& asset, float& advance) {
  auto pieces = Split(spec, u' ');
  // Piece 0 is the image path. With "x=2 size=0.5" a 40 by 40 image gets an offset of 2, a size of
  // 20 by 20 and half its advance. A piece without '=' ends the options, and offsets move the
  // picture without moving the pen.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    auto kv = Split(pieces[k], u'=');
    if (kv.size() < 2) break;
    if (kv[0].empty() || kv[1].empty()) continue;
    float value = 0;
    if (!ParseDecimal(kv[1], value)) continue;  // not a number: the pair is skipped
    if (kv[0] == u"x") {
      asset.offsetX = value;
    } else if (kv[0] == u"y") {
      asset.offsetY = value;
    } else if (kv[0] == u"size") {
      asset.width *= value;
      asset.height *= value;
      advance *= value;
    }
  }
}

// --- tag handlers ---

void RichText::SplitUnderline(CalcCharData& d) {
  // A wire has a single colour, so a colour change closes the running underline and opens another.
  // The end leaves out the spacing after the last character. If nothing was drawn since the start,
  // that end can lie before the start and the piece is refused: a start at 10 with a spacing of 2
  // gives 8, and the new piece starts at 10 again. An accepted piece is continued from its own
  // end, so no gap shows.
  if (!d.underWireData) return;
  float end = d.charX - m_OffCharX;
  d.underWireData->endX = end;
  bool accepted = d.linedata->AddWireData(d.underWireData.get());
  auto next = std::make_unique<WireData>();
  next->wireType = WireType::UnderWire;
  next->beginX = accepted ? end : d.charX;
  next->uColor = d.sclr;
  d.underWireData = std::move(next);
}

bool RichText::CalcColorBegin(CalcCharData& d) {
  auto it = m_Parse.params.find(d.i);
  if (it == m_Parse.params.end()) return false;
  const std::u16string& hex = it->second;
  // Eight digits give one colour, sixteen a top and a bottom colour. Returning false leaves the
  // tag undispatched, and its text is drawn as ordinary characters.
  if (hex.size() != 8 && hex.size() != 16) return false;
  d.sclr = HexColor(hex);
  d.eclr = hex.size() == 16 ? HexColor(std::u16string_view(hex).substr(8)) : d.sclr;
  SplitUnderline(d);
  return true;
}

void RichText::CalcColorEnd(CalcCharData& d) {
  // The label's colour returns here, not that of an enclosing tag; colours are not stacked.
  d.sclr = d.eclr = m_TColor;
  SplitUnderline(d);
}

bool RichText::CalcLinkBegin(CalcCharData& d) {
  auto it = m_Parse.params.find(d.i);
  if (it == m_Parse.params.end()) return false;
  d.linkData = std::make_unique<LinkData>();
  d.linkData->arg = Narrow(it->second);
  d.linkData->rect.x = d.charX;
  return true;
}

bool RichText::CalcLinkEnd(CalcCharData& d) {
  // A closing tag without an open link is drawn as text.
  if (!d.linkData) return false;
  d.linedata->AddLinkData(std::move(*d.linkData), d.charX - m_OffCharX);
  d.linkData.reset();
  d.sclr = d.eclr = m_TColor;
  return true;
}

void RichText::CalcUnderLineBegin(CalcCharData& d) {
  d.underWireData = std::make_unique<WireData>();
  d.underWireData->wireType = WireType::UnderWire;
  // The underline takes the text colour of the moment, whereas a strike-through uses the label's
  // colour.
  d.underWireData->beginX = d.charX;
  d.underWireData->uColor = d.sclr;
}

bool RichText::CalcUnderLineEnd(CalcCharData& d) {
  if (!d.underWireData) return false;
  d.underWireData->endX = d.charX - m_OffCharX;
  d.linedata->AddWireData(d.underWireData.get());
  d.underWireData.reset();
  return true;
}

void RichText::CalcDelLineBegin(CalcCharData& d) {
  d.deleteWireData = std::make_unique<WireData>();
  d.deleteWireData->wireType = WireType::DeleteWire;
  d.deleteWireData->beginX = d.charX;
  d.deleteWireData->uColor = m_TColor;
}

void RichText::CalcDelLineEnd(CalcCharData& d) {
  if (!d.deleteWireData) return;
  d.deleteWireData->endX = d.charX - m_OffCharX;
  d.linedata->AddWireData(d.deleteWireData.get());
  d.deleteWireData.reset();
}

void RichText::CalcBoldBegin(CalcCharData& d) {
  d.fontStyle = d.fontStyle == FontStyle::Italic ? FontStyle::BoldAndItalic : FontStyle::Bold;
}

void RichText::CalcBoldEnd(CalcCharData& d) {
  // Taking bold away keeps italic: an italic run with bold inside goes from Italic to
  // BoldAndItalic and back to Italic.
  d.fontStyle = (d.fontStyle == FontStyle::Italic || d.fontStyle == FontStyle::BoldAndItalic) ? FontStyle::Italic
                                                                                               : FontStyle::Normal;
}

void RichText::CalcItalicBegin(CalcCharData& d) {
  d.fontStyle = d.fontStyle == FontStyle::Bold ? FontStyle::BoldAndItalic : FontStyle::Italic;
}

void RichText::CalcItalicEnd(CalcCharData& d) {
  d.fontStyle = (d.fontStyle == FontStyle::Bold || d.fontStyle == FontStyle::BoldAndItalic) ? FontStyle::Bold
                                                                                             : FontStyle::Normal;
}

bool RichText::CalcFontSizeBegin(CalcCharData& d) {
  auto it = m_Parse.params.find(d.i);
  int size = 0;
  // A size that is not a whole number is refused, and the tag shows as text.
  if (it == m_Parse.params.end() || !ParseInt32(it->second, size)) return false;
  d.fontSize = size;
  return true;
}

void RichText::CalcFontSizeEnd(CalcCharData& d) { d.fontSize = m_FontSize; }

void RichText::CalcPic(CalcCharData& d, const CharacterInfo& lt) {
  d.isSpaceOrTabChar = false;  // the tag's '<' is what is drawn when the image is missing
  auto spec = m_Parse.params.find(d.i);
  // PreLoadAsset stored the images under their full spec; one that failed to load has no entry and
  // is handled like a missing spec.
  auto loaded = spec == m_Parse.params.end() ? m_AssetDataDict.end() : m_AssetDataDict.find(spec->second);
  if (loaded == m_AssetDataDict.end()) {
    d.charW = static_cast<float>(lt.advance);
    return;
  }
  // Each use gets its own copy, since the options below change size and offsets and must not alter
  // the shared entry.
  d.assetData = std::make_unique<AssetData>();
  d.assetData->assetPath = loaded->second.assetPath;
  d.assetData->obj = loaded->second.obj;
  d.assetData->width = loaded->second.width;
  d.assetData->height = loaded->second.height;
  d.charW = d.assetData->width;
  ApplyImageOptions(spec->second, *d.assetData, d.charW);
}

void RichText::CalcNormalChar(CalcCharData& d, char32_t ch, const CharacterInfo& info) {
  d.isSpaceOrTabChar = ch == U' ' || ch == U'\t';
  d.charW = static_cast<float>(info.advance);
}

bool RichText::DispatchTag(CalcCharData& d) {
  bool taken = true;
  switch (d.blockType) {
    case P::RICHTEXT_COLOR_BASE: taken = CalcColorBegin(d); break;
    case P::RICHTEXT_COLOR_END: CalcColorEnd(d); break;
    case P::RICHTEXT_LINK_BASE: taken = CalcLinkBegin(d); break;
    case P::RICHTEXT_LINK_END: taken = CalcLinkEnd(d); break;
    case P::RICHTEXT_UNDER_LINE_BASE: CalcUnderLineBegin(d); break;
    case P::RICHTEXT_UNDER_LINE_END: taken = CalcUnderLineEnd(d); break;
    case P::RICHTEXT_DELETE_LINE_BASE: CalcDelLineBegin(d); break;
    case P::RICHTEXT_DELETE_LINE_END: CalcDelLineEnd(d); break;
    case P::RICHTEXT_BOLD_BASE: CalcBoldBegin(d); break;
    case P::RICHTEXT_BOLD_END: CalcBoldEnd(d); break;
    case P::RICHTEXT_ITALIC_BASE: CalcItalicBegin(d); break;
    case P::RICHTEXT_ITALIC_END: CalcItalicEnd(d); break;
    case P::RICHTEXT_SIZE_BASE: taken = CalcFontSizeBegin(d); break;
    case P::RICHTEXT_SIZE_END: CalcFontSizeEnd(d); break;
    // Image tags end up here too: they need the line-break step, so UpdateLines handles them
    // through CalcPic.
    default: taken = false; break;
  }
  if (!taken) return false;
  d.lastBlockType = d.blockType;
  // The loop adds the last step itself. A tag of length 3 at unit 4 sets the index to 6, and the
  // next pass starts at 7.
  d.i += d.blockLen - 1;
  return true;
}

// --- layout ---

Rect RichText::LabelRect() const {
  const RectTransform* rt = rectTransform();
  return rt ? rt->rect() : Rect();
}

void RichText::EndRunsAtBreak(CalcCharData& d, LineData& finished) {
  // The pen still stands before the character that caused the break, so the runs end after the
  // last character of the finished line.
  float end = d.charX - m_OffCharX;
  for (auto* wire : {&d.underWireData, &d.deleteWireData}) {
    if (!*wire) continue;
    (*wire)->endX = end;
    finished.AddWireData(wire->get());
    // The open wire goes on at the start of the next line with the same type and colour.
    auto next = std::make_unique<WireData>(**wire);
    next->beginX = 0;
    *wire = std::move(next);
  }
  if (d.linkData) {
    // The argument is saved before the move below empties it, so both halves of a wrapped link
    // report the same text.
    std::string arg = d.linkData->arg;
    finished.AddLinkData(std::move(*d.linkData), end);
    d.linkData = std::make_unique<LinkData>();
    d.linkData->arg = std::move(arg);
  }
}

bool RichText::CalcNewLine(CalcCharData& d, char32_t ch, float& W, float& H) {
  float wrap = m_IsCustomWidthToNewLine ? m_CustomWidthToNewLine : LabelRect().width;
  bool newline = ch == U'\n';
  // W already includes the current character, without its trailing spacing in this test. Reaching
  // the wrap width exactly also breaks the line.
  if (!newline && !(m_HorizontalOverflow == HorizontalWrapMode::Wrap && W - m_OffCharX >= wrap)) return true;
  LineData& finished = *d.linedata;
  // The current character belongs to the next line, so its advance is taken off. With no spacing,
  // a wrap width of 100 and W going from 96 to 106, the line is 96 wide and the next one starts
  // with W at 10.
  finished.width = std::max(W - d.advanceX - m_OffCharX, 0.0f);
  EndRunsAtBreak(d, finished);
  H += finished.height;
  // Returning false stops the layout, and the line that did not fit is not stored.
  if (m_VerticalOverflow == VerticalWrapMode::Truncate && H > LabelRect().height) return false;
  H += m_LineSpacing;
  m_PreferredWidth = std::max(m_PreferredWidth, finished.width);
  d.charX = 0;
  if (newline) {
    W = 0;
    // A newline takes no room, so the pen has to stay at 0 after the loop's step.
    d.charW = 0;
    d.offcharX = 0;
  } else {
    W = d.advanceX;
  }
  // Lines enter `m_Lines` only here, at a break.
  m_Lines.push_back(std::move(finished));
  bool last = d.i + 1 >= static_cast<int>(m_Parse.text.size());
  if (last) {
    // No further line begins after the last unit. The record behind `finished` was just moved
    // from, so the pointer turns to the stored line.
    d.linedata = &m_Lines.back();
  } else {
    // The same record is reused for the next line. It needs `richText` because wires look up the
    // font through it, and `m_LineHeght` is the least height a line has.
    finished = LineData{};
    finished.height = m_LineHeght;
    finished.richText = this;
  }
  return true;
}

void RichText::UpdateLines() {
  m_Lines.clear();
  m_PreferredHeight = m_PreferredWidth = 0;
  // OnPopulateMesh and UpdateAssetGo compare this size with the current one to decide on a new
  // layout, so it is noted even when there is no font.
  laid_out_size_ = LabelRect().size();
  if (!m_Font) return;
  // AddWireData measures and samples these two glyphs at this size and style, so they must be in
  // the texture before any wire is added.
  m_Font->RequestCharactersInTexture("\u2587_", m_FontSize, FontStyle::Normal);
  CalcCharData d;
  d.fontSize = m_FontSize;
  d.sclr = d.eclr = m_TColor;
  const std::u16string& text = m_Parse.text;
  const int n = static_cast<int>(text.size());
  float W = 0, H = 0;
  LineData current;
  if (n > 0) {
    current.height = m_LineHeght;
    current.richText = this;
    d.linedata = &current;
  }
  for (d.i = 0; d.i < n; ++d.i) {
    d.blockType = m_Parse.mask[d.i].code;
    d.blockLen = m_Parse.mask[d.i].length;
    // A tag that was taken draws nothing. A refused one falls through and is drawn starting with
    // its first character.
    if (d.blockType != 0 && DispatchTag(d)) continue;
    // A surrogate pair is one character: one glyph, one pen step.
    char32_t ch = text[d.i];
    int units = 1;
    if (unicode::IsHighSurrogate(ch) && d.i + 1 < n && unicode::IsLowSurrogate(text[d.i + 1])) {
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[d.i + 1] - 0xDC00);
      units = 2;
    }
    // The glyph is requested before its metrics are read, in the size and style the tags have set
    // so far.
    m_Font->RequestCharacter(ch, d.fontSize, d.fontStyle);
    CharacterInfo info;
    m_Font->GetCharacterInfo(ch, info, d.fontSize, d.fontStyle);
    bool image = d.blockType == P::RICHTEXT_RES_PATH_BASE;
    if (image)
      CalcPic(d, info);
    else
      CalcNormalChar(d, ch, info);
    d.advanceX = d.charW + m_OffCharX;
    d.offcharX = m_OffCharX;
    W += d.advanceX;
    // The break is decided before the character is added, so a character or image that does not
    // fit lands on the new line with the pen at 0.
    if (!CalcNewLine(d, ch, W, H)) break;
    if (d.assetData) {
      d.linedata->AddAssetData(std::move(*d.assetData), d.charX);
      d.assetData.reset();
      d.lastBlockType = P::RICHTEXT_RES_PATH_BASE;
      d.i += d.blockLen - 1;
    } else {
      // Spaces and tabs move the pen without producing a quad.
      if (!d.isSpaceOrTabChar)
        d.linedata->AddCharData(ch, info, d.charX + static_cast<float>(info.minX), d.charX + static_cast<float>(info.maxX),
                                d.sclr, d.eclr);
      d.lastBlockType = 0;
      d.i += units - 1;
    }
    d.charX += d.charW + d.offcharX;
  }
  // Each stored line added its height and one spacing, so the last spacing is removed: two lines
  // of 20 with a spacing of 4 give 48 - 4 = 44.
  m_PreferredHeight = std::max(H - m_LineSpacing, 0.0f);
  CalcAlign();
  SetVerticesDirty();
}

void RichText::CalcAlign() {
  const RectTransform* rt = rectTransform();
  Rect r = LabelRect();
  Vector2 pivot = rt ? rt->pivot() : Vector2{0.5f, 0.5f};
  float top = (1 - pivot.y) * r.height;
  int row = AnchorRow(m_Alignment), column = AnchorColumn(m_Alignment);
  // Positions are relative to the pivot. In a height of 100 with the pivot at 0.5, top is 50, and
  // text 40 high starts at 20. Text taller than the rectangle would start above it, so the minimum
  // keeps it at the top edge.
  if (row == 1) top = std::min(top, top - (r.height - m_PreferredHeight) * 0.5f);
  if (row == 2) top = std::min(top, top - (r.height - m_PreferredHeight));
  for (auto& line : m_Lines) {
    float x = -pivot.x * r.width;
    if (column == 1) x = (r.width - line.width) * 0.5f - pivot.x * r.width;
    if (column == 2) x = r.width - line.width - pivot.x * r.width;
    line.x = x;
    line.y = top;
    // OnFinish adds the line's position to its contents in place, so it may run once per layout;
    // UpdateLines starts from empty lines for that reason.
    line.OnFinish();
    top -= line.height + m_LineSpacing;
  }
}

// --- line records ---

void RichText::LineData::AddCharData(char32_t ch, const CharacterInfo& info, float beginX, float endX, Color32 top,
                                     Color32 bottom) {
  charMinY = std::min(charMinY, static_cast<float>(info.minY));
  charMaxY = std::max(charMaxY, static_cast<float>(info.maxY));
  charMaxHeight = std::max(charMaxHeight, charMaxY - charMinY);
  // Large glyphs raise the line height but small ones never lower it. A newline is measured as
  // well, though it gets no quad.
  height = std::max(height, charMaxHeight);
  if (ch == U'\n') return;
  CharData c;
  float maxY = static_cast<float>(info.maxY), minY = static_cast<float>(info.minY);
  // The corners run clockwise from the top left, which the triangles in OnPopulateCharMesh depend
  // on. Heights are still relative to the baseline.
  c.vertices[0] = Vert(beginX, maxY, top, info.uvTopLeft);
  c.vertices[1] = Vert(endX, maxY, top, info.uvTopRight);
  c.vertices[2] = Vert(endX, minY, bottom, info.uvBottomRight);
  c.vertices[3] = Vert(beginX, minY, bottom, info.uvBottomLeft);
  charDatas.push_back(c);
}

bool RichText::LineData::AddWireData(const WireData* wire) {
  // A wire of zero length is accepted; one that ends before it starts is refused, and
  // SplitUnderline uses the result.
  if (!wire || wire->beginX > wire->endX) return false;
  const std::shared_ptr<Font>& font = richText->m_Font;
  CharacterInfo underscore, block;
  if (font) {
    font->GetCharacterInfo(U'_', underscore, richText->m_FontSize, FontStyle::Normal);
    font->GetCharacterInfo(kBlock, block, richText->m_FontSize, FontStyle::Normal);
  }
  float h = static_cast<float>((underscore.maxY - underscore.minY) / 2);
  // Moving in by a quarter on each side samples the middle half of the block glyph, away from its
  // edges.
  float du = (block.uvTopRight.x - block.uvTopLeft.x) / 4, dv = (block.uvTopLeft.y - block.uvBottomLeft.y) / 4;
  CharData c;
  c.cType = wire->wireType == WireType::UnderWire ? CharType::UnderWire : CharType::DeleteWire;
  c.vertices[0] = Vert(wire->beginX, h, wire->uColor, {block.uvTopLeft.x + du, block.uvTopLeft.y - dv});
  c.vertices[1] = Vert(wire->endX, h, wire->uColor, {block.uvTopRight.x - du, block.uvTopRight.y - dv});
  c.vertices[2] = Vert(wire->endX, 0, wire->uColor, {block.uvBottomRight.x - du, block.uvBottomRight.y + dv});
  c.vertices[3] = Vert(wire->beginX, 0, wire->uColor, {block.uvBottomLeft.x + du, block.uvBottomLeft.y + dv});
  charDatas.push_back(c);
  return true;
}

void RichText::LineData::AddAssetData(AssetData asset, float penX) {
  asset.x = penX;
  height = std::max(height, asset.height);
  assetDatas.push_back(std::move(asset));
}

void RichText::LineData::AddLinkData(LinkData link, float endX) {
  link.rect.width = endX - link.rect.x;
  linkDatas.push_back(std::move(link));
}

void RichText::LineData::OnFinish() {
  // Underlines sit on the line's bottom, strike-throughs half the character height above it, and
  // glyphs are lifted by their deepest descent so that they share a baseline.
  float bottom = y - height;
  for (auto& c : charDatas) {
    float up = c.cType == CharType::UnderWire    ? bottom
               : c.cType == CharType::DeleteWire ? bottom + charMaxHeight * 0.5f
                                                 : bottom + std::fabs(charMinY);
    for (auto& v : c.vertices) {
      v.position.x += x;
      v.position.y += up;
    }
  }
  for (auto& a : assetDatas) {
    // The pen position becomes the image's centre, to match the centred pivot of the child
    // objects: a line at -50, a pen at 10 and a width of 20 give -30.
    a.x = x + a.x + a.width * 0.5f;
    a.y = bottom + a.height * 0.5f;
  }
  for (auto& l : linkDatas) {
    l.rect.x += x;
    l.rect.y = bottom;
    l.rect.height = charMaxHeight;
  }
}

void RichText::LineData::OnPopulateCharMesh(VertexHelper& vh, int& quads) const {
  auto add = [&](const UIVertex (&quad)[4], const Vector2 offset, const Color32* color) {
    for (const auto& src : quad) {
      UIVertex v = src;
      v.position.x += offset.x;
      v.position.y += offset.y;
      if (color) v.color = *color;
      vh.AddVert(v);
    }
    // `quads` runs on over the lines, as indices refer to the whole mesh. The third quad starts at
    // vertex 8 and uses 8, 9, 10 and 8, 10, 11.
    int k = 4 * quads++;
    vh.AddTriangle(k, k + 1, k + 2);
    vh.AddTriangle(k, k + 2, k + 3);
  };
  static constexpr Vector2 kOutline[] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  for (const auto& c : charDatas) {
    if (richText->m_IsNeedOutLine && c.cType == CharType::Normal)
      for (Vector2 o : kOutline) add(c.vertices, o, &richText->m_OutLineColor);
    add(c.vertices, {0, 0}, nullptr);
  }
}

// --- mesh, images, clicks, lifecycle ---

void RichText::OnPopulateMesh(VertexHelper& vh) {
  // A rectangle that changed size since the last layout is laid out anew first.
  if (!(LabelRect().size() == laid_out_size_)) UpdateLines();
  vh.Clear();
  int quads = 0;
  for (const auto& line : m_Lines) line.OnPopulateCharMesh(vh, quads);
  // Update picks this flag up and creates the image objects there, outside the mesh rebuild.
  m_IsPopulateMeshDone = true;
}

void RichText::ClearAssetGo() {
  GameObject* go = gameObject();
  if (!go) return;
  // The search includes inactive children, and the test below spares the label's own object.
  for (auto* marker : go->GetComponentsInChildren<RichTextAssetIdentify>(true))
    if (marker->gameObject() != go) DestroyImmediate(marker->gameObject());
}

void RichText::UpdateAssetGo() {
  ClearAssetGo();
  for (const auto& line : m_Lines) {
    for (const auto& a : line.assetDatas) {
      auto* child = GameObject::Create("RichTextAsset");
      child->transform()->SetParent(transform(), false);
      auto* rt = child->AddComponent<RectTransform>();
      rt->set_pivot({0.5f, 0.5f});
      rt->set_anchorMin({0, 1});
      rt->set_anchorMax({0, 1});
      rt->set_localScale({1, 1, 1});
      rt->set_sizeDelta({a.width, a.height});
      // Line positions are relative to the label's pivot, as local positions are, so this is set
      // after the anchors and the size.
      rt->set_localPosition({a.x + a.offsetX, a.y + a.offsetY, 0});
      child->AddComponent<Image>()->set_sprite(a.obj);
      child->AddComponent<RichTextAssetIdentify>();
    }
  }
  RectTransform* self = rectTransform();
  // Fitting applies only along an axis that overflows, because on a wrapping or truncating axis
  // the layout depends on the label's size.
  if (!m_IsAutoAdaptiveWidthHeight || !self) return;
  bool overflowH = m_HorizontalOverflow == HorizontalWrapMode::Overflow;
  bool overflowV = m_VerticalOverflow == VerticalWrapMode::Overflow;
  Rect r = self->rect();
  // Only a real change of size: an equal one would lay out again for nothing.
  if (overflowH && r.width != m_PreferredWidth)
    self->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, m_PreferredWidth);
  if (overflowV && r.height != m_PreferredHeight)
    self->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, m_PreferredHeight);
  // A new size changes the alignment, so the lines are placed again.
  if (!(self->rect().size() == laid_out_size_)) UpdateLines();
}

bool RichText::ClickLinkAt(Vector2 p) {
  // The point is in the label's local space, like the link rectangles, and the first link that
  // contains it wins.
  if (!onLinkClick || m_IsDrag) return false;
  for (const auto& line : m_Lines)
    for (const auto& link : line.linkDatas)
      if (link.rect.Contains(p)) {
        StringDelegate handler = onLinkClick;  // the handler may replace itself
        handler(link.arg);
        return true;
      }
  return false;
}

void RichText::OnPointerClick(PointerEventData& data) {
  if (!onLinkClick || m_IsDrag) return;
  GameObject* cameraObject = GameObject::FindWithTag("UICamera");
  Camera* camera = cameraObject ? cameraObject->GetComponent<Camera>() : nullptr;
  RectTransform* rt = rectTransform();
  // Without an object tagged "UICamera" that carries a camera, clicks do nothing.
  if (!camera || !rt) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, data.position, camera, local)) return;
  ClickLinkAt(local);
}

void RichText::FontTextureRebuilt(Font* font) {
  // Only a flag is set, so a rebuild reported during UpdateLines' own glyph requests does not
  // start a second layout inside the first.
  if (m_Font && m_Font.get() == font) m_IsFontTextureDirty = true;
}

void RichText::Start() {
  if (!m_Font) m_Font = Font::GetBuiltin("Arial.ttf");
  if (!listener_) {
    // The listener holds a handle, not the bare pointer, and does nothing once the label is gone.
    Handle<RichText> self(this);
    listener_ = Font::AddTextureRebuiltListener([self](Font* f) {
      if (RichText* label = self.get()) label->FontTextureRebuilt(f);
    });
  }
  // Assigning the text to itself runs the first parse and layout, now that a font is set.
  set_text(m_Text);
}

void RichText::Update() {
  MaskableGraphic::Update();
  if (m_IsPopulateMeshDone) {
    m_IsPopulateMeshDone = false;
    UpdateAssetGo();
  }
  // Glyph coordinates stored in the lines are out of date after a rebuild, so the lines are built
  // again.
  if (m_IsFontTextureDirty) {
    m_IsFontTextureDirty = false;
    UpdateLines();
  }
}

void RichText::LateUpdate() {
  // Not the base's: it would take this label out of the late phase.
  mesh();  // the canvas's end-of-frame rebuild
}

void RichText::OnDestroy() {
  if (listener_) Font::RemoveTextureRebuiltListener(listener_);
  // Clearing the id tells the destructor that the listener is already removed.
  listener_ = 0;
  ClearAssetGo();
  m_Lines.clear();
  m_AssetDataDict.clear();
  onLinkClick = nullptr;
  MaskableGraphic::OnDestroy();
}

}  // namespace hestrel
