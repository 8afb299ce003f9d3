#pragma once

#include <memory>
#include <string>

#include "runtime/toolkit/font.h"
#include "runtime/toolkit/graphic.h"
#include "runtime/toolkit/text_generator.h"

namespace hestrel {

// A text label: its text laid out in its rectangle by the text generator
// (see docs/toolkit.md), one quad a drawn glyph. It draws with the font's
// atlas, and rebuilds when the atlas is rebuilt unless
// `disableFontTextureRebuiltCallback` is set (for code that fills the mesh
// itself and must not be re-entered).
class Text : public MaskableGraphic {
 public:
  Text();
  Text(const Text& other);
  ~Text() override;
  std::string TypeName() const override { return "Text"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  // The built-in "Arial.ttf" unless set.
  const std::shared_ptr<Font>& font() const { return font_; }
  void set_font(std::shared_ptr<Font> font);

  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool supportRichText = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool disableFontTextureRebuiltCallback = false;

  std::shared_ptr<Texture2D> mainTexture() const override;
  // The settings this label lays itself out with in a rectangle of `extents`.
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  // The generator of the last build.
  const TextGenerator& cachedTextGenerator() const { return generator_; }
  float preferredWidth() const;
  float preferredHeight() const;
  // A point moved onto the canvas's pixel grid.
  Vector2 PixelAdjustPoint(Vector2 point) const;
  // What the atlas rebuild calls: marks the mesh dirty unless suppressed.
  void FontTextureChanged();

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  bool MeshSettingsChanged() const override;
  void OnEnable() override;
  void OnDisable() override;
  // For labels that fill the mesh themselves: records the layout settings
  // the mesh was built with, as the label's own build does.
  void MarkSettingsBuilt() { built_ = settings(); }

 private:
  struct Settings {
    int fontSize;
    FontStyle fontStyle;
    float lineSpacing;
    bool supportRichText;
    TextAnchor alignment;
    HorizontalWrapMode horizontalOverflow;
    VerticalWrapMode verticalOverflow;
    bool operator==(const Settings&) const = default;
  };
  Settings settings() const {
    return {fontSize, fontStyle, lineSpacing, supportRichText, alignment, horizontalOverflow, verticalOverflow};
  }
  float canvasScale() const;

  std::string text_;
  std::shared_ptr<Font> font_;
  TextGenerator generator_;
  Settings built_{};
  int listener_ = 0;
};

}  // namespace hestrel
