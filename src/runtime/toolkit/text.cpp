/*
 * Builds a text graphic's mesh from its string, font and layout settings. Setters mark the graphic
 * dirty, and OnPopulateMesh then runs the generator over the rect's size and appends its quads.
 * While enabled, the text also listens for rebuilds of its font's texture, which make its vertices
 * dirty. Each build records the settings it used, and MeshSettingsChanged compares them with the
 * current ones.
 */
#include "runtime/toolkit/text.h"

#include <cmath>

#include "runtime/core/object.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {

Text::Text() : font_(Font::GetBuiltin("Arial.ttf")) {}

// The listener id is not copied: if two texts shared it, destroying one would drop the other's
// registration.
Text::Text(const Text& other)
    : MaskableGraphic(other),
      fontSize(other.fontSize),
      fontStyle(other.fontStyle),
      lineSpacing(other.lineSpacing),
      supportRichText(other.supportRichText),
      alignment(other.alignment),
      horizontalOverflow(other.horizontalOverflow),
      verticalOverflow(other.verticalOverflow),
      disableFontTextureRebuiltCallback(other.disableFontTextureRebuiltCallback),
      text_(other.text_),
      font_(other.font_) {}

Text::~Text() {
  if (listener_) Font::RemoveTextureRebuiltListener(listener_);
}

void Text::set_text(std::string text) {
  // An equal string returns early, so setting the same text repeatedly causes no rebuild.
  if (text == text_) return;
  text_ = std::move(text);
  SetVerticesDirty();
  SetLayoutDirty();
}

void Text::set_font(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  SetAllDirty();
}

std::shared_ptr<Texture2D> Text::mainTexture() const { return font_ ? font_->texture() : nullptr; }

float Text::canvasScale() const {
  const Canvas* c = canvas();
  return c ? c->scaleFactor() : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  TextGenerationSettings s;
  s.font = font_.get();
  s.color = color;
  s.fontSize = fontSize;
  s.lineSpacing = lineSpacing;
  s.richText = supportRichText;
  s.fontStyle = fontStyle;
  s.textAnchor = alignment;
  s.horizontalOverflow = horizontalOverflow;
  s.verticalOverflow = verticalOverflow;
  s.generationExtents = extents;
  const RectTransform* rt = rectTransform();
  s.pivot = rt ? rt->pivot() : Vector2(0.5f, 0.5f);
  s.scaleFactor = canvasScale();
  return s;
}

float Text::preferredWidth() const {
  // A local generator measures, leaving the quads in generator_ from the last mesh build alone.
  TextGenerator g;
  return g.GetPreferredWidth(text_, GetGenerationSettings({}));
}

float Text::preferredHeight() const {
  const RectTransform* rt = rectTransform();
  TextGenerator g;
  return g.GetPreferredHeight(text_, GetGenerationSettings({rt ? rt->rect().width : 0, 0}));
}

Vector2 Text::PixelAdjustPoint(Vector2 point) const {
  float s = canvasScale();
  // Rounds in scaled pixels and converts back: at scale 2, 1.3 becomes round(2.6) / 2 = 1.5.
  return {std::round(point.x * s) / s, std::round(point.y * s) / s};
}

void Text::FontTextureChanged() {
  if (disableFontTextureRebuiltCallback) return;
  SetVerticesDirty();
}

bool Text::MeshSettingsChanged() const { return !(settings() == built_); }

void Text::OnEnable() {
  MaskableGraphic::OnEnable();
  if (!listener_) {
    Handle<Text> self(this);
    // The listener holds a handle, which is checked before use, instead of a bare pointer. It
    // compares font_ at call time, so set_font needs no new registration.
    listener_ = Font::AddTextureRebuiltListener([self](Font* f) {
      if (Text* t = self.get(); t && t->font_.get() == f) t->FontTextureChanged();
    });
  }
}

void Text::OnDisable() {
  if (listener_) Font::RemoveTextureRebuiltListener(listener_);
  // Zero stands for no registration: OnEnable can then register again and the destructor skips the
  // removal.
  listener_ = 0;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  // Recorded before the early return, so a text without a font also counts as built with these
  // settings.
  built_ = settings();
  const RectTransform* rt = rectTransform();
  Vector2 size = rt ? rt->rect().size() : Vector2();
  if (!font_) return;
  // A rebuild the generator's own requests cause must not mark this build dirty again.
  bool suppressed = disableFontTextureRebuiltCallback;
  disableFontTextureRebuiltCallback = true;
  generator_.Populate(text_, GetGenerationSettings(size));
  disableFontTextureRebuiltCallback = suppressed;
  // The generator's quads go in as they are: (0, 1, 2) and (2, 3, 0) each.
  UIMesh& mesh = vh.mutableMesh();
  // Read before AppendVerts grows the list. With 8 vertices already there, the first new quad uses
  // 8 to 11.
  auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  std::size_t quads = generator_.quads().size();
  generator_.AppendVerts(mesh.vertices);
  std::size_t at = mesh.indices.size();
  mesh.indices.resize(at + quads * 6);
  std::uint32_t* idx = mesh.indices.data() + at;
  for (std::size_t q = 0; q < quads; ++q, idx += 6) {
    std::uint32_t b = base + static_cast<std::uint32_t>(q * 4);
    idx[0] = b;
    idx[1] = b + 1;
    idx[2] = b + 2;
    idx[3] = b + 2;
    idx[4] = b + 3;
    idx[5] = b;
  }
}

}  // namespace hestrel
