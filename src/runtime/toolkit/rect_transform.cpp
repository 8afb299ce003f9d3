/*
 * Works out an anchored rectangle from its parent's each time it is asked, and converts screen
 * points into such rectangles. Sizes and x/y positions are derived from the anchors, pivot, size
 * delta and anchored position, while only z is kept in the base transform. Code that changes one
 * of those values must report it through Moved(), either by way of Put() or by hand. The screen
 * conversions build on each other: the hit test needs the local point, which in general comes from
 * the point on the rectangle's plane.
 */
#include "runtime/toolkit/rect_transform.h"

#include <cmath>

#include "runtime/toolkit/camera.h"

namespace hestrel {

namespace {

float& At(Vector2& v, RectTransform::Axis axis) { return axis == RectTransform::Axis::Horizontal ? v.x : v.y; }

}  // namespace

// Calls rect() on the parent, which asks its own parent in turn, so the cost grows with the depth
// of nested rect transforms. At the root the cast of a null parent gives null and the result is
// the empty rectangle.
Rect RectTransform::parentRect() const {
  auto* p = dynamic_cast<const RectTransform*>(parent());
  return p ? p->rect() : Rect();
}

Rect RectTransform::rect() const {
  Vector2 parentSize = parentRect().size();
  // With a parent 800 wide, anchors 0 and 1 and a size delta of -20 the width is 780; with equal
  // anchors the span is zero and the size delta is the size.
  Vector2 size = Vector2::Scale(parentSize, anchor_max_ - anchor_min_) + size_delta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
  Rect p = parentRect();
  // The pivot picks the point between the anchors: with anchors 0.25 and 0.75 and pivot 0 it is
  // 0.25, which in a parent spanning -400 to 400 is -200.
  Vector2 anchor = anchor_min_ + Vector2::Scale(anchor_max_ - anchor_min_, pivot_);
  return p.position() + Vector2::Scale(p.size(), anchor);
}

Vector3 RectTransform::ReadLocalPosition() const {
  Vector2 xy = AnchorReference() + anchored_position_;
  return {xy.x, xy.y, Transform::ReadLocalPosition().z};
}

void RectTransform::WriteLocalPosition(const Vector3& p) {
  // Inverse of ReadLocalPosition: the anchor reference taken off here is added back there. The
  // base gets zero for x and y because only its z is read back.
  Put(anchored_position_, Vector2(p.x, p.y) - AnchorReference());
  Transform::WriteLocalPosition({0, 0, p.z});
}

void RectTransform::set_anchoredPosition3D(const Vector3& v) {
  // Here x and y are already relative to the anchors, so the reference is not subtracted as it is
  // in WriteLocalPosition.
  Put(anchored_position_, {v.x, v.y});
  Transform::WriteLocalPosition({0, 0, v.z});
}

void RectTransform::set_offsetMin(Vector2 v) {
  // Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, size 100
  // and position 0, going from -50 to -30 gives offset 20, size 80 and position 10, so offsetMax
  // is still 50.
  Vector2 offset = v - offsetMin();
  Put(size_delta_, size_delta_ - offset);
  Put(anchored_position_, anchored_position_ + Vector2::Scale(offset, Vector2::one() - pivot_));
}

void RectTransform::set_offsetMax(Vector2 v) {
  Vector2 offset = v - offsetMax();
  Put(size_delta_, size_delta_ + offset);
  // The upper-right corner's move shifts the pivot by the pivot's own fraction of it, which keeps
  // offsetMin unchanged.
  Put(anchored_position_, anchored_position_ + Vector2::Scale(offset, pivot_));
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = rect();
  return {Vector3(r.xMin(), r.yMin()), Vector3(r.xMin(), r.yMax()), Vector3(r.xMax(), r.yMax()),
          Vector3(r.xMax(), r.yMin())};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto corners = GetLocalCorners();
  Matrix4x4 m = localToWorldMatrix();
  for (auto& c : corners) c = m.MultiplyPoint3x4(c);
  return corners;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  // At() writes straight into the fields, past Put(), so the change has to be reported here.
  Moved();
  Vector2 parentSize = parentRect().size();
  // Solves the size formula of rect() for the size delta: a size of 300 in a parent 800 wide with
  // anchors 0 and 1 gives -500.
  At(size_delta_, axis) = size - At(parentSize, axis) * (At(anchor_max_, axis) - At(anchor_min_, axis));
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  Moved();
  Axis axis = (edge == Edge::Top || edge == Edge::Bottom) ? Axis::Vertical : Axis::Horizontal;
  bool fromEnd = edge == Edge::Top || edge == Edge::Right;
  float anchor = fromEnd ? 1.0f : 0.0f;
  At(anchor_min_, axis) = anchor;
  At(anchor_max_, axis) = anchor;
  At(size_delta_, axis) = size;
  float pivot = At(pivot_, axis);
  // The pivot's distance from the edge is the inset plus the part of the size between them,
  // negative from the top or right. Right edge, inset 10, size 100, pivot 0.5 gives -60, which
  // puts the element's right side at -10.
  At(anchored_position_, axis) = fromEnd ? -inset - size * (1 - pivot) : inset + size * pivot;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector3& worldPoint) {
  Ray ray = camera ? camera->ScreenPointToRay(screenPoint)
                   : Ray{Vector3(screenPoint.x, screenPoint.y, -1), Vector3::forward()};
  Vector3 normal = rect.rotation() * Vector3::back();
  Vector3 onPlane = rect.position();
  float denom = Vector3::Dot(ray.direction, normal);
  // A ray almost parallel to the plane would divide by nearly zero; `worldPoint` is left unwritten
  // then.
  if (std::fabs(denom) < 1e-6f) return false;
  // The distance is signed, so without a camera a rectangle on either side of the ray's start at z
  // -1 is still hit.
  float distance = Vector3::Dot(onPlane - ray.origin, normal) / denom;
  worldPoint = ray.GetPoint(distance);
  return true;
}

namespace {

// Over the screen, a rect whose axes are the screen's (scaled, moved, not
// turned) maps a screen point to its local point by division alone.
bool AxisAlignedLocal(const Matrix4x4& m, Vector2 screen, Vector2& local) {
  // Any turn or tilt shows up as a non-zero off-axis term and needs the general path; a zero scale
  // would divide by zero.
  if (m(1, 0) != 0 || m(0, 1) != 0 || m(2, 0) != 0 || m(2, 1) != 0 || m(0, 0) == 0 || m(1, 1) == 0) return false;
  // With scale 2 and origin 100, screen x 140 becomes local x 20.
  local = {(screen.x - m(0, 3)) / m(0, 0), (screen.y - m(1, 3)) / m(1, 1)};
  return true;
}

}  // namespace

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* camera, Vector2& localPoint) {
  if (!camera && AxisAlignedLocal(rect.localToWorldMatrix(), screenPoint, localPoint)) return true;
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
  Vector3 local = rect.InverseTransformPoint(world);
  localPoint = {local.x, local.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                                        const Camera* camera) {
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
  Rect r = rect.rect();
  // Edges count as inside on every side, as the engine's hit test does.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint) {
  if (!camera) return {worldPoint.x, worldPoint.y};
  Vector3 s = camera->WorldToScreenPoint(worldPoint);
  return {s.x, s.y};
}

}  // namespace hestrel
