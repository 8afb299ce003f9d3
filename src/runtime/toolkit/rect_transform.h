#pragma once

#include <memory>
#include <string>

#include "runtime/core/math.h"
#include "runtime/core/transform.h"

namespace hestrel {

// The placement of an interface element: a rectangle anchored in its
// parent's. Added with AddComponent, it takes the plain transform's place.
class RectTransform : public Transform {
 public:
  RectTransform() = default;
  std::string TypeName() const override { return "RectTransform"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};
  Vector2 pivot{0.5f, 0.5f};

  RectTransform(const RectTransform&) = default;
};

}  // namespace hestrel
