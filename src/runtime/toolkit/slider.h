#pragma once

#include <memory>
#include <string>

#include "runtime/core/object.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/selectable.h"

namespace hestrel {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// The fraction (0..1, clamped) of `area` the pointer is at along the
// direction, seen through the event's press camera; false when the point
// cannot be placed on the area's plane.
bool PointerFractionIn(const RectTransform& area, const PointerEventData& data, SliderDirection direction,
                       float& fraction);

// A value between a minimum and a maximum, set by pressing or dragging along
// its fill or handle area. The fill and handle rects are stretched or moved
// to show it.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  Slider() = default;
  Slider(const Slider& other);
  std::string TypeName() const override { return "Slider"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  UnityEvent<float> onValueChanged;
  Handle<RectTransform> fillRect;
  Handle<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  void set_minValue(float v);
  void set_maxValue(float v);
  bool wholeNumbers() const { return whole_; }
  void set_wholeNumbers(bool on);

  float value() const { return value_; }
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void set_normalizedValue(float f);

  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }

 private:
  void Set(float v, bool notify);
  void UpdateDrag(const PointerEventData& data);
  void UpdateVisuals();

  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

// A scroll bar: a value 0..1 and a handle size 0..1, optionally in steps.
class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  Scrollbar() = default;
  Scrollbar(const Scrollbar& other);
  std::string TypeName() const override { return "Scrollbar"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  UnityEvent<float> onValueChanged;
  Handle<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;

  float value() const { return value_; }
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float size() const { return size_; }
  void set_size(float s);
  int numberOfSteps() const { return steps_; }
  void set_numberOfSteps(int n);

  void OnBeginDrag(PointerEventData& data) override { UpdateDrag(data); }
  void OnDrag(PointerEventData& data) override { UpdateDrag(data); }
  void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }

 private:
  void Set(float v, bool notify);
  void UpdateDrag(const PointerEventData& data);
  void UpdateVisuals();

  float value_ = 0, size_ = 0.2f;
  int steps_ = 0;
};

}  // namespace hestrel
