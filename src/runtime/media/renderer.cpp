/*
 * Keeps the shared material apart from the renderer's own copy, which is made on demand and takes
 * precedence when the renderer itself is copied.
 */
#include "runtime/media/renderer.h"

#include <utility>

namespace hestrel {

Renderer::Renderer(const Renderer& other)
    : Behaviour(other),
      sortingLayerID(other.sortingLayerID),
      sortingOrder(other.sortingOrder),
      shared_material_(other.own_material_ ? other.own_material_ : other.shared_material_) {}

void Renderer::set_sharedMaterial(std::shared_ptr<Material> material) {
  shared_material_ = std::move(material);
  // Otherwise material() would go on returning the copy of the previous material.
  own_material_.reset();
}

Material* Renderer::material() {
  if (!own_material_ && shared_material_) {
    own_material_ = std::make_shared<Material>(*shared_material_);
    own_material_->set_name(shared_material_->name() + " (Instance)");
  }
  return own_material_.get();
}

}  // namespace hestrel
