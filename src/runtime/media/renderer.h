#pragma once

#include <memory>
#include <string>

#include "runtime/core/component.h"

namespace hestrel {

// Draws an object outside the interface canvases (sprites, meshes,
// particles). Headless it keeps its sorting settings and draws nothing.
class Renderer : public Behaviour {
 public:
  std::string TypeName() const override { return "Renderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  int sortingLayerID = 0;
  int sortingOrder = 0;
};

}  // namespace hestrel
