#pragma once

#include <memory>
#include <string>

#include "runtime/assets/texture.h"
#include "runtime/toolkit/graphic.h"

namespace hestrel {

// A graphic that shows a texture as it is.
class RawImage : public Graphic {
 public:
  std::string TypeName() const override { return "RawImage"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  std::shared_ptr<Texture2D> texture;
};

}  // namespace hestrel
