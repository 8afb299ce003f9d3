/*
 * Checks a pixel rectangle against its texture at creation, and turns it into texture coordinates
 * on request.
 */
#include "runtime/assets/sprite.h"

namespace hestrel {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect, Vector2 pivot,
                                       float pixelsPerUnit, Vector4 border) {
  // The negated comparisons also turn away NaN sizes, which `<= 0` would let through.
  if (!texture || !(rect.width > 0) || !(rect.height > 0)) return nullptr;
  if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > texture->width() || rect.y + rect.height > texture->height())
    return nullptr;
  std::shared_ptr<Sprite> s(new Sprite());
  s->texture_ = std::move(texture);
  s->rect_ = rect;
  s->pivot_ = pivot;
  s->pixels_per_unit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
  s->border_ = border;
  return s;
}

Vector4 Sprite::outerUV() const {
  float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
  // A 32 x 32 rectangle at (32, 0) in a 64 x 64 texture gives (0.5, 0, 1, 0.5).
  return {rect_.x / w, rect_.y / h, (rect_.x + rect_.width) / w, (rect_.y + rect_.height) / h};
}

}  // namespace hestrel
