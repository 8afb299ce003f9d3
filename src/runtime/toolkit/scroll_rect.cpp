/*
 * Moves a content rectangle inside a viewport, by dragging or by setting a normalised position,
 * and keeps scrollbars and listeners informed. Measurements are made in the viewport's local
 * space, whatever the content's own scale or rotation. Each move records the normalised position
 * first, shifts the content, then passes the old value to Changed(), which updates the scrollbars
 * and notifies only on a difference. A drag works from the state saved in OnBeginDrag, so OnDrag
 * does nothing without it.
 */
#include "runtime/toolkit/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/slider.h"

namespace hestrel {

// Listeners of `onValueChanged` and any drag in progress are not copied. The handles still name
// the original's objects until RemapReferences runs.
ScrollRect::ScrollRect(const ScrollRect& other)
    : Behaviour(other), content(other.content), viewport(other.viewport), horizontal(other.horizontal),
      vertical(other.vertical), movementType(other.movementType), horizontalScrollbar(other.horizontalScrollbar),
      verticalScrollbar(other.verticalScrollbar) {}

void ScrollRect::RemapReferences(const CloneMap& map) {
  content = map.Map(content);
  viewport = map.Map(viewport);
  horizontalScrollbar = map.Map(horizontalScrollbar);
  verticalScrollbar = map.Map(verticalScrollbar);
}

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.get()) return v;
  return dynamic_cast<RectTransform*>(transform());
}

Rect ScrollRect::ContentBounds() const {
  RectTransform* view = View();
  RectTransform* c = content.get();
  if (!view || !c) return {};
  // Starts inside out so that the first corner sets all four sides. All corners are needed because
  // a rotated content's box can't be had from two.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Vector3& w : c->GetWorldCorners()) {
    Vector3 p = view->InverseTransformPoint(w);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

float ScrollRect::Normalized(int axis) const {
  RectTransform* view = View();
  if (!view || !content.alive()) return 0;
  Rect v = view->rect(), c = ContentBounds();
  float vMin = axis == 0 ? v.xMin() : v.yMin(), cMin = axis == 0 ? c.xMin() : c.yMin();
  float extra = (axis == 0 ? c.width - v.width : c.height - v.height);
  // With equal sizes there is no range to divide by, so the answer is one end or the other.
  if (std::fabs(extra) < 1e-4f) return vMin > cMin ? 1.0f : 0.0f;
  // With a viewport from 0 to 100 and a content 300 wide starting at -50, this is 50 / 200 = 0.25.
  return (vMin - cMin) / extra;
}

void ScrollRect::SetNormalized(int axis, float value) {
  RectTransform* view = View();
  if (!view || !content.alive()) return;
  Vector2 before = normalizedPosition();
  Rect v = view->rect(), c = ContentBounds();
  float vMin = axis == 0 ? v.xMin() : v.yMin(), cMin = axis == 0 ? c.xMin() : c.yMin();
  float extra = (axis == 0 ? c.width - v.width : c.height - v.height);
  // Inverse of Normalized(): 0.25 with 200 to spare puts the content's start at -50. The value is
  // not clamped, so one outside 0 to 1 moves the content past its edge.
  float wantMin = vMin - value * extra;
  Vector2 d = axis == 0 ? Vector2(wantMin - cMin, 0) : Vector2(0, wantMin - cMin);
  RectTransform* ct = content.get();
  // The shift goes through world space because the content's parent may be scaled or turned
  // differently from the viewport.
  Vector3 worldD = view->TransformVector(Vector3(d.x, d.y, 0));
  ct->set_position(ct->position() + worldD);
  Changed(before);
}

void ScrollRect::set_normalizedPosition(Vector2 p) {
  // The axes are set one after the other, so listeners can be called twice, the first time with
  // only x changed.
  SetNormalized(0, p.x);
  SetNormalized(1, p.y);
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  RectTransform* view = View();
  if (!view || !content.alive() || !isActiveAndEnabled()) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, data.position, data.pressEventCamera.get(), local))
    return;
  dragging_ = true;
  pointer_start_ = local;
  // Each drag step is measured from these start values and not from the step before, so clamping
  // on the way doesn't build up an offset between pointer and content.
  content_start_ = content->anchoredPosition();
}

void ScrollRect::OnDrag(PointerEventData& data) {
  RectTransform* view = View();
  RectTransform* c = content.get();
  if (!dragging_ || !view || !c || !isActiveAndEnabled()) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, data.position, data.pressEventCamera.get(), local))
    return;
  Vector2 before = normalizedPosition();
  Vector2 want = content_start_ + (local - pointer_start_);
  Vector2 now = c->anchoredPosition();
  // A locked axis keeps its current position, not the one from the start of the drag, so moves
  // made by other code survive.
  if (!horizontal) want.x = now.x;
  if (!vertical) want.y = now.y;
  c->set_anchoredPosition(want);
  // The content has already moved; this call only pulls it back to its edges.
  if (movementType != MovementType::Unrestricted) MoveContent({0, 0});
  Changed(before);
}

void ScrollRect::MoveContent(Vector2) {
  // Clamp: no gap between the content's edge and the viewport's where the
  // content is larger; pinned to the start where it is smaller.
  RectTransform* view = View();
  RectTransform* c = content.get();
  Rect v = view->rect(), b = ContentBounds();
  Vector2 fix;
  for (int axis = 0; axis < 2; ++axis) {
    float vMin = axis == 0 ? v.xMin() : v.yMin(), vMax = axis == 0 ? v.xMax() : v.yMax();
    float cMin = axis == 0 ? b.xMin() : b.yMin(), cMax = axis == 0 ? b.xMax() : b.yMax();
    float f = 0;
    // At most one correction applies per axis. With a viewport from 0 to 100, content from 20 to
    // 220 is shifted by -20, while content from 20 to 70 is smaller and goes to the left at 0, or
    // to the top at 100 vertically.
    if (cMax - cMin < vMax - vMin) f = axis == 0 ? vMin - cMin : vMax - cMax;  // left / top aligned
    else if (cMin > vMin) f = vMin - cMin;
    else if (cMax < vMax) f = vMax - cMax;
    (axis == 0 ? fix.x : fix.y) = f;
  }
  if (fix.sqrMagnitude() > 0) c->set_position(c->position() + view->TransformVector(Vector3(fix.x, fix.y, 0)));
}

void ScrollRect::Changed(Vector2 before) {
  Vector2 now = normalizedPosition();
  // Set without notifying, so the scrollbar's own listeners aren't called for a move that started
  // here.
  if (Scrollbar* h = horizontalScrollbar.get()) h->SetValueWithoutNotify(now.x);
  if (Scrollbar* v = verticalScrollbar.get()) v->SetValueWithoutNotify(now.y);
  if (!(now == before)) onValueChanged.Invoke(now);
}

}  // namespace hestrel
