#pragma once

#include <array>
#include <memory>
#include <string>

#include "runtime/core/math.h"
#include "runtime/core/transform.h"

namespace hestrel {

class Camera;

// The placement of an interface element: a rectangle anchored in its
// parent's. Added with AddComponent, it takes the plain transform's place.
//
// The anchors are fractions of the parent's rectangle (a parent that is no
// rect transform counts as an empty rectangle at its origin). The rectangle's
// size is the anchors' span of the parent plus `sizeDelta`; the pivot, a
// fraction of the element's own rectangle, sits `anchoredPosition` away from
// the reference point the anchors give. Like the engine's, the anchored
// position is what is kept: when the parent's rectangle changes, or the
// anchors or pivot change, the element moves and its anchored position stays.
// The local position reads and writes through these values.
class RectTransform : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  RectTransform() = default;
  RectTransform(const RectTransform&) = default;
  std::string TypeName() const override { return "RectTransform"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  Vector2 anchorMin() const { return anchor_min_; }
  void set_anchorMin(Vector2 v) { Put(anchor_min_, v); }
  Vector2 anchorMax() const { return anchor_max_; }
  void set_anchorMax(Vector2 v) { Put(anchor_max_, v); }
  Vector2 anchoredPosition() const { return anchored_position_; }
  void set_anchoredPosition(Vector2 v) { Put(anchored_position_, v); }
  Vector3 anchoredPosition3D() const { return {anchored_position_.x, anchored_position_.y, localPosition().z}; }
  void set_anchoredPosition3D(const Vector3& v);
  Vector2 sizeDelta() const { return size_delta_; }
  void set_sizeDelta(Vector2 v) { Put(size_delta_, v); }
  Vector2 pivot() const { return pivot_; }
  void set_pivot(Vector2 v) { Put(pivot_, v); }

  // The lower-left and upper-right corners' distances from their anchors.
  Vector2 offsetMin() const { return anchored_position_ - Vector2::Scale(size_delta_, pivot_); }
  Vector2 offsetMax() const { return anchored_position_ + Vector2::Scale(size_delta_, Vector2::one() - pivot_); }
  void set_offsetMin(Vector2 v);
  void set_offsetMax(Vector2 v);

  // The rectangle in this element's local space (the pivot at the origin).
  Rect rect() const;
  // The parent's rectangle in its local space, or an empty one at the origin.
  Rect parentRect() const;

  // Corners in local or world space: bottom-left, top-left, top-right,
  // bottom-right.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // Sets the size along one axis, the anchors left as they are.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors the element to one edge of its parent, `inset` away from it,
  // `size` long along that edge's axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

 protected:
  Vector3 ReadLocalPosition() const override;
  void WriteLocalPosition(const Vector3& p) override;

 private:
  // Where the anchors put the pivot when the anchored position is zero, in
  // the parent's local space.
  Vector2 AnchorReference() const;
  // Writes one of the values above, telling the world when it changed.
  void Put(Vector2& field, Vector2 v) {
    if (field.x == v.x && field.y == v.y) return;
    field = v;
    Moved();
  }

  Vector2 anchor_min_{0.5f, 0.5f};
  Vector2 anchor_max_{0.5f, 0.5f};
  Vector2 anchored_position_;
  Vector2 size_delta_{100, 100};
  Vector2 pivot_{0.5f, 0.5f};
};

// Screen, world and rectangle conversions. A null camera means a canvas drawn
// over the screen, where world units are screen pixels.
struct RectTransformUtility {
  // The point of `rect`'s plane under `screenPoint`, in its local space. False
  // when the plane is edge-on to the view.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                 const Camera* camera, Vector2& localPoint);
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                 const Camera* camera, Vector3& worldPoint);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                           const Camera* camera);
  static Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint);
};

}  // namespace hestrel
