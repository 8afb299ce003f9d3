/*
 * Turns pointer positions into slider and scroll bar values, and shows those values by moving the
 * anchors of the fill and handle rects. A press or drag becomes a fraction of an area, then a
 * value, and goes through Set, which limits it, stores it, updates the rects and only then
 * notifies. Reversed directions are flipped both when the pointer is read and when the rects are
 * placed, so stored values never depend on direction.
 */
#include "runtime/toolkit/slider.h"

#include <algorithm>
#include <cmath>

#include "runtime/toolkit/camera.h"

namespace hestrel {

namespace {

bool Reversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
int AxisOf(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1; }

// Anchors `r` to span [from, to] of its parent along the direction's axis.
void Span(RectTransform* r, SliderDirection d, float from, float to) {
  if (!r) return;
  int axis = AxisOf(d);
  Vector2 mn = r->anchorMin(), mx = r->anchorMax();
  // Mirrors the span and swaps its ends, so from stays the lower anchor: 0 to 0.3 becomes 0.7 to
  // 1.
  if (Reversed(d)) {
    float a = 1 - to, b = 1 - from;
    from = a;
    to = b;
  }
  (axis == 0 ? mn.x : mn.y) = from;
  (axis == 0 ? mx.x : mx.y) = to;
  r->set_anchorMin(mn);
  r->set_anchorMax(mx);
}

// The area is the part's parent because Span places the part in fractions of that parent. The
// fallback serves when the part is unset or its parent is no RectTransform.
RectTransform* AreaOf(const Handle<RectTransform>& part, RectTransform* fallback) {
  RectTransform* p = part.get();
  auto* area = p ? dynamic_cast<RectTransform*>(p->parent()) : nullptr;
  return area ? area : fallback;
}

}  // namespace

bool PointerFractionIn(const RectTransform& area, const PointerEventData& data, SliderDirection direction,
                       float& fraction) {
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(area, data.position, data.pressEventCamera.get(), local))
    return false;
  Rect r = area.rect();
  int axis = AxisOf(direction);
  float size = axis == 0 ? r.width : r.height;
  // The negated test also refuses a NaN size; fraction is then left untouched.
  if (!(size > 0)) return false;
  float f = Mathf::Clamp01(((axis == 0 ? local.x : local.y) - (axis == 0 ? r.xMin() : r.yMin())) / size);
  fraction = Reversed(direction) ? 1 - f : f;
  return true;
}

// onValueChanged is left out, so a copy starts without listeners.
Slider::Slider(const Slider& other)
    : Selectable(other), fillRect(other.fillRect), handleRect(other.handleRect), direction(other.direction),
      min_(other.min_), max_(other.max_), value_(other.value_), whole_(other.whole_) {}

void Slider::set_minValue(float v) {
  min_ = v;
  // Pulls the current value into the new range: with max 10 and value 1, raising min to 3 makes
  // the value 3 and notifies.
  Set(value_, true);
}

void Slider::set_maxValue(float v) {
  max_ = v;
  Set(value_, true);
}

void Slider::set_wholeNumbers(bool on) {
  whole_ = on;
  Set(value_, true);
}

void Slider::Set(float v, bool notify) {
  // The bounds are ordered first because min may be set above max.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  float next = std::isnan(v) ? lo : Mathf::Clamp(v, lo, hi);
  if (whole_) next = std::round(next);
  // Needed even if the value stays: when max goes from 10 to 20, a value of 5 moves from 0.5 to
  // 0.25 of the track.
  UpdateVisuals();
  if (next == value_) return;
  // Stored before the call, so a listener reads the new value, and one that sets it again stops at
  // the comparison above.
  value_ = next;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero below.
  if (min_ == max_) return 0;
  return Mathf::Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::set_normalizedValue(float f) { set_value(min_ + (max_ - min_) * Mathf::Clamp01(f)); }

void Slider::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (IsInteractable()) UpdateDrag(data);
}

void Slider::OnDrag(PointerEventData& data) {
  if (IsInteractable()) UpdateDrag(data);
}

void Slider::UpdateDrag(const PointerEventData& data) {
  RectTransform* area = AreaOf(handleRect, nullptr);
  if (!area) area = AreaOf(fillRect, dynamic_cast<RectTransform*>(transform()));
  float f;
  if (area && PointerFractionIn(*area, data, direction, f)) set_normalizedValue(f);
}

void Slider::UpdateVisuals() {
  float f = normalizedValue();
  Span(fillRect.get(), direction, 0, f);
  Span(handleRect.get(), direction, f, f);
}

Scrollbar::Scrollbar(const Scrollbar& other)
    : Selectable(other), handleRect(other.handleRect), direction(other.direction), value_(other.value_),
      size_(other.size_), steps_(other.steps_) {}

void Scrollbar::set_size(float s) {
  size_ = Mathf::Clamp01(s);
  UpdateVisuals();
}

void Scrollbar::set_numberOfSteps(int n) {
  steps_ = n < 0 ? 0 : n;
  Set(value_, true);
}

void Scrollbar::Set(float v, bool notify) {
  float next = std::isnan(v) ? 0 : Mathf::Clamp01(v);
  // With 5 steps, 0.6 becomes round(2.4) / 4 = 0.5. The test for more than one step also keeps the
  // divisor above zero.
  if (steps_ > 1) next = std::round(next * (steps_ - 1)) / (steps_ - 1);
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Scrollbar::UpdateDrag(const PointerEventData& data) {
  if (!IsInteractable()) return;
  RectTransform* area = AreaOf(handleRect, dynamic_cast<RectTransform*>(transform()));
  float f;
  if (!area || !PointerFractionIn(*area, data, direction, f)) return;
  // The handle's centre follows the pointer; its own length is not travel.
  float travel = 1 - size_;
  // With size 0.2 the travel is 0.8, so a pointer at 0.5 gives (0.5 - 0.1) / 0.8 = 0.5. Near the
  // ends the result leaves 0..1 and Set clamps it.
  set_value(travel > 0 ? (f - size_ / 2) / travel : 0);
}

void Scrollbar::UpdateVisuals() {
  float start = value_ * (1 - size_);
  Span(handleRect.get(), direction, start, start + size_);
}

}  // namespace hestrel
