#pragma once

#include <memory>
#include <string>

#include "runtime/assets/sprite.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

// A graphic that shows a sprite. Simple images stretch the sprite over the
// rectangle (or fit it, keeping its shape, with `preserveAspect`); filled
// images draw the horizontal or vertical fraction `fillAmount` of it.
class Image : public MaskableGraphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical };
  std::string TypeName() const override { return "Image"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::shared_ptr<Sprite> sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> s) {
    sprite_ = std::move(s);
    SetAllDirty();
  }
  Type type = Type::Simple;
  bool preserveAspect = false;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;
  int fillOrigin = 0;  // 0 from the left (bottom), 1 from the right (top)

  std::shared_ptr<Texture2D> mainTexture() const override;
  float pixelsPerUnit() const override;
  // Sizes the rectangle to the sprite's pixels.
  void SetNativeSize();

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  bool MeshSettingsChanged() const override;

 private:
  struct Settings {
    Type type = Type::Simple;
    bool preserveAspect = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    int fillOrigin = 0;
    bool operator==(const Settings&) const = default;
  };
  Settings settings() const { return {type, preserveAspect, fillMethod, fillAmount, fillOrigin}; }

  std::shared_ptr<Sprite> sprite_;
  Settings built_;
};

// Adds a quad (bottom-left, top-left, top-right, bottom-right) over `r` with
// the texture coordinates of `uv` (xMin, yMin, xMax, yMax).
void AddQuad(VertexHelper& vh, const Rect& r, Vector4 uv, Color32 color);

}  // namespace hestrel
