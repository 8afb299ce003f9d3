#pragma once

#include <memory>
#include <string>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/component.h"

namespace hestrel {

// Draws an object outside the interface canvases (sprites, meshes,
// particles). Headless it keeps its sorting settings and its material and
// draws nothing.
class Renderer : public Behaviour {
 public:
  Renderer() = default;
  // A copy draws with what the original draws: the original's own material
  // becomes the copy's shared one.
  Renderer(const Renderer& other);

  std::string TypeName() const override { return "Renderer"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  int sortingLayerID = 0;
  int sortingOrder = 0;

  // The material shared with other renderers (a bundle's). Setting it drops
  // the renderer's own copy.
  const std::shared_ptr<Material>& sharedMaterial() const { return shared_material_; }
  void set_sharedMaterial(std::shared_ptr<Material> material);
  // The renderer's own copy of its material, made on first use (named
  // "<name> (Instance)"), so that changing it changes this renderer alone;
  // null when the renderer has no material.
  Material* material();

 private:
  std::shared_ptr<Material> shared_material_;
  std::shared_ptr<Material> own_material_;
};

}  // namespace hestrel
