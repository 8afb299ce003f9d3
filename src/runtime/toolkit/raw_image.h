#pragma once

#include <memory>
#include <string>

#include "runtime/assets/texture.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

// A graphic that shows a texture as it is, or the part of it `uvRect` picks.
class RawImage : public MaskableGraphic {
 public:
  std::string TypeName() const override { return "RawImage"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::shared_ptr<Texture2D> texture;
  Rect uvRect{0, 0, 1, 1};

  std::shared_ptr<Texture2D> mainTexture() const override { return texture; }
  // Sizes the rectangle to the texture's pixels.
  void SetNativeSize();

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  bool MeshSettingsChanged() const override { return !(uvRect == built_uv_); }

 private:
  Rect built_uv_{0, 0, 1, 1};
};

}  // namespace hestrel
