#pragma once

#include <memory>
#include <string>

#include "runtime/assets/texture.h"
#include "runtime/core/math.h"
#include "runtime/core/object.h"

namespace hestrel {

// A rectangle of a texture drawn as a picture: its pixels (x, y from the
// bottom left of the texture), the pivot as a fraction of the rectangle,
// pixels per world unit and the border kept unstretched when sliced
// (left, bottom, right, top).
class Sprite : public Object {
 public:
  // Null when there is no texture or the rectangle is empty or not inside it.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, Vector2 pivot,
                                        float pixelsPerUnit = 100, Vector4 border = {});

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  // The pivot in pixels from the rectangle's bottom left.
  Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
  Vector2 normalizedPivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixels_per_unit_; }
  Vector4 border() const { return border_; }
  // The rectangle in texture coordinates (0..1, v up).
  Vector4 outerUV() const;

 private:
  Sprite() = default;
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixels_per_unit_ = 100;
  Vector4 border_;
};

}  // namespace hestrel
