#pragma once

#include <memory>
#include <string>

#include "runtime/core/object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

class Scrollbar;

// A viewport over a larger content rect, moved by dragging. Headless there
// is no inertia or elastic easing: with movement Clamped or Elastic the
// content stops at its edges, with Unrestricted it goes anywhere.
// Normalised positions are 0 at the left / bottom and 1 at the right / top.
class ScrollRect : public Behaviour, public IInitializePotentialDragHandler, public IBeginDragHandler,
                   public IDragHandler, public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };
  ScrollRect() = default;
  ScrollRect(const ScrollRect& other);
  std::string TypeName() const override { return "ScrollRect"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
  void RemapReferences(const CloneMap& map) override;

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // this object's rect when unset
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  Handle<Scrollbar> horizontalScrollbar;
  Handle<Scrollbar> verticalScrollbar;
  UnityEvent<Vector2> onValueChanged;

  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void set_normalizedPosition(Vector2 p);
  float horizontalNormalizedPosition() const { return Normalized(0); }
  void set_horizontalNormalizedPosition(float v) { SetNormalized(0, v); }
  float verticalNormalizedPosition() const { return Normalized(1); }
  void set_verticalNormalizedPosition(float v) { SetNormalized(1, v); }
  bool dragging() const { return dragging_; }

  void OnInitializePotentialDrag(PointerEventData&) override {}
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData&) override { dragging_ = false; }

 private:
  RectTransform* View() const;
  // The content's box in the viewport's local space, and the viewport's.
  Rect ContentBounds() const;
  float Normalized(int axis) const;
  void SetNormalized(int axis, float v);
  // Moves the content by `d` in viewport space, clamped when it must be.
  void MoveContent(Vector2 d);
  void Changed(Vector2 before);

  bool dragging_ = false;
  Vector2 pointer_start_;
  Vector2 content_start_;
};

}  // namespace hestrel
